// Depth-first search with probing at every node, which gives up after a budget of nodes and
// then says what it proved.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "solver/board_grid.h"
#include "solver/cell_choice.h"
#include "solver/probing.h"

namespace solver {

// What a node probes before it branches, besides what its own probes change.
enum class Probing {
    // The row and column of the cell its parent branched on. On open boards, where most
    // probes learn nothing, this finds most of what full probing finds at a small part of
    // the cost; on hard boards it misses too much.
    branch_lines,
    // Every line that changed since its parent was probed.
    changed_lines,
};

// How one search chooses and how far it goes.
struct Attempt {
    Choice choice = Choice::gain_product;
    Side side = Side::bottom;  // of a scan
    Probing probing = Probing::changed_lines;
    long node_budget = 0;
    uint32_t salt = 0;  // 0: no noise in the ranking
};

// The board once the root of a search has probed it, with the measures: the same for every
// search, so only the first fully probing one probes it.
template <class Size>
struct SettledRoot {
    Grid<Size> board;
    Gains<Size> gains;
};

// Cells that no solution gives all of these values: what a search that gave up had proved.
struct Literal {
    int8_t row;
    int8_t column;
    bool filled;
};
using Nogood = std::vector<Literal>;

template <class Size>
struct SearchOutcome {
    std::vector<Grid<Size>> found;  // at most the limit
    long nodes = 0;
    bool exhausted = false;  // gave up at its budget, keeping what it found
    // When it gave up without a solution: for each second way on the path it was on, the
    // first way with the first ways above it has none (the subtree was searched).
    std::vector<Nogood> learned;
    // The root as this search settled it, when it probed it and got that far.
    std::optional<SettledRoot<Size>> settled_root;
};

// Searches from start (propagated) for up to limit solutions. root, when given, is start
// settled by an earlier search. reference, when given, is a solution already known: the
// search looks for others. nogoods hold for every solution; a board that has all cells of one
// but one gets the other value in that one. Made for PlayerLines and LongLines.
template <class Size>
SearchOutcome<Size> search(const Problem<Size>& problem, const Grid<Size>& start,
                           const SettledRoot<Size>* root, int limit, const Attempt& attempt,
                           const Grid<Size>* reference, const std::vector<Nogood>& nogoods);

}  // namespace solver
