// rurtool make --unique: a picture changed in as few cells as a greedy search finds, so that
// its clues have one solution. Until line solving leaves no cell open (or the solver, given
// a moment at each step, proves one solution), each step flips one of the open cells, the
// one after whose flip line solving leaves the fewest open, and never the same cell twice;
// then each flip is undone in turn where the clues keep one solution without it.
#pragma once

#include <csignal>

#include "rurtool/clues.h"
#include "rurtool/solver.h"

namespace rurtool {

struct UniquePicture {
    Picture picture;
    int changed = 0;  // cells flipped
    // one, or undecided when the limit or the stop flag ended the search first.
    Verdict verdict = Verdict::undecided;
    bool stopped = false;
};

// time_limit_ms bounds the whole search (0: none); stop is looked at between solves.
UniquePicture make_unique(const Picture& picture, long time_limit_ms,
                          const volatile std::sig_atomic_t* stop);

}  // namespace rurtool
