// How a search picks the cell to branch on: by what the two probes of each cell settled, or
// by a scan that goes in from one side of the board.
#pragma once

#include <cstdint>
#include <utility>

#include "solver/board_grid.h"
#include "solver/probing.h"

namespace solver {

// How the search picks the cell to branch on, from the cells its two probes settled.
enum class Choice {
    // The largest product of the cells settled by the two ways (plus one each): one way
    // then usually settles much and leads to a picture, or to a contradiction, within few
    // nodes, and a cell that settles much only one way is not taken before one that settles
    // a fair amount both ways.
    gain_product,
    // The most cells settled by the weaker way, then by both: every branch shrinks the board.
    weaker_gain,
    // The first unknown cell met going in from one side of the board, line by line. On
    // boards where every probe learns little but contradictions travel along a chain of
    // lines (a staircase of runs, say), the measures jump from one end of the chain to the
    // other and the subtrees multiply; going in from an end keeps the decided cells
    // together, so that each contradiction shows within a few nodes of its cause.
    scan,
};

// Where a scanning search starts.
enum class Side : int8_t { bottom, top, left, right };

// The way of choosing: salt 0 ranks by the measures alone; any other shuffles near ties,
// each salt its own way (a scan takes no salt).
struct CellChoice {
    Choice choice = Choice::gain_product;
    Side side = Side::bottom;  // of a scan
    uint32_t salt = 0;
};

// The unknown cell of g (width x height) to branch on, as row and column; {-1, -1} when
// none is unknown. Ties go to the first cell row by row.
template <class Size>
std::pair<int, int> chosen_cell(const Grid<Size>& g, const Gains<Size>& gains, int width,
                                int height, const CellChoice& how);

}  // namespace solver
