// The table of line results: a hit gives what the miss computed and is counted as the table
// promises, a line whose clues change is solved again, and a table far fuller than its slots
// still answers every question rightly.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "solver/line_cache.h"
#include "solver/line_solver.h"

namespace {

using solver::BasicLine;
using solver::line_of;
using solver::LineCache;
using solver::PlayerLines;

TEST(SolverLineCache, AHitGivesWhatTheMissComputedAndCountsOncePerSolve) {
    // Row 0 of a 1 x 5 board: a run of 3 fills the middle cell.
    std::array<BasicLine<PlayerLines>, 1> rows = {line_of({3}, 5)};
    // The columns are only there because start_solve takes them; no question is asked about them,
    // so it does not matter that their clues disagree with the row.
    std::array<BasicLine<PlayerLines>, 5> columns;
    columns.fill(line_of({}, 1));
    LineCache<PlayerLines> cache;
    int computed = 0;
    int counted = 0;
    const auto ask = [&](uint32_t known_filled, uint32_t known_empty, uint32_t& filled,
                         uint32_t& empty) {
        return cache.solve(
            0, known_filled, known_empty, filled, empty, [&] { ++counted; },
            [&](uint32_t& f, uint32_t& e) {
                ++computed;
                return solver::solve_line_masks(rows[0], 5, known_filled, known_empty, f, e);
            });
    };
    // The steps share one cache and their counts add up, so their order matters. Bit 0 is cell 0.
    // A run of 3 in 5 cells starts at 0, 1 or 2 and always covers cell 2, hence 0b00100; with cell
    // 0 empty it starts at 1 or 2 and covers cells 2 and 3, hence 0b01100. With cell 2 empty it
    // fits nowhere.
    const struct {
        const char* name;
        bool new_solve;  // start_solve before asking
        int run;         // row 0's clue when it starts a solve
        uint32_t known_empty;
        bool fits;
        uint32_t filled;
        uint32_t empty;
        // The two counts part at the second solve: its clue is unchanged, so the kept result is
        // used and computed stays at 3, while counted rises to 4 for the first use in that solve.
        int computed;  // so far
        int counted;
    } steps[] = {
        {"a miss is computed and counted", true, 3, 0, true, 0b00100, 0, 1, 1},
        {"the same question again is neither", false, 3, 0, true, 0b00100, 0, 1, 1},
        {"another state is a miss", false, 3, 0b00001, true, 0b01100, 0b00001, 2, 2},
        {"a line that fits no way is kept too", false, 3, 0b00100, false, 0, 0, 3, 3},
        {"...and answered from the table", false, 3, 0b00100, false, 0, 0, 3, 3},
        {"a new solve counts a hit as a line solved", true, 3, 0, true, 0b00100, 0, 3, 4},
        {"once", false, 3, 0, true, 0b00100, 0, 3, 4},
        {"new clues are solved afresh", true, 5, 0, true, 0b11111, 0, 4, 5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.new_solve) {
            rows[0] = line_of({step.run}, 5);
            cache.start_solve(rows.data(), 1, 5, columns.data());
        }
        uint32_t filled = 0;
        uint32_t empty = 0;
        EXPECT_EQ(ask(0, step.known_empty, filled, empty), step.fits);
        // The masks are compared only for a line that fits; for one that does not, only the
        // returned false matters.
        if (step.fits) {
            EXPECT_EQ(filled, step.filled);
            EXPECT_EQ(empty, step.empty);
        }
        EXPECT_EQ(computed, step.computed);
        EXPECT_EQ(counted, step.counted);
        // The cache's own count must agree with the callback, and it runs on over start_solve
        // instead of beginning again at 0.
        EXPECT_EQ(cache.solves(), step.counted);
    }
}

// Every line of the largest board asked far more states than the table has slots, twice
// over, each answer held against the line solver's own.
template <class Size>
void answers_rightly_when_full() {
    using Mask = typename Size::Mask;
    // Where the longest line is 32, the board is one shorter, so the numbers of its columns do not
    // follow directly on those of its rows.
    constexpr int n = Size::longest == 32 ? 31 : Size::longest;
    std::mt19937 random(11);
    std::vector<BasicLine<Size>> rows;
    std::vector<BasicLine<Size>> columns;
    const auto random_line = [&] {
        solver::ClueList clues;
        // A run is at most a third of what is left, plus one, and takes a gap with it, so the
        // clues always fit in n cells: with 3 left the run is 1 or 2, leaving 1 or 0. A line may
        // also end up with no runs.
        for (int left = n; left > 1 && random() % 4 != 0;) {
            const int run = 1 + static_cast<int>(random() % static_cast<unsigned>(left / 3 + 1));
            clues.push_back(run);
            left -= run + 1;
        }
        return line_of<Size>(clues, n);
    };
    for (int i = 0; i < n; ++i) rows.push_back(random_line());
    for (int i = 0; i < n; ++i) columns.push_back(random_line());
    const auto random_mask = [&] {
        Mask m = 0;
        for (int i = 0; i < n; ++i)
            if (random() % 8 == 0) m |= Mask{1} << i;
        return m;
    };
    LineCache<Size> cache;
    cache.start_solve(rows.data(), n, n, columns.data());
    struct Question {
        uint32_t line_number;
        Mask known_filled;
        Mask known_empty;
    };
    std::vector<Question> questions;
    for (int i = 0; i < 100000; ++i) {
        const auto line = static_cast<uint32_t>(random() % (2 * n));
        const Mask filled = random_mask();
        questions.push_back({line < static_cast<uint32_t>(n) ? line : line - n + Size::longest,
                             filled, random_mask() & ~filled});
    }
    // Mismatches are counted and checked once at the end, so a broken table gives one failure
    // instead of up to 200000.
    int wrong = 0;
    // The second pass repeats the questions in the same order, so it meets both results still held
    // and results that others have pushed out.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Question& q : questions) {
            const bool row = q.line_number < static_cast<uint32_t>(Size::longest);
            const BasicLine<Size>& line =
                row ? rows[q.line_number] : columns[q.line_number - Size::longest];
            Mask want_filled = 0;
            Mask want_empty = 0;
            // The expected answer comes straight from the line solver and never passes through the
            // table.
            const bool want = solver::solve_line_masks<Size>(line, n, q.known_filled, q.known_empty,
                                                             want_filled, want_empty);
            Mask filled = 0;
            Mask empty = 0;
            const bool got = cache.solve(
                q.line_number, q.known_filled, q.known_empty, filled, empty, [] {},
                [&](Mask& f, Mask& e) {
                    return solver::solve_line_masks<Size>(line, n, q.known_filled, q.known_empty, f,
                                                          e);
                });
            // A line that does not fit has no masks to compare, so there only the verdict counts.
            if (got != want || (want && (filled != want_filled || empty != want_empty))) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Both line sizes are run, as each has its own mask type and longest line.
TEST(SolverLineCache, AFullTableStillAnswersRightly) {
    answers_rightly_when_full<PlayerLines>();
    answers_rightly_when_full<solver::LongLines>();
}

}  // namespace
