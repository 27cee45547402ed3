// A dive: a search without probing that fills the likeliest cell first and gives up after a
// few contradictions; on boards with many solutions it mostly runs straight to one.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/board_grid.h"

namespace solver {

template <class Size>
struct DiveOutcome {
    std::vector<Grid<Size>> found;  // at most the limit
    long nodes = 0;
    bool exhausted = false;  // gave up, keeping what it found
};

// Dives from start (propagated) for up to limit solutions, giving up past node_budget nodes
// or a few contradictions. salt 0 ranks the cells by their odds alone; others shuffle them a
// little, each its own way, so that dives after the first choose otherwise. Made for
// PlayerLines and LongLines.
template <class Size>
DiveOutcome<Size> dive(const Problem<Size>& problem, const Grid<Size>& start, int limit,
                       uint32_t salt, long node_budget);

}  // namespace solver
