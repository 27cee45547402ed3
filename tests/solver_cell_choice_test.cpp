// The cell a search branches on: by the measures of the two probes, or going in from a side.
#include <gtest/gtest.h>

#include <utility>

#include "solver/cell_choice.h"
#include "support/solver_boards.h"

namespace {

using solver::CellChoice;
using solver::Choice;
using solver::Side;
using solver_test::Grid;
using solver_test::grid_of_rows;
using solver_test::Lines;
using Cell = std::pair<int, int>;

// Sets what each of the two probes of a cell gains. The values are narrowed to int16_t, so they
// must fit in it. Cells that no test measures keep the value a fresh Gains holds.
void measure(solver::Gains<Lines>& gains, int row, int column, int filled, int empty) {
    gains.filled[solver::Gains<Lines>::cell_index(row, column)] = static_cast<int16_t>(filled);
    gains.empty[solver::Gains<Lines>::cell_index(row, column)] = static_cast<int16_t>(empty);
}

TEST(SolverCellChoice, EachWayPicksItsCell) {
    // 4 wide, 3 high; the known cell (0, 0) measures best and is never taken.
    const Grid g = grid_of_rows({"#...", "....", "x..#"});
    // The products noted below are of each gain plus one, so a cell with one empty way still
    // counts: 8 and 0 give (8 + 1) * (0 + 1) = 9, and 5 and 1 give 6 * 2 = 12.
    solver::Gains<Lines> gains;
    measure(gains, 0, 0, 30, 30);
    measure(gains, 0, 2, 8, 0);  // product 9, weaker 0
    measure(gains, 1, 1, 2, 2);  // product 9, weaker 2
    measure(gains, 2, 2, 5, 1);  // product 12, weaker 1
    // The two measured ways must disagree: (2, 2) has the larger product, (1, 1) the larger
    // minimum. A scan ignores the gains and skips known cells: from the bottom (2, 0) is crossed,
    // so (2, 1) is taken.
    const struct {
        const char* name;
        CellChoice how;
        Cell cell;
    } cases[] = {
        {"the largest product", {Choice::gain_product, Side::bottom, 0}, {2, 2}},
        {"the strongest weaker way", {Choice::weaker_gain, Side::bottom, 0}, {1, 1}},
        {"from the bottom, the bottom row first", {Choice::scan, Side::bottom, 0}, {2, 1}},
        {"from the top, the top row first", {Choice::scan, Side::top, 0}, {0, 1}},
        {"from the left, the left column first", {Choice::scan, Side::left, 0}, {1, 0}},
        {"from the right, the right column first", {Choice::scan, Side::right, 0}, {0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(solver::chosen_cell(g, gains, 4, 3, c.how), c.cell);
    }
}

TEST(SolverCellChoice, TiesGoToTheFirstCellAndNoiseOnlyReordersNearTies) {
    const Grid g = grid_of_rows({"x...", "....", "...."});
    solver::Gains<Lines> gains;
    // With nothing measured every open cell ties, and (0, 0) is known, so the first in row order
    // is (0, 1).
    EXPECT_EQ(solver::chosen_cell(g, gains, 4, 3, {Choice::gain_product, Side::bottom, 0}),
              Cell(0, 1));
    EXPECT_EQ(solver::chosen_cell(g, gains, 4, 3, {Choice::weaker_gain, Side::bottom, 0}),
              Cell(0, 1));
    // Far ahead, a cell wins whatever the salt; near ties go several ways.
    measure(gains, 2, 3, 9, 9);
    bool other_than_first = false;
    solver::Gains<Lines> flat;
    // Salt 0 is the unshuffled order checked above, so the loop starts at 1.
    for (uint32_t salt = 1; salt <= 40; ++salt) {
        EXPECT_EQ(solver::chosen_cell(g, gains, 4, 3, {Choice::gain_product, Side::bottom, salt}),
                  Cell(2, 3));
        const Cell near =
            solver::chosen_cell(g, flat, 4, 3, {Choice::weaker_gain, Side::bottom, salt});
        // Noise may reorder open cells but must not bring in the known (0, 0).
        EXPECT_FALSE(g.is_known(near.first, near.second));
        other_than_first = other_than_first || near != Cell(0, 1);
    }
    // One differing salt of the 40 is enough, which leaves the exact shuffle free to change.
    EXPECT_TRUE(other_than_first);
}

TEST(SolverCellChoice, AFullBoardHasNoCellToChoose) {
    const Grid g = grid_of_rows({"#x", "x#"});
    const solver::Gains<Lines> gains;
    // The pair (-1, -1) stands for no cell, with gains or scan and with or without a salt.
    for (const CellChoice how :
         {CellChoice{Choice::gain_product, Side::bottom, 0},
          CellChoice{Choice::weaker_gain, Side::top, 3}, CellChoice{Choice::scan, Side::left, 0},
          CellChoice{Choice::scan, Side::right, 0}})
        EXPECT_EQ(solver::chosen_cell(g, gains, 2, 2, how), Cell(-1, -1));
}

}  // namespace
