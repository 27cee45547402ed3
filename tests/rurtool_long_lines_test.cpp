// The solver on lines and boards past the player's 32 cells (to 99), where its lines take two
// machine words: against a plain table for lines, and against the one-word solver for boards
// that empty lines widen past 32.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rurtool/solver_names.h"

namespace {

using rurtool::ClueList;
using rurtool::Clues;
using rurtool::Picture;
using rurtool::Verdict;
using Cells = std::vector<int8_t>;  // 1 filled, 0 empty, -1 not known

// What every placement of the clues that agrees with known agrees on, by a plain table over
// (cell, runs placed); nothing when none agrees.
std::optional<Cells> line_by_table(const ClueList& clues, const Cells& known) {
    const int length = static_cast<int>(known.size());
    const int count = static_cast<int>(clues.size());
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    const auto may_fill = [&](int i) { return known[at(i)] != 0; };
    const auto may_empty = [&](int i) { return known[at(i)] != 1; };
    const auto run_fits = [&](int i, int j) {
        const int end = i + clues[at(j)];
        if (end > length) return false;
        for (int t = i; t < end; ++t)
            if (!may_fill(t)) return false;
        return end == length || may_empty(end);
    };
    const auto after_run = [&](int i, int j) { return std::min(length, i + clues[at(j)] + 1); };
    std::vector<std::vector<char>> rest(at(length + 1), std::vector<char>(at(count + 1)));
    for (int i = length; i >= 0; --i)
        for (int j = count; j >= 0; --j) {
            bool can = i == length ? j == count : may_empty(i) && rest[at(i + 1)][at(j)];
            if (i < length && j < count && run_fits(i, j))
                can = can || rest[at(after_run(i, j))][at(j + 1)];
            rest[at(i)][at(j)] = can ? 1 : 0;
        }
    if (!rest[0][0]) return std::nullopt;
    std::vector<std::vector<char>> reached(rest.size(), std::vector<char>(rest[0].size()));
    reached[0][0] = 1;
    std::vector<bool> can_fill(at(length));
    std::vector<bool> can_empty(at(length));
    for (int i = 0; i < length; ++i)
        for (int j = 0; j <= count; ++j) {
            if (!reached[at(i)][at(j)]) continue;
            if (may_empty(i) && rest[at(i + 1)][at(j)]) {
                can_empty[at(i)] = true;
                reached[at(i + 1)][at(j)] = 1;
            }
            if (j < count && run_fits(i, j) && rest[at(after_run(i, j))][at(j + 1)]) {
                const int end = i + clues[at(j)];
                for (int t = i; t < end; ++t) can_fill[at(t)] = true;
                if (end < length) can_empty[at(end)] = true;
                reached[at(after_run(i, j))][at(j + 1)] = 1;
            }
        }
    Cells cells(known.size(), -1);
    for (int i = 0; i < length; ++i)
        if (can_fill[at(i)] != can_empty[at(i)]) cells[at(i)] = can_fill[at(i)] ? 1 : 0;
    return cells;
}

// Placements of the clues that agree with known.
double placements_by_table(const ClueList& clues, const Cells& known) {
    const int length = static_cast<int>(known.size());
    const int count = static_cast<int>(clues.size());
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    const auto run_fits = [&](int i, int j) {
        const int end = i + clues[at(j)];
        if (end > length) return false;
        for (int t = i; t < end; ++t)
            if (known[at(t)] == 0) return false;
        return end == length || known[at(end)] != 1;
    };
    std::vector<std::vector<double>> ways(at(length + 1), std::vector<double>(at(count + 1)));
    ways[at(length)][at(count)] = 1;
    for (int i = length - 1; i >= 0; --i)
        for (int j = count; j >= 0; --j) {
            double w = known[at(i)] != 1 ? ways[at(i + 1)][at(j)] : 0;
            if (j < count && run_fits(i, j))
                w += ways[at(std::min(length, i + clues[at(j)] + 1))][at(j + 1)];
            ways[at(i)][at(j)] = w;
        }
    return ways[0][0];
}

struct RandomLine {
    ClueList clues;
    Cells picture;
    Cells known;
};

// The runs of a random line of the length and of a random density, some cells known (most
// as the line has them, so that most lines still fit), a clue now and then made longer.
RandomLine random_line(std::mt19937& random, int length) {
    RandomLine line;
    const uint32_t density = 1 + static_cast<uint32_t>(random() % 9);
    std::vector<bool> bits;
    for (int i = 0; i < length; ++i) bits.push_back(random() % 10 < density);
    line.clues = rurtool::runs_of(bits);
    if (!line.clues.empty() && random() % 5 == 0) line.clues[random() % line.clues.size()] += 1;
    for (int i = 0; i < length; ++i) {
        const auto pick = random() % 8;
        const bool filled = pick == 0   ? true
                            : pick == 1 ? false
                                        : bits[static_cast<std::size_t>(i)];
        line.known.push_back(pick < 4 ? (filled ? int8_t{1} : int8_t{0}) : int8_t{-1});
    }
    return line;
}

TEST(RurtoolLongLines, LineSolvingAgreesWithATable) {
    std::mt19937 random(990099);
    for (int trial = 0; trial < 3000; ++trial) {
        // Every length, the one-word ones too, with the ends of the two words most often.
        const int ends[] = {1, 31, 32, 33, 63, 64, 65, 98, 99};
        const int length =
            trial % 3 == 0 ? ends[random() % std::size(ends)] : 1 + static_cast<int>(random() % 99);
        const RandomLine line = random_line(random, length);
        const std::optional<Cells> expected = line_by_table(line.clues, line.known);
        const std::optional<Cells> got = rurtool::solve_line_cells(line.clues, line.known);
        const std::string name =
            "trial " + std::to_string(trial) + ", length " + std::to_string(length);
        ASSERT_EQ(got.has_value(), expected.has_value()) << name;
        if (expected) {
            EXPECT_EQ(*got, *expected) << name;
        }
    }
    EXPECT_THROW(rurtool::solve_line_cells({1}, Cells(100, -1)), std::invalid_argument);
    EXPECT_THROW(rurtool::solve_line_cells({}, Cells{}), std::invalid_argument);
}

TEST(RurtoolLongLines, OddsAgreeWithATable) {
    std::mt19937 random(4711);
    for (int trial = 0; trial < 300; ++trial) {
        // The longest lines hold the most placements: C(100, 50) and thereabouts must not
        // overflow the counts.
        const int length = trial < 20 ? 99 : 33 + static_cast<int>(random() % 67);
        RandomLine line = random_line(random, length);
        if (trial < 10) {
            // Runs of 1 with nothing known: 24 to 32 of them on 99 cells have the most
            // placements a line has, C(76, 24) to C(72, 28), past 2^64.
            line.clues.assign(static_cast<std::size_t>(23 + trial), 1);
            line.known.assign(static_cast<std::size_t>(length), -1);
        }
        rurtool::Wide filled = 0;
        rurtool::Wide empty = 0;
        for (int i = 0; i < length; ++i) {
            if (line.known[static_cast<std::size_t>(i)] == 1) filled |= rurtool::Wide{1} << i;
            if (line.known[static_cast<std::size_t>(i)] == 0) empty |= rurtool::Wide{1} << i;
        }
        std::vector<float> odds(static_cast<std::size_t>(length), -1.0f);
        rurtool::fill_odds<rurtool::LongLines>(
            rurtool::line_of<rurtool::LongLines>(line.clues, length), length, filled, empty,
            odds.data());
        if (placements_by_table(line.clues, line.known) == 0) continue;
        for (int i = 0; i < length; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            if (line.known[at] >= 0) {
                EXPECT_EQ(odds[at], 0.0f) << "trial " << trial << ", known cell " << i;
                continue;
            }
            Cells with_filled = line.known;
            with_filled[at] = 1;
            Cells with_empty = line.known;
            with_empty[at] = 0;
            const double filled_ways = placements_by_table(line.clues, with_filled);
            const double empty_ways = placements_by_table(line.clues, with_empty);
            if (empty_ways == 0) continue;  // line solving would know the cell
            const auto expected = static_cast<float>(filled_ways / empty_ways);
            EXPECT_NEAR(odds[at], expected, 1e-4f * expected)
                << "trial " << trial << ", cell " << i << " of " << length;
        }
    }
}

Picture random_picture(std::mt19937& random, int width, int height, double density) {
    Picture picture(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            picture.set(r, c, std::uniform_real_distribution<>(0, 1)(random) < density);
    return picture;
}

// The picture with empty columns added on the right and empty rows below.
Picture widened(const Picture& picture, int width, int height) {
    Picture wide(width, height);
    for (int r = 0; r < picture.height(); ++r)
        for (int c = 0; c < picture.width(); ++c) wide.set(r, c, picture.filled(r, c));
    return wide;
}

Picture cropped(const Picture& picture, int width, int height) {
    Picture cut(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) cut.set(r, c, picture.filled(r, c));
    return cut;
}

// Empty lines add nothing a solution can differ in: the two-word solver must find what the
// one-word solver finds on the board without them, picture for picture.
TEST(RurtoolLongLines, BoardsWidenedByEmptyLinesHaveTheSameSolutions) {
    std::mt19937 random(3333);
    const struct {
        int width;
        int height;
        double density;
        int boards;
    } sets[] = {{20, 20, 0.5, 40}, {27, 30, 0.5, 10}, {12, 12, 0.3, 40}};
    int one = 0;
    int several = 0;
    for (const auto& set : sets) {
        for (int trial = 0; trial < set.boards; ++trial) {
            const Picture picture = random_picture(random, set.width, set.height, set.density);
            const rurtool::SolveResult narrow = rurtool::solve(rurtool::clues_of(picture));
            const int wide_width = trial % 2 == 0 ? 99 : set.width;
            const int wide_height = trial % 2 == 0 ? set.height : 40;
            const rurtool::SolveResult wide =
                rurtool::solve(rurtool::clues_of(widened(picture, wide_width, wide_height)));
            const std::string name = std::to_string(set.width) + " x " +
                                     std::to_string(set.height) + ", trial " +
                                     std::to_string(trial);
            ASSERT_EQ(wide.verdict, narrow.verdict) << name;
            ASSERT_EQ(wide.solutions.size(), narrow.solutions.size()) << name;
            // Of several, the two shown may differ (the searches rank cells by where they
            // lie on the board), but each is a solution of the narrow clues widened.
            for (std::size_t k = 0; k < narrow.solutions.size(); ++k) {
                const Picture& found = wide.solutions[k];
                const Picture cut = cropped(found, set.width, set.height);
                EXPECT_EQ(widened(cut, wide_width, wide_height), found) << name << ", " << k;
                EXPECT_EQ(rurtool::clues_of(cut), rurtool::clues_of(picture)) << name << ", " << k;
                if (narrow.verdict == Verdict::one) {
                    EXPECT_EQ(cut, narrow.solutions[k]) << name;
                }
            }
            if (wide.verdict == Verdict::several) {
                EXPECT_NE(wide.solutions[0], wide.solutions[1]) << name;
            }
            one += narrow.verdict == Verdict::one;
            several += narrow.verdict == Verdict::several;
        }
    }
    EXPECT_GT(one, 0);
    EXPECT_GT(several, 0);
}

// Large boards of every kind: solutions fit their clues, one solution is the picture itself.
TEST(RurtoolLongLines, SolutionsOfLargeBoardsFitTheirClues) {
    std::mt19937 random(5150);
    const struct {
        int width;
        int height;
        double density;
    } boards[] = {{99, 99, 0.65}, {99, 99, 0.7}, {33, 99, 0.6}, {99, 1, 0.5},
                  {1, 99, 0.5},   {64, 64, 0.6}, {40, 40, 0.5}, {35, 33, 0.5}};
    for (const auto& board : boards) {
        const Picture picture = random_picture(random, board.width, board.height, board.density);
        const Clues clues = rurtool::clues_of(picture);
        rurtool::SolveOptions options;
        options.grade = true;
        const rurtool::SolveResult result = rurtool::solve(clues, options);
        const std::string name = std::to_string(board.width) + " x " +
                                 std::to_string(board.height) + " of density " +
                                 std::to_string(board.density);
        ASSERT_NE(result.verdict, Verdict::none) << name << ": the picture itself fits";
        ASSERT_NE(result.verdict, Verdict::undecided) << name;
        for (const Picture& solution : result.solutions)
            EXPECT_EQ(rurtool::clues_of(solution), clues) << name;
        if (result.verdict == Verdict::one) {
            EXPECT_EQ(result.solutions[0], picture) << name;
            EXPECT_NE(result.grade, rurtool::Grade::none) << name;
        } else {
            EXPECT_NE(result.solutions[0], result.solutions[1]) << name;
        }
    }
}

}  // namespace
