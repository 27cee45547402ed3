// The probing search: every way of choosing finds every solution of a board with many, it
// stops at its limit and at its budget, looks away from a known solution first, and keeps to
// what its nogoods proved.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "solver/search.h"
#include "solver/solver.h"
#include "support/solver_boards.h"

namespace {

using solver::Attempt;
using solver::Choice;
using solver::Probing;
using solver::Side;
using solver_test::Board;
using solver_test::Grid;
using solver_test::grid_of_rows;
using solver_test::Lines;
using solver_test::rows_of_grid;

// One filled cell in every row and column of 4: the 24 permutations fit, and line solving
// learns nothing from them.
const solver::Clues permutations{{{1}, {1}, {1}, {1}}, {{1}, {1}, {1}, {1}}};
// Two cells on a diagonal of 2 x 2: two solutions.
const solver::Clues diagonals{{{1}, {1}}, {{1}, {1}}};
// Cells as (row, column): falling fills (0, 0) and (1, 1), rising fills (0, 1) and (1, 0). They
// are the two solutions of diagonals, with no cell left unknown.
const Grid falling = grid_of_rows({"#x", "x#"});
const Grid rising = grid_of_rows({"x#", "#x"});

// Grids become row texts in a set, so two grids with the same picture count once. Comparing this
// size with found.size() shows whether a search reported a solution twice.
std::set<std::vector<std::string>> pictures(const std::vector<Grid>& found, int side) {
    std::set<std::vector<std::string>> distinct;
    for (const Grid& g : found) distinct.insert(rows_of_grid(g, side, side));
    return distinct;
}

// Tests of the budget overwrite node_budget afterwards; the others expect exhausted to be false,
// so they rely on 100000 nodes being more than their small boards need.
Attempt attempt(Choice choice, Side side, Probing probing, uint32_t salt) {
    Attempt how;
    how.choice = choice;
    how.side = side;
    how.probing = probing;
    how.salt = salt;
    how.node_budget = 100000;
    return how;
}

TEST(SolverSearch, EveryWayOfChoosingFindsEverySolution) {
    const struct {
        const char* name;
        Attempt how;
    } cases[] = {
        {"the product of the gains",
         attempt(Choice::gain_product, Side::bottom, Probing::changed_lines, 0)},
        {"the weaker gain", attempt(Choice::weaker_gain, Side::bottom, Probing::changed_lines, 0)},
        {"shuffled", attempt(Choice::gain_product, Side::bottom, Probing::changed_lines, 7)},
        {"probing the branch's lines",
         attempt(Choice::gain_product, Side::bottom, Probing::branch_lines, 0)},
        {"scanning from the bottom",
         attempt(Choice::scan, Side::bottom, Probing::changed_lines, 0)},
        {"scanning from the right", attempt(Choice::scan, Side::right, Probing::changed_lines, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new board for each case, so that none runs on what an earlier case left in the cache.
        Board board(permutations);
        Grid start;
        ASSERT_TRUE(board.propagated(start));
        // The limit of 100 lies above the 24 solutions (4 * 3 * 2 * 1), so the search has to end
        // by running out of branches, not by reaching its limit.
        const solver::SearchOutcome<Lines> all =
            solver::search<Lines>(board.problem, start, nullptr, 100, c.how, nullptr, {});
        EXPECT_FALSE(all.exhausted);
        EXPECT_EQ(all.found.size(), 24u);
        // The two counts work together: 23 pictures with one of them repeated would pass the check
        // of found.size() but not this one.
        EXPECT_EQ(pictures(all.found, 4).size(), 24u);
        EXPECT_TRUE(all.learned.empty());
    }
}

TEST(SolverSearch, StopsAtTheLimitOrAtTheBudget) {
    // Limits 1 and 2 are reached, while limit 3 ends with everything searched and two solutions
    // found. None of these sets exhausted, which tells of the budget alone; only the last row,
    // with its single node, does.
    const struct {
        const char* name;
        int limit;
        long budget;
        std::size_t found;
        bool exhausted;
    } cases[] = {
        {"one asked, one found", 1, 1000, 1, false},
        {"two asked, both found", 2, 1000, 2, false},
        {"three asked, the two there are", 3, 1000, 2, false},
        {"a budget of the root alone gives up", 3, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(diagonals);
        Grid start;
        ASSERT_TRUE(board.propagated(start));
        Attempt how = attempt(Choice::gain_product, Side::bottom, Probing::changed_lines, 0);
        how.node_budget = c.budget;
        const solver::SearchOutcome<Lines> outcome =
            solver::search<Lines>(board.problem, start, nullptr, c.limit, how, nullptr, {});
        EXPECT_EQ(outcome.found.size(), c.found);
        EXPECT_EQ(outcome.exhausted, c.exhausted);
        // The count may pass the budget by one: with a budget of 1, up to 2 nodes are accepted.
        EXPECT_LE(outcome.nodes, c.budget + 1);
        EXPECT_EQ(pictures(outcome.found, 2).size(), c.found);
    }
}

TEST(SolverSearch, LooksAwayFromTheKnownSolutionAndKeepsToItsNogoods) {
    const Attempt how = attempt(Choice::gain_product, Side::bottom, Probing::changed_lines, 0);
    // Each diagonal takes its turn as the known solution. A search that went the same way whatever
    // it was given would pass one turn and fail the other.
    for (const Grid* known : {&falling, &rising}) {
        Board board(diagonals);
        Grid start;
        ASSERT_TRUE(board.propagated(start));
        const solver::SearchOutcome<Lines> other =
            solver::search<Lines>(board.problem, start, nullptr, 1, how, known, {});
        ASSERT_EQ(other.found.size(), 1u);
        EXPECT_EQ(rows_of_grid(other.found[0], 2, 2),
                  rows_of_grid(known == &falling ? rising : falling, 2, 2));
    }
    // No solution fills the top left cell: only the rising diagonal is left.
    const std::vector<solver::Nogood> nogoods = {{{0, 0, true}}};
    // The nogood is untrue of this board, since falling fills the top left cell. With a limit of 2
    // both diagonals would otherwise be found, so the missing one shows that the search takes a
    // nogood as given and doesn't check it.
    Board board(diagonals);
    Grid start;
    ASSERT_TRUE(board.propagated(start));
    const solver::SearchOutcome<Lines> kept =
        solver::search<Lines>(board.problem, start, nullptr, 2, how, nullptr, nogoods);
    EXPECT_FALSE(kept.exhausted);
    ASSERT_EQ(kept.found.size(), 1u);
    EXPECT_EQ(rows_of_grid(kept.found[0], 2, 2), rows_of_grid(rising, 2, 2));
}

// The n-Dom staircase, (2n + 1) x (2n + 1): one solution, which takes deep search to prove.
solver::Clues dom(int n) {
    // For n = 2 the rows are 3, 1, 3 1, 1, 1 and the columns 1, 1, 1 3, 1, 3: five of each, with
    // 10 filled cells either way.
    solver::Clues clues;
    clues.rows.push_back({3});
    clues.columns.push_back({1});
    // Each step adds two rows and two columns with 5 filled cells on both sides, so the row and
    // column sums stay equal at 5n.
    for (int i = 1; i < n; ++i) {
        clues.rows.insert(clues.rows.end(), {{1}, {3, 1}});
        clues.columns.insert(clues.columns.end(), {{1}, {1, 3}});
    }
    clues.rows.insert(clues.rows.end(), {{1}, {1}});
    clues.columns.insert(clues.columns.end(), {{1}, {3}});
    return clues;
}

// What searches that gave up learned holds for the solution, and a fully probing search
// hands on its probed root.
TEST(SolverSearch, WhatASearchThatGivesUpLearnedHoldsForTheSolution) {
    std::size_t learned = 0;
    for (int n = 4; n <= 7; ++n) {
        const solver::Clues clues = dom(n);
        // Asking for two solutions is what lets the verdict say there is just one: the solver has
        // to look for a second.
        const solver::SolveResult solved = solver::solve(clues, 2);
        ASSERT_EQ(solved.verdict, solver::Verdict::one);
        const solver::Picture& solution = solved.solutions[0];
        for (const Choice choice : {Choice::gain_product, Choice::weaker_gain, Choice::scan}) {
            for (const long budget : {4L, 16L, 64L}) {
                SCOPED_TRACE(std::to_string(n) + "-Dom, budget " + std::to_string(budget));
                Board board(clues);
                Grid start;
                ASSERT_TRUE(board.propagated(start));
                Attempt how = attempt(choice, Side::bottom, Probing::changed_lines, 0);
                how.node_budget = budget;
                const solver::SearchOutcome<Lines> outcome =
                    solver::search<Lines>(board.problem, start, nullptr, 2, how, nullptr, {});
                // The probed root is expected at every budget, even one of 4 nodes, and may know
                // more cells than line solving left, never fewer.
                ASSERT_TRUE(outcome.settled_root.has_value());
                EXPECT_GE(outcome.settled_root->board.known, start.known);
                for (const solver::Nogood& nogood : outcome.learned) {
                    // An empty nogood would rule out every picture, the solution included.
                    ASSERT_FALSE(nogood.empty());
                    bool all = true;
                    // A nogood lists cell values that cannot all hold together, so the solution
                    // has to differ from it in at least one literal. Sharing some of them is fine.
                    for (const solver::Literal& l : nogood)
                        all = all && solution.filled(l.row, l.column) == l.filled;
                    EXPECT_FALSE(all) << "a nogood that the solution has";
                }
                learned += outcome.learned.size();
            }
        }
    }
    // The loop over nogoods passes without checking anything when a search learned none; this
    // total over the 36 searches keeps the test from passing that way.
    EXPECT_GT(learned, 20u) << "the budgets should leave searches something to learn";
}

}  // namespace
