// The board grid and its propagation: both views of a cell kept alike, and line solving of
// the dirty lines only, to a fixed point or a contradiction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/board_grid.h"
#include "support/solver_boards.h"

namespace {

using solver_test::Board;
using solver_test::Grid;
using solver_test::grid_of_rows;
using solver_test::picture_of_rows;
using solver_test::rows_of_grid;

TEST(SolverBoardGrid, TakingALineSetsTheCrossingLinesAndSaysWhichChanged) {
    Grid g;
    EXPECT_EQ(g.take_row(1, 0b0101, 0b0010), 0b0111u);
    EXPECT_EQ(g.known, 3);
    EXPECT_EQ(g.column_filled[0], 0b10u);
    EXPECT_EQ(g.column_empty[1], 0b10u);
    EXPECT_EQ(g.column_filled[2], 0b10u);
    EXPECT_EQ(g.take_row(1, 0b0101, 0b0010), 0u) << "nothing new";
    EXPECT_EQ(g.take_column(3, 0b0010, 0b0001), 0b0011u) << "rows 0 and 1 gain cell 3";
    EXPECT_EQ(g.known, 5);
    EXPECT_EQ(rows_of_grid(g, 4, 2), (std::vector<std::string>{"...x", "#x##"}));
    EXPECT_EQ(solver::changed_rows(g, Grid{}, 2), 0b11u);
    EXPECT_EQ(solver::changed_columns(g, grid_of_rows({"....", "#x#."}), 4), 0b1000u);
}

TEST(SolverBoardGrid, PropagatesTheDirtyLinesOnly) {
    // Row 0 full, the others empty: a column of 1 learns its other cells once row 0 is
    // known, and the rows then have nothing left to learn.
    const solver::Clues top_row =
        solver::clues_of(picture_of_rows({"#####", ".....", ".....", ".....", "....."}));
    const struct {
        const char* name;
        solver::Clues clues;
        uint32_t dirty_rows;
        uint32_t dirty_columns;
        bool fits;
        long line_solves;
        std::vector<std::string> known;
    } cases[] = {
        {"nothing dirty solves nothing",
         top_row,
         0,
         0,
         true,
         0,
         {".....", ".....", ".....", ".....", "....."}},
        {"a dirty line that learns nothing stops there",
         top_row,
         0,
         0b00100,
         true,
         1,
         {".....", ".....", ".....", ".....", "....."}},
        {"a line that learns spreads to the lines it changed",
         top_row,
         0b00001,
         0,
         true,
         1 + 5 + 4,
         {"#####", "xxxxx", "xxxxx", "xxxxx", "xxxxx"}},
        {"an empty row spreads no further than its columns",
         top_row,
         0b00010,
         0,
         true,
         1 + 5,
         {".....", "xxxxx", ".....", ".....", "....."}},
        // A full row against an empty column: the column before it is taken, itself not.
        {"a contradiction stops it", {{{2}, {}}, {{1}, {}}}, 0b01, 0, false, 3, {"##", "x."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(c.clues);
        Grid g;
        EXPECT_EQ(solver::propagate(board.problem, g, c.dirty_rows, c.dirty_columns), c.fits);
        EXPECT_EQ(board.cache.solves(), c.line_solves);
        EXPECT_EQ(rows_of_grid(g, c.clues.width(), c.clues.height()), c.known);
    }
}

TEST(SolverBoardGrid, ABoardAndItsPicture) {
    const solver::Picture picture = picture_of_rows({"#.#", "..#"});
    Board board(solver::clues_of(picture));
    Grid g;
    ASSERT_TRUE(board.propagated(g));
    EXPECT_EQ(g.known, 6);
    EXPECT_EQ(solver::picture_of(g, 3, 2), picture);
    EXPECT_TRUE(solver::same_picture(g, grid_of_rows({"#x#", "xx#"}), 2));
    EXPECT_FALSE(solver::same_picture(g, grid_of_rows({"#x#", "x#x"}), 2));
    EXPECT_THROW(Board(solver::Clues{std::vector<solver::ClueList>(33), {{1}}}),
                 std::invalid_argument);
}

}  // namespace
