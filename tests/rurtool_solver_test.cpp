// The solver of rurtool: line solving against every placement of small lines, and the
// search against a count of every picture of small boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "rurtool/solver_names.h"

namespace {

using rurtool::ClueList;
using rurtool::Clues;
using rurtool::LineState;
using rurtool::Picture;
using rurtool::Verdict;

// Pictures from rows of '#' and '.'.
Picture picture_of(const std::vector<std::string>& rows) {
    // The width comes from the first row, so rows must hold at least one string and no string may
    // be longer than the first; the loops below set one cell for each character.
    Picture picture(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            picture.set(static_cast<int>(r), static_cast<int>(c), rows[r][c] == '#');
    return picture;
}

// Bit i stands for cell i, counted from the start of the line, so a binary literal shows the line
// mirrored: 0b1011 with length 4 is the line "##.#", whose runs are {2, 1}. The masks of LineState
// and the brute-force counts in these tests use the same order.
ClueList runs_of_bits(uint32_t bits, int length) {
    std::vector<bool> line;
    for (int i = 0; i < length; ++i) line.push_back(((bits >> i) & 1) != 0);
    return rurtool::runs_of(line);
}

// Every line of the length that has the clues and agrees with known: what they all agree on.
std::optional<LineState> line_by_every_placement(const ClueList& clues, int length,
                                                 LineState known) {
    // The length must stay below 32. A shift by 32 is undefined, and with every bit set in cells
    // the loop condition bits <= cells could never turn false. The random lines passed in have at
    // most 14 cells, so at most 16384 candidates.
    const uint32_t cells = (uint32_t{1} << length) - 1;
    uint32_t may_fill = 0;
    uint32_t may_empty = 0;
    bool any = false;
    for (uint32_t bits = 0; bits <= cells; ++bits) {
        // A candidate drops out if it fills a cell known to be empty, or leaves empty a cell known
        // to be filled. A cell marked both ways therefore rejects every candidate, and the result
        // is nullopt.
        if ((bits & known.empty) != 0 || (~bits & known.filled & cells) != 0) continue;
        if (runs_of_bits(bits, length) != clues) continue;
        any = true;
        may_fill |= bits;
        may_empty |= ~bits & cells;
    }
    // The flag tells a line that nothing fits from one that fits but settles no cell; the latter
    // returns a LineState with both masks 0.
    if (!any) return std::nullopt;
    // A cell is settled when the fitting lines agree on it, so cells seen both ways drop out. For
    // {3} in 5 cells the fitting lines are 00111, 01110 and 11100: may_fill is 11111 and may_empty
    // is 11011, which leaves filled 00100 and empty 0.
    return LineState{may_fill & ~may_empty, may_empty & ~may_fill};
}

// Pictures of the board size whose clues are these, counted up to limit.
int pictures_with_clues(const Clues& clues, int limit) {
    // Every picture is one number, so width * height must stay below 32, and the work doubles with
    // each cell: a 4 x 4 board has 65536 pictures, a 5 x 4 board about a million. The result is
    // the true count or limit, whichever is smaller, so a caller that must tell two from more has
    // to pass 3.
    const int width = clues.width();
    const int height = clues.height();
    const int cells = width * height;
    int count = 0;
    for (uint32_t bits = 0; bits < (uint32_t{1} << cells) && count < limit; ++bits) {
        Picture picture(width, height);
        // Cells are numbered row by row. With a width of 5, bit 7 is row 7 / 5 = 1, column 7 % 5 =
        // 2.
        for (int i = 0; i < cells; ++i) picture.set(i / width, i % width, ((bits >> i) & 1) != 0);
        if (rurtool::clues_of(picture) == clues) ++count;
    }
    return count;
}

void expect_same_line(const std::optional<LineState>& got, const std::optional<LineState>& expected,
                      const std::string& name) {
    // A failed ASSERT returns from this helper, not from the test that called it. That keeps the
    // lines below from dereferencing an empty got, while the calling test goes on to its next
    // trial.
    ASSERT_EQ(got.has_value(), expected.has_value()) << name;
    if (expected) {
        EXPECT_EQ(got->filled, expected->filled) << name;
        EXPECT_EQ(got->empty, expected->empty) << name;
    }
}

// One line to solve and its outcome. When fits is false solve_line must return nullopt, and
// expected is not looked at.
struct LineCase {
    const char* name;
    ClueList clues;
    int length;
    LineState known;
    bool fits;
    LineState expected;
};

TEST(RurtoolLineSolver, HandPickedLines) {
    // The masks have cell 0 as their rightmost digit. In the case of {2, 1} in 6 cells with cell 0
    // filled, the run of 2 must cover cells 0 and 1, so cell 2 is its gap; the run of 1 may still
    // lie in cell 3, 4 or 5, so those stay open. In the case of {3} in 7 cells with cell 3 empty,
    // the run fits on either side, so nothing new is settled.
    const LineCase cases[] = {
        {"a run longer than half the line fills its middle", {3}, 5, {}, true, {0b00100, 0}},
        {"runs that fill the line exactly", {1, 1}, 3, {}, true, {0b101, 0b010}},
        {"no clue: every cell empty", {}, 4, {}, true, {0, 0b1111}},
        {"a filled cell and no clue contradict", {}, 4, {0b0010, 0}, false, {}},
        {"a run too long for the line", {6}, 5, {}, false, {}},
        {"runs and gaps too long for the line", {2, 2}, 4, {}, false, {}},
        {"a clue of 0 has no placement", {0}, 3, {}, false, {}},
        {"a negative clue has no placement", {-2}, 3, {}, false, {}},
        {"more runs than the line holds", {1, 1, 1}, 4, {}, false, {}},
        {"a known empty cell splits the line", {3}, 7, {0, 0b0001000}, true, {0, 0b0001000}},
        {"a filled cell at the edge settles its run",
         {2, 1},
         6,
         {0b000001, 0},
         true,
         {0b000011, 0b000100}},
        {"the longest line the solver takes", {32}, 32, {}, true, {0xFFFFFFFFu, 0}},
        {"thirty cells and one run of thirty", {30}, 30, {}, true, {0x3FFFFFFFu, 0}},
        {"cells settled both ways contradict", {1}, 3, {0b001, 0b001}, false, {}},
    };
    for (const LineCase& c : cases) {
        const std::optional<LineState> got = rurtool::solve_line(c.clues, c.length, c.known);
        // This ends the test at the first case with the wrong outcome, since got may not be
        // dereferenced unless it holds a value.
        ASSERT_EQ(got.has_value(), c.fits) << c.name;
        if (c.fits) {
            EXPECT_EQ(got->filled, c.expected.filled) << c.name;
            EXPECT_EQ(got->empty, c.expected.empty) << c.name;
        }
    }
}

// A line of 1 to 14 cells with the runs of a random picture line (now and then a run made one
// longer, which the known cells, or the line, may not take), and about one cell in
// known_one_in known each way at random.
struct ShortLine {
    // The clues, length and known cells of one trial. The tests unpack it by structured binding,
    // which follows the order of the members, so reordering them changes what each name there
    // means.
    ClueList clues;
    int length = 0;
    LineState known;
};

ShortLine random_short_line(std::mt19937& random, unsigned known_one_in) {
    ShortLine line;
    // The cap of 14 keeps the shift below in range and the count of every line short, as the
    // callers go through all 2^length lines for each trial.
    line.length = 1 + static_cast<int>(random() % 14);
    const uint32_t cells = (uint32_t{1} << line.length) - 1;
    line.clues = runs_of_bits(static_cast<uint32_t>(random()) & cells, line.length);
    // The check for empty comes first because random() % 0 is undefined. It also means that a line
    // without runs draws no number here, so changing the order of these conditions changes all
    // later trials of the same seed.
    if (!line.clues.empty() && random() % 5 == 0) line.clues[random() % line.clues.size()] += 1;
    for (int i = 0; i < line.length; ++i) {
        // One draw decides the cell, so it can't be marked both ways: 0 makes it known filled, 1
        // known empty, and other values leave it open. With known_one_in = 6 about a third of the
        // cells are known. The draw ignores the picture line, so some trials have no placement at
        // all and the nullopt answer is compared too.
        const auto pick = random() % known_one_in;
        if (pick == 0) line.known.filled |= uint32_t{1} << i;
        if (pick == 1) line.known.empty |= uint32_t{1} << i;
    }
    return line;
}

TEST(RurtoolLineSolver, AgreesWithEveryPlacementOnRandomLines) {
    // The numbers std::mt19937 gives for a seed are fixed by the standard, so the trial named in a
    // failure message can be run again with the same line.
    std::mt19937 random(20240601);
    for (int trial = 0; trial < 4000; ++trial) {
        const auto [clues, length, known] = random_short_line(random, 6);
        const std::optional<LineState> expected = line_by_every_placement(clues, length, known);
        const std::optional<LineState> got = rurtool::solve_line(clues, length, known);
        expect_same_line(got, expected,
                         "trial " + std::to_string(trial) + ", length " + std::to_string(length));
    }
}

// The same by a plain table over (cell, runs placed): too slow for the solver but plainly
// right, and fast enough for lines of every length the solver takes.
std::optional<LineState> line_by_table(const ClueList& clues, int length, LineState known) {
    // The table has one state for each pair of a cell and a number of runs already placed. A
    // backward pass finds the states from which the rest of the line can be completed, then a
    // forward pass walks from the start through those states and records what each cell can be.
    const int count = static_cast<int>(clues.size());
    const auto may_fill = [&](int i) { return ((known.empty >> i) & 1) == 0; };
    const auto may_empty = [&](int i) { return ((known.filled >> i) & 1) == 0; };
    // Run j can start at cell i if it ends inside the line, covers no cell known to be empty, and
    // is followed by the line's end or by a cell that may be empty. That last check keeps a run
    // from touching a known filled cell, which would make it longer than its clue.
    const auto run_fits = [&](int i, int j) {
        const int end = i + clues[static_cast<std::size_t>(j)];
        if (end > length) return false;
        for (int t = i; t < end; ++t)
            if (!may_fill(t)) return false;
        return end == length || may_empty(end);
    };
    // Moves past the run and the one empty cell that must follow it. A run that ends at the line's
    // end has no such cell, and min keeps the index inside the table: in 5 cells, a run of 3 from
    // cell 2 would give 6 and is held at 5.
    const auto after_run = [&](int i, int j) {
        return std::min(length, i + clues[static_cast<std::size_t>(j)] + 1);
    };
    // rest[i][j]: cells [i, length) can take runs j onwards.
    std::vector<std::vector<char>> rest(static_cast<std::size_t>(length + 1),
                                        std::vector<char>(static_cast<std::size_t>(count + 1)));
    // Entries for cell i read entries further right, so the cells go from the end to the start.
    for (int i = length; i >= 0; --i) {
        for (int j = count; j >= 0; --j) {
            bool can = false;
            if (i == length) {
                // At the end of the line nothing more can be placed, so the one good state is that
                // with all runs used.
                can = j == count;
            } else {
                // Cell i is either empty, with the same runs still to place, or the first cell of
                // run j. Starting run j is the sole way to fill it, since the step for a run jumps
                // over the run's other cells.
                can = may_empty(i) &&
                      rest[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j)];
                if (j < count && run_fits(i, j))
                    can = can || rest[static_cast<std::size_t>(after_run(i, j))]
                                     [static_cast<std::size_t>(j + 1)];
            }
            rest[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = can ? 1 : 0;
        }
    }
    if (!rest[0][0]) return std::nullopt;
    // Forward over the states that lead to a whole line, marking what each step may do.
    std::vector<std::vector<char>> reached(rest.size(), std::vector<char>(rest[0].size()));
    // A step counts when its start was reached and rest holds for its target, so it lies on some
    // complete line. For {3} in 5 cells, leaving cell 2 empty would lead to cell 3 with the run
    // still to place, which can't be completed. So cell 2 is never marked as possibly empty, and
    // the result is filled 00100. Without the look at rest, such dead ends would hide settled
    // cells.
    reached[0][0] = 1;
    uint32_t can_fill = 0;
    uint32_t can_empty = 0;
    for (int i = 0; i < length; ++i) {
        for (int j = 0; j <= count; ++j) {
            if (!reached[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) continue;
            if (may_empty(i) &&
                rest[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j)]) {
                can_empty |= uint32_t{1} << i;
                reached[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j)] = 1;
            }
            if (j < count && run_fits(i, j) &&
                rest[static_cast<std::size_t>(after_run(i, j))][static_cast<std::size_t>(j + 1)]) {
                const int end = i + clues[static_cast<std::size_t>(j)];
                for (int t = i; t < end; ++t) can_fill |= uint32_t{1} << t;
                // The gap after the run has to be marked here because after_run jumps over it and
                // no later step from this state visits it. A run that reaches the end of the line
                // has no gap, and in a line of 32 cells the shift would be out of range.
                if (end < length) can_empty |= uint32_t{1} << end;
                reached[static_cast<std::size_t>(after_run(i, j))]
                       [static_cast<std::size_t>(j + 1)] = 1;
            }
        }
    }
    return LineState{can_fill & ~can_empty, can_empty & ~can_fill};
}

TEST(RurtoolLineSolver, AgreesWithATableOnLongLines) {
    std::mt19937 random(31337);
    for (int trial = 0; trial < 3000; ++trial) {
        // Gives lengths from 15 to max_line_length inclusive, taking over where the lines counted
        // by brute force stop.
        const int length = 15 + static_cast<int>(random() % (rurtool::max_line_length - 14));
        // A 32-bit value can't be shifted by 32, so the full line needs its own mask.
        const uint32_t cells = length == 32 ? ~uint32_t{0} : (uint32_t{1} << length) - 1;
        // Dense and sparse lines alike: the runs of a picture line of a random density.
        const uint32_t density = 1 + static_cast<uint32_t>(random() % 9);
        uint32_t bits = 0;
        for (int i = 0; i < length; ++i)
            if (random() % 10 < density) bits |= uint32_t{1} << i;
        ClueList clues = runs_of_bits(bits & cells, length);
        if (!clues.empty() && random() % 5 == 0) clues[random() % clues.size()] += 1;
        LineState known;
        for (int i = 0; i < length; ++i) {
            // Of the 8 values, 0 forces a filled cell, 1 an empty one, 2 and 3 copy the picture's
            // cell, and 4 to 7 leave the cell open. About half the cells are therefore known, and
            // a forced cell agrees with the picture or not by chance, so contradictions still turn
            // up.
            const auto pick = random() % 8;
            // Mostly the picture's own cells, so that most lines still fit.
            const bool filled = pick == 0 ? true : pick == 1 ? false : ((bits >> i) & 1) != 0;
            // The conditional yields a reference to one of the two masks, so the assignment writes
            // into known itself.
            if (pick < 4) (filled ? known.filled : known.empty) |= uint32_t{1} << i;
        }
        const std::optional<LineState> expected = line_by_table(clues, length, known);
        const std::optional<LineState> got = rurtool::solve_line(clues, length, known);
        expect_same_line(got, expected,
                         "trial " + std::to_string(trial) + ", length " + std::to_string(length));
    }
}

// Placements of the clues that agree with known, by a plain table over (cell, runs placed).
double placements_by_table(const ClueList& clues, int length, LineState known) {
    // The runs must all be at least 1 long. Then each placement is a different line, there are at
    // most 2^32 of them for 32 cells, and a double holds each count exactly.
    const int count = static_cast<int>(clues.size());
    const auto may_empty = [&](int i) { return ((known.filled >> i) & 1) == 0; };
    const auto run_fits = [&](int i, int j) {
        const int end = i + clues[static_cast<std::size_t>(j)];
        if (end > length) return false;
        for (int t = i; t < end; ++t)
            if (((known.empty >> t) & 1) != 0) return false;
        return end == length || may_empty(end);
    };
    // ways[i][j]: cells [i, length) hold runs j onwards.
    std::vector<std::vector<double>> ways(static_cast<std::size_t>(length + 1),
                                          std::vector<double>(static_cast<std::size_t>(count + 1)));
    // This is the one finished state. The other entries for the line's end stay 0, so a path that
    // arrives there with runs left over adds nothing.
    ways[static_cast<std::size_t>(length)][static_cast<std::size_t>(count)] = 1;
    for (int i = length - 1; i >= 0; --i)
        for (int j = count; j >= 0; --j) {
            // The two choices, cell i empty or run j starting at it, exclude each other, so their
            // sum counts each placement once. For {1} in 3 cells, ways[2][0] is 1, ways[1][0] is 1
            // + 1 = 2, and ways[0][0] is 2 + 1 = 3: the run can lie in any of the three cells.
            double w = may_empty(i)
                           ? ways[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j)]
                           : 0;
            if (j < count && run_fits(i, j)) {
                const int next = std::min(length, i + clues[static_cast<std::size_t>(j)] + 1);
                w += ways[static_cast<std::size_t>(next)][static_cast<std::size_t>(j + 1)];
            }
            ways[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = w;
        }
    return ways[0][0];
}

TEST(RurtoolLineSolver, OddsAgreeWithATableOnLongLines) {
    std::mt19937 random(4711);
    for (int trial = 0; trial < 500; ++trial) {
        const int length = 24 + static_cast<int>(random() % (rurtool::max_line_length - 23));
        uint32_t bits = 0;
        for (int i = 0; i < length; ++i)
            if (random() % 10 < 4) bits |= uint32_t{1} << i;
        // The clues are left as the picture line gives them, and the known cells below are copied
        // from that same line. At least one placement therefore always fits, unlike in the trials
        // with random known cells.
        const ClueList clues = runs_of_bits(bits, length);
        LineState known;
        for (int i = 0; i < length; ++i)
            if (random() % 6 == 0)
                (((bits >> i) & 1) != 0 ? known.filled : known.empty) |= uint32_t{1} << i;
        // The caller provides the memory: one float for each cell of the line.
        std::vector<float> odds(static_cast<std::size_t>(length));
        rurtool::fill_odds(rurtool::line_of(clues, length), length, known.filled, known.empty,
                           odds.data());
        for (int i = 0; i < length; ++i) {
            if ((((known.filled | known.empty) >> i) & 1) != 0) continue;
            // The odds of a cell are the placements that fill it divided by those that leave it
            // empty, so each open cell is counted twice, once forced each way. For {1} in 3 open
            // cells, cell 0 is filled in one placement and empty in two, which gives 0.5.
            LineState with_filled = known;
            with_filled.filled |= uint32_t{1} << i;
            LineState with_empty = known;
            with_empty.empty |= uint32_t{1} << i;
            const double filled = placements_by_table(clues, length, with_filled);
            const double empty = placements_by_table(clues, length, with_empty);
            if (empty == 0) continue;  // line solving would know the cell
            const auto expected = static_cast<float>(filled / empty);
            // The tolerance is relative, one part in ten thousand, as odds range over many sizes.
            // For a cell that no placement fills it becomes 0, and the odds must be exactly 0.
            EXPECT_NEAR(odds[static_cast<std::size_t>(i)], expected, 1e-4f * expected)
                << "trial " << trial << ", cell " << i << " of " << length;
        }
    }
}

TEST(RurtoolLineSolver, RefusesLengthsOutsideItsRange) {
    // These are the lengths just outside the range on each side. Both must be refused with an
    // exception, not answered with nullopt, which means that the line has no placement.
    EXPECT_THROW(rurtool::solve_line({1}, 0, {}), std::invalid_argument);
    EXPECT_THROW(rurtool::solve_line({1}, rurtool::max_line_length + 1, {}), std::invalid_argument);
}

// The odds of every cell by a count of every line of the length that has the clues.
TEST(RurtoolLineSolver, OddsAgreeWithACountOfEveryPlacement) {
    std::mt19937 random(31337);
    for (int trial = 0; trial < 3000; ++trial) {
        const auto [clues, length, known] = random_short_line(random, 8);
        const uint32_t cells = (uint32_t{1} << length) - 1;
        std::vector<int> filled_by(static_cast<std::size_t>(length));
        int placements = 0;
        for (uint32_t bits = 0; bits <= cells; ++bits) {
            if ((bits & known.empty) != 0 || (~bits & known.filled & cells) != 0) continue;
            if (runs_of_bits(bits, length) != clues) continue;
            ++placements;
            for (int i = 0; i < length; ++i)
                filled_by[static_cast<std::size_t>(i)] += (bits >> i) & 1;
        }
        // No odds are negative, so a cell that fill_odds leaves unwritten keeps -1 and fails
        // whichever check below applies to it.
        std::vector<float> odds(static_cast<std::size_t>(length), -1.0f);
        rurtool::fill_odds(rurtool::line_of(clues, length), length, known.filled, known.empty,
                           odds.data());
        for (int i = 0; i < length; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            const bool is_known = (((known.filled | known.empty) >> i) & 1) != 0;
            const int empty_by = placements - filled_by[at];
            const std::string where = "trial " + std::to_string(trial) + ", cell " +
                                      std::to_string(i) + " of " + std::to_string(length);
            // fill_odds must write 0 for cells already known and for every cell of a line without
            // placements, so its caller can't tell these from an open cell that no placement
            // fills.
            if (placements == 0 || is_known) {
                EXPECT_EQ(odds[at], 0.0f) << where;
            } else if (empty_by > 0) {
                EXPECT_NEAR(odds[at],
                            static_cast<float>(filled_by[at]) / static_cast<float>(empty_by),
                            1e-4f * odds[at])
                    << where;
            } else {
                // A cell filled in every placement has no finite ratio. The test asks just that
                // its odds be no smaller than the number of placements, so they rank at least as
                // high as if one placement left the cell empty.
                EXPECT_GE(odds[at], static_cast<float>(filled_by[at])) << where;
            }
        }
    }
}

// The worked example of the puzzle format: rows 1 and 3 can swap their cells in columns 4 and 5.
TEST(RurtoolSolver, WorkedExampleHasTwoSolutions) {
    // The row clues come first, then the column clues, both in board order. The swap keeps the
    // columns too: column 4 is filled in rows 1 and 2 in one picture and in rows 2 and 3 in the
    // other, a run of 2 both times, and column 5 is the same the other way round.
    const Clues clues{{{2, 1}, {1, 2}, {1, 1}, {3}}, {{1, 2}, {2, 1}, {1}, {2}, {2}}};
    const Picture example = picture_of({"##.#.", ".#.##", "#...#", "###.."});
    const Picture swapped = picture_of({"##..#", ".#.##", "#..#.", "###.."});
    const rurtool::SolveResult result = rurtool::solve(clues);
    EXPECT_EQ(result.verdict, Verdict::several);
    ASSERT_EQ(result.solutions.size(), 2u);
    for (const Picture& solution : result.solutions) EXPECT_EQ(rurtool::clues_of(solution), clues);
    // Either order of the two solutions is accepted, so the test doesn't depend on which one the
    // search meets first.
    const bool both = (result.solutions[0] == example && result.solutions[1] == swapped) ||
                      (result.solutions[0] == swapped && result.solutions[1] == example);
    EXPECT_TRUE(both) << "the two solutions are the example's picture and its swap";
    EXPECT_EQ(pictures_with_clues(clues, 3), 2) << "exactly two pictures fit";
}

struct BoardCase {
    const char* name;
    Clues clues;
    Verdict verdict;
};

TEST(RurtoolSolver, DecidesSmallBoards) {
    // In the case with equal totals, the first row must fill both its cells and the first column
    // both of its own. That needs a filled cell in the second row, whose clue is empty, so
    // comparing the sums of rows and columns (2 and 2) is not enough to refuse the board.
    const BoardCase cases[] = {
        {"a heart", rurtool::clues_of(picture_of({".#.#.", "#####", "#####", ".###.", "..#.."})),
         Verdict::one},
        {"a cross of two runs", {{{1}, {1}}, {{1}, {1}}}, Verdict::several},
        {"totals that differ", {{{2}, {}}, {{1}, {}}}, Verdict::none},
        {"equal totals that still contradict", {{{2}, {}}, {{2}, {}}}, Verdict::none},
        {"an empty board of one row", {{{}}, {{}, {}, {}}}, Verdict::one},
        {"a full board", {{{3}, {3}}, {{2}, {2}, {2}}}, Verdict::one},
        {"a clue longer than its line", {{{4}}, {{1}, {1}, {1}}}, Verdict::none},
    };
    for (const BoardCase& c : cases) {
        const rurtool::SolveResult result = rurtool::solve(c.clues);
        EXPECT_EQ(result.verdict, c.verdict) << c.name;
        for (const Picture& solution : result.solutions)
            EXPECT_EQ(rurtool::clues_of(solution), c.clues) << c.name;
        if (result.solutions.size() == 2) {
            EXPECT_NE(result.solutions[0], result.solutions[1]) << c.name;
        }
    }
}

TEST(RurtoolSolver, VerdictAgreesWithACountOfEveryPicture) {
    std::mt19937 random(777);
    for (int trial = 0; trial < 150; ++trial) {
        // Sides of 1 to 4 keep the board to 16 cells, few enough for pictures_with_clues to try
        // every picture in each trial.
        const int width = 1 + static_cast<int>(random() % 4);
        const int height = 1 + static_cast<int>(random() % 4);
        Picture picture(width, height);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) picture.set(r, c, random() % 2 == 0);
        Clues clues = rurtool::clues_of(picture);
        // Now and then clues that no picture may have.
        if (trial % 7 == 0 && !clues.rows[0].empty()) clues.rows[0][0] += 1;
        const int count = pictures_with_clues(clues, 3);
        const Verdict expected = count == 0   ? Verdict::none
                                 : count == 1 ? Verdict::one
                                              : Verdict::several;
        const rurtool::SolveResult result = rurtool::solve(clues);
        EXPECT_EQ(result.verdict, expected) << "trial " << trial;
        for (const Picture& solution : result.solutions)
            EXPECT_EQ(rurtool::clues_of(solution), clues) << "trial " << trial;
    }
}

TEST(RurtoolSolver, SolutionsOfLargeRandomPicturesFitTheirClues) {
    std::mt19937 random(4242);
    const double densities[] = {0.3, 0.5, 0.7};
    for (double density : densities) {
        for (int trial = 0; trial < 20; ++trial) {
            // With 810 cells no count of every picture is possible, so the checks below use what
            // must hold anyway: the picture fits its own clues, so the verdict can't be none, and
            // a single solution has to be that picture.
            Picture picture(27, 30);
            for (int r = 0; r < 30; ++r)
                for (int c = 0; c < 27; ++c)
                    picture.set(r, c, std::uniform_real_distribution<>(0, 1)(random) < density);
            const Clues clues = rurtool::clues_of(picture);
            const rurtool::SolveResult result = rurtool::solve(clues);
            const std::string name =
                "density " + std::to_string(density) + ", trial " + std::to_string(trial);
            ASSERT_NE(result.verdict, Verdict::none) << name << ": the picture itself fits";
            for (const Picture& solution : result.solutions)
                EXPECT_EQ(rurtool::clues_of(solution), clues) << name;
            if (result.verdict == Verdict::one) {
                EXPECT_EQ(result.solutions[0], picture) << name;
            }
            if (result.verdict == Verdict::several) {
                EXPECT_NE(result.solutions[0], result.solutions[1]) << name;
            }
        }
    }
}

// Boards of the benchmark's set (density 0.5, same seed) that dives and the first searches
// give up on, so that later searches build on what those proved (two with several
// solutions), and the unique board of the set that takes the most search.
TEST(RurtoolSolver, HardBoardsAreDecidedExactly) {
    struct HardBoard {
        int index;
        Verdict verdict;
    };
    // The indexes must ascend, because the loop below generates the boards in order and waits for
    // one entry at a time. An entry out of order would never be met, and the loop would not end.
    const HardBoard boards[] = {
        {48, Verdict::one}, {540, Verdict::several}, {674, Verdict::several}};
    std::mt19937 random(20240601);
    // Half of 2^32, or 2147483648. A 32-bit draw below it fills the cell, which gives the density
    // of 0.5 with integer comparisons alone.
    const auto threshold = static_cast<uint32_t>(0.5 * 4294967296.0);
    std::size_t next = 0;
    for (int i = 0; next < std::size(boards); ++i) {
        Picture picture(27, 30);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 27; ++c)
                picture.set(r, c, static_cast<uint32_t>(random()) < threshold);
        // The skip has to come after the board is filled: each board uses 810 draws, and the
        // contents of board 48 depend on all draws for boards 0 to 47.
        if (i != boards[next].index) continue;
        const Clues clues = rurtool::clues_of(picture);
        const rurtool::SolveResult result = rurtool::solve(clues);
        const std::string name = "board " + std::to_string(i);
        EXPECT_EQ(result.verdict, boards[next].verdict) << name;
        for (const Picture& solution : result.solutions)
            EXPECT_EQ(rurtool::clues_of(solution), clues) << name;
        if (result.verdict == Verdict::one) {
            EXPECT_EQ(result.solutions[0], picture) << name;
        }
        if (result.solutions.size() == 2) {
            EXPECT_NE(result.solutions[0], result.solutions[1]) << name;
        }
        ++next;
    }
}

TEST(RurtoolSolver, StopsAtTheLimit) {
    const Clues cross{{{1}, {1}}, {{1}, {1}}};
    // The cross has two solutions, one on each diagonal. With a limit of 1 exactly one of them
    // must come back, whichever it is; the verdict is left unchecked.
    const rurtool::SolveResult result = rurtool::solve(cross, 1);
    ASSERT_EQ(result.solutions.size(), 1u);
    EXPECT_EQ(rurtool::clues_of(result.solutions[0]), cross);
}

// Searches that give up keep what they found: with budgets of a node or two every search
// gives up at first, and the solutions they found together must reach the limit before the
// verdict, as many as a count of every picture finds.
TEST(RurtoolSolver, SearchesThatGiveUpPoolTheirSolutions) {
    std::mt19937 random(31337);
    int several = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int width = 3 + static_cast<int>(random() % 2);
        const int height = 3 + static_cast<int>(random() % 2);
        Picture picture(width, height);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) picture.set(r, c, random() % 2 == 0);
        const Clues clues = rurtool::clues_of(picture);
        // Counting up to 5, the largest limit tried below, lets one count serve all three limits.
        // It is at least 1, since the picture itself fits.
        const int most = pictures_with_clues(clues, 5);
        for (int limit : {2, 3, 5}) {
            const std::string name =
                "trial " + std::to_string(trial) + ", limit " + std::to_string(limit);
            rurtool::SolveOptions options;
            options.solution_limit = limit;
            options.node_budget = 1;
            const rurtool::SolveResult result = rurtool::solve(clues, options);
            // A board with 4 pictures must give 2, 3 and 4 solutions for the limits 2, 3 and 5:
            // the search stops at the limit, or else finds everything there is.
            const int count = std::min(most, limit);
            EXPECT_EQ(static_cast<int>(result.solutions.size()), count) << name;
            EXPECT_EQ(result.verdict, count == 1 ? Verdict::one : Verdict::several) << name;
            // Each solution is flattened to its cells, row by row, so that the set can order and
            // compare them. Fewer entries than solutions means that one picture was reported
            // twice, as could happen when several searches add to the same result.
            std::set<std::vector<bool>> distinct;
            for (const Picture& solution : result.solutions) {
                EXPECT_EQ(rurtool::clues_of(solution), clues) << name;
                std::vector<bool> cells;
                for (int r = 0; r < height; ++r)
                    for (int c = 0; c < width; ++c) cells.push_back(solution.filled(r, c));
                distinct.insert(cells);
            }
            EXPECT_EQ(distinct.size(), result.solutions.size()) << name << ": one solution twice";
            // Two solutions are enough for the verdict, so only larger counts show that solutions
            // are gathered beyond that. The check after the loop fails if the random boards never
            // gave such a case.
            if (count > 2) ++several;
        }
    }
    EXPECT_GT(several, 0) << "no board with more than two solutions: the pool was not tried";
}

TEST(RurtoolSolver, RefusesBoardsOutsideItsRange) {
    // A board with no rows and no columns is refused, as are boards with one line too many in
    // either direction. The width of a board is the number of its column clues and its height the
    // number of its row clues, so too_wide gets the extra entry in columns.
    EXPECT_THROW(rurtool::solve(Clues{}), std::invalid_argument);
    Clues too_wide;
    too_wide.rows.assign(1, {});
    too_wide.columns.assign(rurtool::longest_solved_line + 1, {});
    EXPECT_THROW(rurtool::solve(too_wide), std::invalid_argument);
    Clues too_tall;
    too_tall.rows.assign(rurtool::longest_solved_line + 1, {});
    too_tall.columns.assign(1, {});
    EXPECT_THROW(rurtool::solve(too_tall), std::invalid_argument);
}

Picture picture_of_rows(const std::vector<std::string>& rows) {
    Picture picture(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            picture.set(static_cast<int>(r), static_cast<int>(c), rows[r][c] == '#');
    return picture;
}

TEST(RurtoolSolver, GradesAreMeasuredByWhatSolvesTheBoard) {
    using rurtool::Grade;
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        Grade grade;
    };
    // In the ring each line has a single placement, for example {1, 1} in 3 cells, so going
    // through the lines once settles the board.
    const Case cases[] = {
        {"a ring, line solving alone", {"###", "#.#", "###"}, Grade::easy},
        {"probing, no search",
         {"#.####", "..#...", "...##.", "##....", "....#.", "###..."},
         Grade::medium},
        {"search",
         {"#....###..##.##", "...##......##..", "......###..##..", "...#..#.#..#.##",
          "###.#..##.#..#.", ".....#.#.##.#..", "#...##..##.#..#", "##..##...#####.",
          "...###..##...##", "...##.##.......", "..#.#..#....#..", "##.#.#...#...##",
          ".##.###....##..", "##..###.##..###", ".##......#...##"},
         Grade::hard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = picture_of_rows(c.rows);
        const Clues clues = rurtool::clues_of(picture);
        rurtool::SolveOptions graded;
        graded.grade = true;
        const rurtool::SolveResult result = rurtool::solve(clues, graded);
        ASSERT_EQ(result.verdict, Verdict::one);
        EXPECT_EQ(result.solutions[0], picture);
        EXPECT_EQ(result.grade, c.grade);
        // Solving the same clues with default options must leave the grade at none, so callers
        // that need it have to set SolveOptions::grade.
        EXPECT_EQ(rurtool::solve(clues).grade, Grade::none) << "measured only when asked";
    }
    rurtool::SolveOptions graded;
    graded.grade = true;
    const Clues cross{{{1}, {1}}, {{1}, {1}}};
    EXPECT_EQ(rurtool::solve(cross, graded).grade, Grade::none) << "two solutions have no grade";
}

// A Solver keeps the line results of the lines whose clues and length stay the same from one
// board to the next: what it answers and counts must be what a fresh one does. Boards change
// a cell at a time, as the generator changes them, and now and then their size.
TEST(RurtoolSolver, ASolverReusedAcrossBoardsAnswersAsAFreshOne) {
    std::mt19937 random(99);
    rurtool::Solver reused;
    Picture picture(12, 12);
    for (int step = 0; step < 300; ++step) {
        if (step % 60 == 0) {
            // The size changes every 60 steps: 10 x 10, 11 x 12, 12 x 12, 13 x 14 and 14 x 14. The
            // odd steps make the board one row taller than wide, so row and column lengths differ
            // and a result kept for one length can't be used for the other unnoticed. The 12 x 12
            // picture made above is replaced at step 0.
            const int size = 10 + step / 60;
            picture = Picture(size, size + step / 60 % 2);
            for (int r = 0; r < picture.height(); ++r)
                for (int c = 0; c < picture.width(); ++c) picture.set(r, c, random() % 2 == 0);
        }
        const int r = static_cast<int>(random() % static_cast<uint32_t>(picture.height()));
        const int c = static_cast<int>(random() % static_cast<uint32_t>(picture.width()));
        // Flipping one cell can change the clues of its row and its column alone, so all other
        // lines carry over from the step before.
        picture.set(r, c, !picture.filled(r, c));
        const Clues clues = rurtool::clues_of(picture);
        SCOPED_TRACE("step " + std::to_string(step));
        rurtool::SolveOptions graded;
        graded.grade = true;
        const rurtool::SolveResult fresh = rurtool::solve(clues, graded);
        const rurtool::SolveResult again = reused.solve(clues, graded);
        EXPECT_EQ(again.verdict, fresh.verdict);
        EXPECT_EQ(again.solutions, fresh.solutions);
        EXPECT_EQ(again.grade, fresh.grade);
        // The counts must match as well as the answers, so a line result taken from an earlier
        // board has to be counted as in a fresh solver. Otherwise limits given in line solves
        // would stop a reused solver at another point.
        EXPECT_EQ(again.line_solves, fresh.line_solves);
        EXPECT_EQ(again.search_nodes, fresh.search_nodes);
        for (const auto how : {rurtool::Deduction::line_solving, rurtool::Deduction::probing}) {
            const rurtool::Deduced fresh_deduced = rurtool::deduce(clues, how);
            const rurtool::Deduced deduced = reused.deduce(clues, how);
            EXPECT_EQ(deduced.contradiction, fresh_deduced.contradiction);
            EXPECT_EQ(deduced.decided.cells, fresh_deduced.decided.cells);
        }
    }
}

// Whether the top rows of a board (a column's cells so far, in the low bits) can begin a
// column with these clues: its finished runs match and the open one is not too long.
bool column_may_begin(const ClueList& clues, uint32_t cells, int rows) {
    std::size_t run = 0;
    int length = 0;
    for (int r = 0; r < rows; ++r) {
        if (((cells >> r) & 1) != 0) {
            ++length;
            // Fails as soon as the open run has no clue left or is longer than its clue. It also
            // ensures that run is a valid index whenever length is above 0, which the comparison
            // for a finished run below relies on.
            if (run >= clues.size() || length > clues[run]) return false;
        } else if (length > 0) {
            if (length != clues[run]) return false;
            ++run;
            length = 0;
        }
    }
    // Runs still missing are no reason to refuse, as later rows may bring them. With clues {2, 1},
    // the cells "##." pass although the run of 1 has not begun; pictures_by_rows compares whole
    // columns at the end for that reason.
    return true;
}

// Pictures with the clues, counted up to limit, row by row from the placements of each row:
// quick enough for boards of 8 x 8.
int pictures_by_rows(const Clues& clues, int limit) {
    const int width = clues.width();
    const int height = clues.height();
    std::vector<std::vector<uint32_t>> options(static_cast<std::size_t>(height));
    // Each row's fitting lines are gathered once up front, so the search below picks among them
    // and never tries a line that breaks its row's clue. The width must stay below 32 for the
    // shift.
    for (uint32_t bits = 0; bits < (uint32_t{1} << width); ++bits)
        for (int r = 0; r < height; ++r)
            if (runs_of_bits(bits, width) == clues.rows[static_cast<std::size_t>(r)])
                options[static_cast<std::size_t>(r)].push_back(bits);
    std::vector<uint32_t> columns(static_cast<std::size_t>(width), 0);
    int count = 0;
    // The lambda gets itself as its first argument, since it can't name itself while it is being
    // defined. It places row r and recurses for the next; columns holds the cells placed so far,
    // with bit r for row r.
    const auto place = [&](const auto& self, int r) -> void {
        if (count >= limit) return;
        if (r == height) {
            // The check on partial columns lets through columns that lack their last runs, so each
            // whole column is compared with its clues before the picture counts.
            for (int c = 0; c < width; ++c)
                if (runs_of_bits(columns[static_cast<std::size_t>(c)], height) !=
                    clues.columns[static_cast<std::size_t>(c)])
                    return;
            ++count;
            return;
        }
        for (uint32_t bits : options[static_cast<std::size_t>(r)]) {
            bool fits = true;
            for (int c = 0; c < width && fits; ++c) {
                uint32_t& column = columns[static_cast<std::size_t>(c)];
                // Bit r may still hold the cell of the option tried before, so it is cleared
                // before the new cell goes in. The loop stops at the first column that doesn't
                // fit, and the search goes deeper only after every column got its cell.
                column = (column & ~(uint32_t{1} << r)) | (((bits >> c) & 1) << r);
                fits = column_may_begin(clues.columns[static_cast<std::size_t>(c)], column, r + 1);
            }
            if (fits) self(self, r + 1);
        }
        // Takes row r out again, so the caller finds the columns as they were when it made the
        // call.
        for (uint32_t& column : columns) column &= ~(uint32_t{1} << r);
    };
    place(place, 0);
    return count;
}

// Probing helped by a picture proves only what holds: a board it completes has one solution,
// whether the picture fits or not, and it completes every board that probing alone does.
TEST(RurtoolSolver, ProbingHelpedByAPictureCompletesOnlyBoardsWithOneSolution) {
    std::mt19937 random(31337);
    rurtool::Solver solver;
    int needs_probing = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const int width = 5 + static_cast<int>(random() % 4);
        const int height = 5 + static_cast<int>(random() % 4);
        Picture picture(width, height);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) picture.set(r, c, random() % 2 == 0);
        const Clues clues = rurtool::clues_of(picture);
        // The second picture has every cell inverted. It usually breaks the clues, so it tests
        // that a wrong picture may cost help but can't lead to a false proof.
        Picture other = picture;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) other.set(r, c, !picture.filled(r, c));
        const bool alone = solver.deduce(clues, rurtool::Deduction::probing).unknown == 0;
        // Adds 1 when probing settles the board and line solving leaves cells open. The check
        // after the loop demands more than 20 such boards, so that the test doesn't rest on boards
        // that need no probing.
        needs_probing +=
            alone && solver.deduce(clues, rurtool::Deduction::line_solving).unknown > 0;
        // A limit of 2 is enough here, as the test needs to know just whether there is exactly one
        // picture.
        const int count = pictures_by_rows(clues, 2);
        for (const Picture* fitting : {&picture, &other}) {
            SCOPED_TRACE("trial " + std::to_string(trial) +
                         (fitting == &picture ? ", its picture" : ", another picture"));
            const bool completes = solver.probing_completes(clues, *fitting);
            if (completes) {
                EXPECT_EQ(count, 1);
            }
            if (alone) {
                EXPECT_TRUE(completes);
            }
        }
        if (alone) {
            EXPECT_EQ(count, 1) << "trial " << trial;
        }
    }
    EXPECT_GT(needs_probing, 20) << "boards that line solving alone leaves open";
}

// The n-Dom puzzle's picture, (2n + 1) x (2n + 1): a staircase of dominoes from the top right
// corner to the bottom left, whose proof of uniqueness needs deep search.
Picture staircase(int n) {
    // For n = 2 this gives the rows "..###", "....#", "###.#", "..#.." and "..#..". Each k adds a
    // run of three and, below its right end, one cell of a run of three going down.
    const int size = 2 * n + 1;
    Picture picture(size, size);
    for (int k = 0; k < n; ++k) {
        for (int c = 2 * n - 2 - 2 * k; c <= 2 * n - 2 * k; ++c) picture.set(2 * k, c, true);
        // Ends the downward run that the step before began two rows higher. For k = 0 there is no
        // such run, and the column 2n + 2 would lie outside the board.
        if (k > 0) picture.set(2 * k, 2 * n - 2 * k + 2, true);
        picture.set(2 * k + 1, 2 * n - 2 * k, true);
    }
    // The last downward run has no following step to end it, so its third cell is set here, in the
    // bottom row.
    picture.set(2 * n, 2, true);
    return picture;
}

// A quarter turn clockwise.
Picture turned(const Picture& picture) {
    Picture out(picture.height(), picture.width());
    for (int r = 0; r < picture.height(); ++r)
        for (int c = 0; c < picture.width(); ++c)
            out.set(c, picture.height() - 1 - r, picture.filled(r, c));
    return out;
}

// The searches that go in from one side of the board decide these; on 9-Dom the measured
// searches alone take half as many nodes again, over the four orientations.
TEST(RurtoolSolver, StaircasesAreProvedUniqueFromEveryCorner) {
    for (int n : {5, 7, 9}) {
        Picture picture = staircase(n);
        long nodes = 0;
        for (int turns = 0; turns < 4; ++turns, picture = turned(picture)) {
            SCOPED_TRACE(std::to_string(n) + "-Dom, turned " + std::to_string(turns) + " times");
            const rurtool::SolveResult result = rurtool::solve(rurtool::clues_of(picture));
            ASSERT_EQ(result.verdict, Verdict::one);
            EXPECT_EQ(result.solutions[0], picture);
            nodes += result.search_nodes;
        }
        if (n == 9) {
            // The bound is on the sum over all four orientations, so one orientation may take more
            // nodes as long as the others make up for it. A change to the search order can break
            // it while every answer stays right.
            EXPECT_LT(nodes, 24000);
        }
    }
}

// Board 1177 of the random boards above: the solver searches it for seconds.
Clues slow_board(Picture& picture) {
    std::mt19937 random(20240601);
    const auto threshold = static_cast<uint32_t>(0.5 * 4294967296.0);
    for (int i = 0; i <= 1177; ++i) {
        picture = Picture(27, 30);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 27; ++c)
                picture.set(r, c, static_cast<uint32_t>(random()) < threshold);
    }
    return rurtool::clues_of(picture);
}

TEST(RurtoolSolver, ALineSolveLimitStopsTheSameWayEveryTime) {
    Picture picture;
    const Clues clues = slow_board(picture);
    rurtool::SolveOptions limited;
    limited.line_solve_limit = 30000;
    const rurtool::SolveResult first = rurtool::solve(clues, limited);
    const rurtool::SolveResult again = rurtool::solve(clues, limited);
    ASSERT_EQ(first.verdict, Verdict::undecided);
    // Reaching the limit gives the verdict undecided but leaves stopped false. That flag is
    // expected to be true in the test that raises the stop flag, so callers can tell the two ends
    // apart.
    EXPECT_FALSE(first.stopped);
    EXPECT_TRUE(first.solutions.empty());
    EXPECT_EQ(again.verdict, Verdict::undecided);
    EXPECT_EQ(again.decided.cells, first.decided.cells);
    // The limit may be overrun, but by less than line_solves_between_looks, so it is not an exact
    // cap.
    EXPECT_LT(first.line_solves, 30000 + rurtool::line_solves_between_looks);
    int decided = 0;
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 27; ++c) {
            // A negative value marks an undecided cell, and 1 a filled one. Cells decided before
            // the solver gave up must hold in every solution, and the picture is one, so each of
            // them has to match it.
            if (first.decided.at(r, c) < 0) continue;
            ++decided;
            EXPECT_EQ(first.decided.at(r, c) == 1, picture.filled(r, c));
        }
    }
    EXPECT_GT(decided, 0);
}

TEST(RurtoolSolver, TheStopFlagStopsAtOnce) {
    Picture picture;
    const Clues clues = slow_board(picture);
    // The type is the one that a signal handler may write while the program runs. The options hold
    // a pointer to it, so it must outlive the call to solve.
    volatile std::sig_atomic_t stop = 1;
    rurtool::SolveOptions options;
    options.stop = &stop;
    const rurtool::SolveResult result = rurtool::solve(clues, options);
    EXPECT_EQ(result.verdict, Verdict::undecided);
    EXPECT_TRUE(result.stopped);
    // The flag is already set when solve begins, so the first look must see it; the work done by
    // then is at most one interval between looks.
    EXPECT_LE(result.line_solves, rurtool::line_solves_between_looks);
}

}  // namespace
