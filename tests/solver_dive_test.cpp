// The dive: what it finds are solutions, each once; it stops at its limit, and when it does
// not give up it has found all there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "solver/dive.h"
#include "support/solver_boards.h"

namespace {

using solver_test::Board;
using solver_test::Grid;
using solver_test::Lines;
using solver_test::rows_of_grid;

// The count of known cells is checked besides the clues, so a grid with open cells cannot pass
// just because its picture happens to give the right clues.
bool fits(const Grid& g, const solver::Clues& clues) {
    const solver::Picture picture = solver::picture_of(g, clues.width(), clues.height());
    return g.known == clues.width() * clues.height() && solver::clues_of(picture) == clues;
}

TEST(SolverDive, FindsSolutionsEachOnceAndAllOfThemWhenItDoesNotGiveUp) {
    // One filled cell in every row and column of 5: 120 solutions.
    const solver::Clues permutations{std::vector<solver::ClueList>(5, {1}),
                                     std::vector<solver::ClueList>(5, {1})};
    // The limits lie on both sides of the 120 solutions, so a dive can end by reaching its limit,
    // by finding everything, or by running out of budget.
    const struct {
        const char* name;
        int limit;
        uint32_t salt;
        long budget;
    } cases[] = {
        {"one", 1, 0, 1000},
        {"one, shuffled", 1, 3, 1000},
        {"a few", 7, 0, 1000},
        {"a few, shuffled", 7, 5, 1000},
        {"all there are", 200, 0, 100000},
        {"a small budget", 200, 1, 10},
        {"no budget", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(permutations);
        Grid start;
        // The dive starts from a propagated grid; if propagation failed there would be no valid
        // start to test.
        ASSERT_TRUE(board.propagated(start));
        const solver::DiveOutcome<Lines> dived =
            solver::dive(board.problem, start, c.limit, c.salt, c.budget);
        // Equal grids collapse in the set, so its size matches the number found only when no
        // solution came twice.
        std::set<std::vector<std::string>> distinct;
        for (const Grid& g : dived.found) {
            EXPECT_TRUE(fits(g, permutations));
            distinct.insert(rows_of_grid(g, 5, 5));
        }
        EXPECT_EQ(distinct.size(), dived.found.size());
        EXPECT_LE(static_cast<int>(dived.found.size()), c.limit);
        // One node beyond the budget is allowed.
        EXPECT_LE(dived.nodes, c.budget + 1);
        // Here exhausted means that the budget ran out, not that the search was complete. Without
        // it the count is exact: 7 for limit 7, and 120 for limit 200.
        if (!dived.exhausted) {
            EXPECT_EQ(static_cast<int>(dived.found.size()), std::min(c.limit, 120));
        }
        if (c.budget == 0) {
            EXPECT_TRUE(dived.exhausted && dived.found.empty());
        }
    }
}

}  // namespace
