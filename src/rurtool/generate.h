// rurtool generate: random pictures whose clues have one solution of a measured grade. The
// same request gives the same puzzles on every machine: the generator has its own random
// numbers and no floating point, and the solver's deterministic limit bounds its searches.
#pragma once

#include <csignal>
#include <cstdint>

#include "rurtool/solver_names.h"

namespace rurtool {

// xoshiro256**, seeded by splitmix64: the same numbers from every compiler and library.
class Random {
  public:
    explicit Random(uint64_t seed);
    uint64_t next();
    // Uniform in 0..bound-1 (bound at least 1), without the bias of a plain remainder.
    uint64_t below(uint64_t bound);

  private:
    uint64_t state_[4];
};

// One puzzle's seed from the run's seed and the puzzle's number: each puzzle of a run can
// be made again alone.
uint64_t puzzle_seed(uint64_t seed, int number);

struct GenerateRequest {
    int width = 20;
    int height = 20;
    Grade grade = Grade::medium;
    int density_permille = 0;  // chance of a filled cell in the first picture; 0: the grade's
    uint64_t seed = 0;
};

struct Generated {
    Picture picture;
    Clues clues;
    int pictures_tried = 0;  // first pictures drawn, the accepted one included
};

// The grade's usual density: an easy board wants more filled cells.
int default_density_permille(Grade grade);

// A picture whose clues have one solution of the grade asked for, proved by the solver.
// Throws ToolError when none turned up within the tries (small boards have no hard puzzle,
// for instance), or when stop is set.
Generated generate_puzzle(const GenerateRequest& request,
                          const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace rurtool
