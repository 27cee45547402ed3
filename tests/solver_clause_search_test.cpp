// Clause learning: the search answers as an exhaustive look at every assignment does and its
// models satisfy every clause, with any cap on what it learns; the clauses of a board have
// the board's solutions, found one by one as the present searches find them.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/clause_search.h"
#include "solver/cnf_search.h"
#include "solver/solver.h"
#include "solver/watch.h"

namespace {

using solver::CnfAnswer;
using solver::CnfLiteral;
using solver::literal_of;
using Formula = std::vector<std::vector<CnfLiteral>>;

bool satisfies(const Formula& formula, const std::function<bool(int)>& value) {
    for (const auto& clause : formula) {
        bool any = false;
        for (const CnfLiteral l : clause)
            any = any || value(solver::variable_of(l)) == ((l & 1) == 0);
        if (!any) return false;
    }
    return true;
}

bool satisfiable_by_trying_all(const Formula& formula, int variables) {
    for (uint32_t bits = 0; bits < (1u << variables); ++bits)
        if (satisfies(formula, [&](int v) { return ((bits >> v) & 1) != 0; })) return true;
    return false;
}

// n + 1 pigeons in n holes: unsatisfiable, and only by learning across many conflicts.
Formula pigeons(int holes) {
    const auto in = [&](int pigeon, int hole) { return pigeon * holes + hole; };
    Formula formula;
    for (int p = 0; p <= holes; ++p) {
        std::vector<CnfLiteral> somewhere;
        for (int h = 0; h < holes; ++h) somewhere.push_back(literal_of(in(p, h), true));
        formula.push_back(somewhere);
    }
    for (int h = 0; h < holes; ++h)
        for (int p = 0; p <= holes; ++p)
            for (int q = p + 1; q <= holes; ++q)
                formula.push_back({literal_of(in(p, h), false), literal_of(in(q, h), false)});
    return formula;
}

struct Answer {
    CnfAnswer answer;
    bool model_fits;
    std::size_t learnt;
};

Answer solve(const Formula& formula, int variables, std::size_t cap) {
    const std::function<void(long)> no_progress;
    solver::Watch watch(nullptr, 0, 0, no_progress);
    solver::CnfSearch search(variables, watch, cap);
    for (const auto& clause : formula) search.add_clause(clause);
    const CnfAnswer answer = search.solve();
    return {answer,
            answer == CnfAnswer::satisfiable &&
                satisfies(formula, [&](int v) { return search.model_value(v); }),
            search.learnt_literals()};
}

TEST(SolverClauseSearch, AnswersAsTryingEveryAssignmentWithAnyCapOnWhatItLearns) {
    std::mt19937 random(77);
    // Random 3-clauses around the ratio where half the formulas are satisfiable, with
    // repeated and opposite literals among them, and a few short clauses.
    int satisfiable = 0;
    int unsatisfiable = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int variables = 6 + trial % 9;
        const int clauses = variables * 43 / 10 + static_cast<int>(random() % 5);
        Formula formula;
        for (int i = 0; i < clauses; ++i) {
            std::vector<CnfLiteral> clause;
            const int size = i % 17 == 0 ? 1 + static_cast<int>(random() % 2) : 3;
            for (int k = 0; k < size; ++k)
                clause.push_back(
                    literal_of(static_cast<int>(random() % variables), (random() & 1) != 0));
            formula.push_back(clause);
        }
        const bool expected = satisfiable_by_trying_all(formula, variables);
        for (const std::size_t cap : {std::size_t{1} << 20, std::size_t{8}}) {
            const Answer got = solve(formula, variables, cap);
            ASSERT_EQ(got.answer == CnfAnswer::satisfiable, expected)
                << "trial " << trial << ", cap " << cap;
            if (expected) {
                EXPECT_TRUE(got.model_fits) << "trial " << trial;
                // The cap, and what a few hundred conflicts since the last thinning add.
                EXPECT_LE(got.learnt, cap + 500 * static_cast<std::size_t>(variables))
                    << "trial " << trial;
            }
        }
        satisfiable += expected;
        unsatisfiable += !expected;
    }
    EXPECT_GT(satisfiable, 50);
    EXPECT_GT(unsatisfiable, 50);

    const struct {
        const char* name;
        Formula formula;
        int variables;
        CnfAnswer answer;
    } cases[] = {
        {"no clauses", {}, 3, CnfAnswer::satisfiable},
        {"an empty clause", {{}}, 3, CnfAnswer::unsatisfiable},
        {"a variable and its negation",
         {{literal_of(0, true)}, {literal_of(0, false)}},
         1,
         CnfAnswer::unsatisfiable},
        {"a clause with both ways of a variable",
         {{literal_of(0, true), literal_of(0, false)}},
         1,
         CnfAnswer::satisfiable},
        {"4 pigeons in 3 holes", pigeons(3), 12, CnfAnswer::unsatisfiable},
        {"6 pigeons in 5 holes", pigeons(5), 30, CnfAnswer::unsatisfiable},
        {"7 pigeons in 6 holes", pigeons(6), 42, CnfAnswer::unsatisfiable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t cap : {std::size_t{1} << 20, std::size_t{200}}) {
            const Answer got = solve(c.formula, c.variables, cap);
            EXPECT_EQ(got.answer, c.answer);
            if (c.answer == CnfAnswer::satisfiable) {
                EXPECT_TRUE(got.model_fits);
            }
        }
    }
}

TEST(SolverClauseSearch, ClausesAddedBetweenSolvesCountAndWhatWasLearntStays) {
    // Every model of 6 pigeons in 6 holes (a seventh's cells all empty) blocked one at a
    // time: 720 of them, then none.
    const Formula formula = [] {
        Formula f = pigeons(6);
        f.erase(f.begin() + 6);  // one pigeon fewer: 6 in 6 holes, 720 models
        return f;
    }();
    const std::function<void(long)> no_progress;
    solver::Watch watch(nullptr, 0, 0, no_progress);
    solver::CnfSearch search(42, watch);
    for (const auto& clause : formula) search.add_clause(clause);
    std::set<std::vector<bool>> models;
    while (search.solve() == CnfAnswer::satisfiable) {
        std::vector<bool> model;
        std::vector<CnfLiteral> blocking;
        for (int v = 0; v < 36; ++v) {
            model.push_back(search.model_value(v));
            blocking.push_back(literal_of(v, !search.model_value(v)));
        }
        ASSERT_TRUE(satisfies(formula, [&](int v) { return search.model_value(v); }));
        ASSERT_TRUE(models.insert(model).second) << "a model found twice";
        ASSERT_LE(models.size(), 720u);
        search.add_clause(blocking);
    }
    EXPECT_EQ(models.size(), 720u);
    EXPECT_EQ(search.solve(), CnfAnswer::unsatisfiable);
}

solver::Picture random_picture(std::mt19937& random, int width, int height, double density) {
    solver::Picture picture(width, height);
    const auto threshold = static_cast<uint32_t>(density * 4294967296.0);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            picture.set(r, c, static_cast<uint32_t>(random()) < threshold);
    return picture;
}

std::set<std::string> distinct(const std::vector<solver::Picture>& pictures) {
    std::set<std::string> out;
    for (const solver::Picture& p : pictures) {
        std::string cells;
        for (int r = 0; r < p.height(); ++r)
            for (int c = 0; c < p.width(); ++c) cells.push_back(p.filled(r, c) ? '#' : '.');
        out.insert(cells);
    }
    return out;
}

// Small boards of every density, some with a clue changed so that most have no solution:
// the clauses find as many solutions as the present search (all of them, below the limit),
// each fitting the clues and each once, and none exactly when it finds none.
TEST(SolverClauseSearch, FindsWhatThePresentSearchFindsOnSmallBoards) {
    std::mt19937 random(4242);
    const std::function<void(long)> no_progress;
    solver::Solver present;
    int counts[3] = {};  // none, one, several
    for (int trial = 0; trial < 240; ++trial) {
        const int width = 4 + trial % 5;
        const int height = 3 + trial % 7;
        const double density = 0.2 + 0.1 * (trial % 7);
        solver::Clues clues = solver::clues_of(random_picture(random, width, height, density));
        if (trial % 4 == 3) {
            // A row's clue changed: the totals still agree when a column's changes too.
            auto& row = clues.rows[static_cast<std::size_t>(random() % height)];
            if (row.empty())
                row.push_back(1);
            else
                row.back() += 1;
        }
        if (trial % 8 == 7) clues.rows[0] = {width + 1};  // a run no placement has
        for (const int limit : {2, 40}) {
            const std::string name =
                "trial " + std::to_string(trial) + ", limit " + std::to_string(limit);
            const solver::SolveResult expected = present.solve(clues, limit);
            solver::Watch watch(nullptr, 0, 0, no_progress);
            const auto found = solver::clause_solutions(clues, limit, {}, watch);
            ASSERT_TRUE(found.has_value()) << name;
            ASSERT_EQ(found->size(), expected.solutions.size()) << name;
            EXPECT_EQ(distinct(*found).size(), found->size()) << name;
            for (const solver::Picture& p : *found) EXPECT_EQ(solver::clues_of(p), clues) << name;
            if (limit == 40 && found->size() < 40u) {
                EXPECT_EQ(distinct(*found), distinct(expected.solutions)) << name;
            }
            if (limit == 2) ++counts[std::min<std::size_t>(found->size(), 2)];
        }
    }
    EXPECT_GT(counts[0], 20);
    EXPECT_GT(counts[1], 20);
    EXPECT_GT(counts[2], 20);
}

TEST(SolverClauseSearch, KnownSolutionsCountAndAreNotFoundAgain) {
    // One filled cell in each row and column of 4: 24 solutions.
    const solver::Clues permutations{std::vector<solver::ClueList>(4, {1}),
                                     std::vector<solver::ClueList>(4, {1})};
    const std::function<void(long)> no_progress;
    solver::Watch watch(nullptr, 0, 0, no_progress);
    solver::Picture diagonal(4, 4);
    for (int i = 0; i < 4; ++i) diagonal.set(i, i, true);
    const auto two = solver::clause_solutions(permutations, 2, {diagonal}, watch);
    ASSERT_TRUE(two.has_value());
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0], diagonal);
    EXPECT_NE((*two)[1], diagonal);
    const auto all = solver::clause_solutions(permutations, 100, {diagonal}, watch);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(distinct(*all).size(), 24u);
    // What other searches proved narrows the solutions: the first row's cell in column 2.
    const auto narrowed =
        solver::clause_solutions(permutations, 100, {}, watch, {{literal_of(2, true)}});
    ASSERT_TRUE(narrowed.has_value());
    EXPECT_EQ(narrowed->size(), 6u);
}

// A large board that the searches alone do not decide within a minute: its first picture
// found, and a second, through the clauses they hand over to.
TEST(SolverClauseSearch, DecidesALargeOpenBoard) {
    std::mt19937 random(20240601u + 50 * 1000 + 50);
    solver::Picture picture;
    for (int board = 0; board <= 9; ++board) picture = random_picture(random, 50, 50, 0.5);
    const solver::Clues clues = solver::clues_of(picture);
    solver::SolveOptions options;
    options.time_limit_ms = 600000;
    const solver::SolveResult result = solver::solve(clues, options);
    ASSERT_EQ(result.verdict, solver::Verdict::several);
    ASSERT_EQ(result.solutions.size(), 2u);
    EXPECT_NE(result.solutions[0], result.solutions[1]);
    for (const solver::Picture& p : result.solutions) EXPECT_EQ(solver::clues_of(p), clues);
}

TEST(SolverClauseSearch, StopsWhenAsked) {
    std::mt19937 random(20240601u + 50 * 1000 + 50);
    const solver::Clues clues = solver::clues_of(random_picture(random, 50, 50, 0.5));
    const volatile std::sig_atomic_t stop = 1;
    const std::function<void(long)> no_progress;
    solver::Watch watch(&stop, 0, 0, no_progress);
    EXPECT_THROW(solver::clause_solutions(clues, 2, {}, watch), solver::Stopped);
}

}  // namespace
