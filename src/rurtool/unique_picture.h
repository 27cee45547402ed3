// rurtool make --unique: a picture changed in as few cells as a greedy search finds, so that
// its clues have one solution. Until line solving leaves no cell open (or the solver, given
// a bounded amount of work at each step, proves one solution), each step flips one of the
// open cells, the one after whose flip line solving leaves the fewest open (the first of
// those in reading order), and never the same cell twice; then each flip is undone in turn
// where the clues keep one solution without it. Every bound is of work, not of time, so the
// same picture gives the same result on every machine.
#pragma once

#include <csignal>

#include "rurtool/solver_names.h"

namespace rurtool {

struct UniquePicture {
    Picture picture;
    int changed = 0;  // cells flipped
    // one, or undecided when the limit or the stop flag ended the search first.
    Verdict verdict = Verdict::undecided;
    bool stopped = false;
};

// The line solves that the solver may take at each step before the step counts as
// undecided: about 50 ms on a development machine.
constexpr long unique_step_line_solves = 250000;

// time_limit_ms guards the whole search (0: none): once it has passed, the result is
// undecided, with the picture as far as the search had got, as it is when stop is set;
// the result never depends on how fast the machine is. stop is looked at between solves.
UniquePicture make_unique(const Picture& picture, long time_limit_ms,
                          const volatile std::sig_atomic_t* stop);

}  // namespace rurtool
