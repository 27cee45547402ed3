// Probing: what it proves holds for every solution, it finds what line solving cannot, and
// it probes only the lines it is given.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "solver/probing.h"
#include "support/solver_boards.h"

namespace {

using solver_test::Board;
using solver_test::Grid;
using solver_test::Lines;
using solver_test::picture_of_rows;
using solver_test::rows_of_grid;

// Whether every cell the grid knows is the picture's.
bool agrees(const Grid& g, const solver::Picture& picture) {
    for (int r = 0; r < picture.height(); ++r)
        for (int c = 0; c < picture.width(); ++c)
            if (g.is_known(r, c) && (((g.row_filled[r] >> c) & 1) != 0) != picture.filled(r, c))
                return false;
    return true;
}

TEST(SolverProbing, ProvesWhatLineSolvingCannot) {
    // Line solving learns nothing here; probing settles every cell.
    const solver::Picture picture = picture_of_rows({".##.", "#.#.", ".#.#", "...#"});
    Board board(solver::clues_of(picture));
    Grid g;
    ASSERT_TRUE(board.propagated(g));
    ASSERT_EQ(g.known, 0);
    solver::Prober<Lines> prober(board.problem);
    solver::Gains<Lines> gains;
    Grid all = g;
    ASSERT_TRUE(prober.settle_all(all, gains));
    EXPECT_EQ(solver::picture_of(all, 4, 4), picture);
    Grid towards = g;
    ASSERT_TRUE(prober.settle_towards(towards, all));
    EXPECT_EQ(towards.known, 16);
    EXPECT_EQ(solver::picture_of(towards, 4, 4), picture);

    // Clues with no picture that line solving does not refute.
    Board broken({{{1}, {3}, {3}, {3}}, {{1, 1}, {2}, {3}, {1}, {2}}});
    Grid b;
    ASSERT_TRUE(broken.propagated(b));
    solver::Prober<Lines> broken_prober(broken.problem);
    EXPECT_FALSE(broken_prober.settle_all(b, gains));
}

TEST(SolverProbing, ProbesOnlyTheLinesItIsGiven) {
    // One filled cell in every row and column: probing learns nothing, so it probes only
    // what it is given.
    const solver::Clues permutations{std::vector<solver::ClueList>(4, {1}),
                                     std::vector<solver::ClueList>(4, {1})};
    const struct {
        const char* name;
        uint32_t rows;
        uint32_t columns;
    } cases[] = {
        {"no lines, nothing", 0, 0},
        {"a column", 0, 0b0001},
        {"a row and a column", 0b0001, 0b0001},
        {"every line", 0b1111, 0b1111},
    };
    long before = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(permutations);
        solver::Prober<Lines> prober(board.problem);
        solver::Gains<Lines> gains;
        Grid g;
        ASSERT_TRUE(prober.settle(g, c.rows, c.columns, gains));
        EXPECT_EQ(g.known, 0);
        EXPECT_GT(board.cache.solves(), before) << "more lines, more probes";
        if (before < 0) {
            EXPECT_EQ(board.cache.solves(), 0);
        }
        before = board.cache.solves();
    }
}

// On random pictures, whether they have one solution or many: every cell probing proves, by
// both ways or towards the picture, is the picture's.
TEST(SolverProbing, WhatItProvesHoldsForThePictureOnRandomBoards) {
    std::mt19937 random(5);
    int settled_more = 0;
    for (int i = 0; i < 300; ++i) {
        const int width = 5 + static_cast<int>(random() % 8);
        const int height = 5 + static_cast<int>(random() % 8);
        solver::Picture picture(width, height);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) picture.set(r, c, random() % 2 == 0);
        Board board(solver::clues_of(picture));
        Grid g;
        ASSERT_TRUE(board.propagated(g));
        solver::Prober<Lines> prober(board.problem);
        solver::Gains<Lines> gains;
        Grid all = g;
        ASSERT_TRUE(prober.settle_all(all, gains));
        EXPECT_TRUE(agrees(all, picture)) << i;
        Grid drawn;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                if (picture.filled(r, c)) drawn.row_filled[r] |= 1u << c;
        Grid towards = g;
        ASSERT_TRUE(prober.settle_towards(towards, drawn));
        EXPECT_TRUE(agrees(towards, picture)) << i;
        settled_more += all.known > g.known ? 1 : 0;
    }
    EXPECT_GT(settled_more, 30) << "the boards should give probing something to do";
}

}  // namespace
