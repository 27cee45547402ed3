// Pictures made into boards by rurtool make --size and --unique: the area average, the
// threshold found from the greys, and the fewest flips that leave one solution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rurtool/picture_scale.h"
#include "rurtool/solver_names.h"
#include "rurtool/unique_picture.h"

namespace {

using rurtool::GreyImage;
using rurtool::Picture;

GreyImage image_of(int width, int height, std::vector<uint8_t> greys) {
    return GreyImage{width, height, std::move(greys)};
}

TEST(RurtoolPicture, EachCellIsTheAverageOfThePixelsItCovers) {
    struct Case {
        const char* name;
        GreyImage image;
        int width;
        int height;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"a checker to one cell", image_of(2, 2, {0, 255, 255, 0}), 1, 1, {128}},
        // Three pixels over two cells: each cell takes one pixel and half of the middle one.
        {"parts of pixels", image_of(3, 1, {0, 90, 240}), 2, 1, {30, 190}},
        {"the same size", image_of(2, 1, {7, 200}), 2, 1, {7, 200}},
        {"one pixel to many cells", image_of(1, 1, {99}), 3, 2, {99, 99, 99, 99, 99, 99}},
    };
    for (const Case& c : cases) {
        const GreyImage cells = rurtool::area_average(c.image, c.width, c.height);
        EXPECT_EQ(cells.width, c.width) << c.name;
        EXPECT_EQ(cells.height, c.height) << c.name;
        EXPECT_EQ(cells.grey, c.expected) << c.name;
    }
}

TEST(RurtoolPicture, TheThresholdSplitsTheGreysOfThePicture) {
    // Two clusters away from the middle grey: the split falls between them, not at 128.
    EXPECT_EQ(rurtool::otsu_threshold(image_of(4, 1, {180, 185, 230, 235})), 185);
    EXPECT_EQ(rurtool::otsu_threshold(image_of(4, 1, {0, 0, 255, 255})), 0);
    EXPECT_EQ(rurtool::otsu_threshold(image_of(2, 1, {60, 60})), 127) << "one grey alone";
    const rurtool::ScaledPicture scaled =
        rurtool::scale_picture(image_of(4, 1, {180, 185, 230, 235}), 4, 1);
    EXPECT_TRUE(scaled.picture.filled(0, 1));
    EXPECT_FALSE(scaled.picture.filled(0, 2));
}

TEST(RurtoolPicture, UniqueChangesCellsUntilTheCluesHaveOneSolution) {
    // Diagonals and a lattice of them: the clues of each fit other pictures too.
    Picture diagonal(2, 2);
    diagonal.set(0, 0, true);
    diagonal.set(1, 1, true);
    Picture lattice(8, 8);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) lattice.set(r, c, (r + c) % 4 == 0);
    for (const Picture& picture : {diagonal, lattice}) {
        ASSERT_EQ(rurtool::solve(rurtool::clues_of(picture)).verdict, rurtool::Verdict::several);
        const rurtool::UniquePicture unique = rurtool::make_unique(picture, 0, nullptr);
        ASSERT_EQ(unique.verdict, rurtool::Verdict::one);
        EXPECT_GE(unique.changed, 1);
        int differ = 0;
        for (int r = 0; r < picture.height(); ++r)
            for (int c = 0; c < picture.width(); ++c)
                differ += unique.picture.filled(r, c) != picture.filled(r, c) ? 1 : 0;
        EXPECT_EQ(differ, unique.changed);
        const rurtool::SolveResult check = rurtool::solve(rurtool::clues_of(unique.picture));
        ASSERT_EQ(check.verdict, rurtool::Verdict::one);
        EXPECT_EQ(check.solutions.front(), unique.picture);
    }
    Picture heart(3, 3);
    for (int c = 0; c < 3; ++c) heart.set(1, c, true);
    const rurtool::UniquePicture kept = rurtool::make_unique(heart, 0, nullptr);
    EXPECT_EQ(kept.verdict, rurtool::Verdict::one);
    EXPECT_EQ(kept.changed, 0) << "a picture with one solution is left as it is";
    EXPECT_EQ(kept.picture, heart);
}

Picture picture_of_rows(const std::vector<std::string>& rows) {
    Picture picture(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            picture.set(static_cast<int>(r), static_cast<int>(c), rows[r][c] == '#');
    return picture;
}

// A random picture of density 0.4 whose result each part of the search decides: without the
// undo pass one more cell stays changed; a tie between flips taken the other way, or half
// the flips tried at a step, change other cells. Bounded by work alone, the search gives
// these cells on every machine.
TEST(RurtoolPicture, UniqueGivesTheSameCellsForAFixedPicture) {
    const Picture picture = picture_of_rows({
        "....#..#.#.###",
        ".....##...#.#.",
        ".#.##...##....",
        ".###.##.....#.",
        "...##.....##..",
        "#.#.##...##..#",
        "####.#..#...##",
        "#.#...#...#...",
        "#..#....##.##.",
        "##...#.#..#.##",
        "#.##..#.##.#..",
        "###.##.#.....#",
        ".#..##..#.#.#.",
        "#.###..#.#....",
    });
    struct Cell {
        int row;
        int column;
        bool filled;
        bool operator==(const Cell&) const = default;
    };
    const std::vector<Cell> expected = {
        {1, 8, true}, {4, 11, false}, {6, 10, true}, {9, 6, true}, {11, 12, true}};
    const rurtool::UniquePicture unique = rurtool::make_unique(picture, 0, nullptr);
    ASSERT_EQ(unique.verdict, rurtool::Verdict::one);
    std::vector<Cell> changed;
    for (int r = 0; r < picture.height(); ++r)
        for (int c = 0; c < picture.width(); ++c)
            if (unique.picture.filled(r, c) != picture.filled(r, c))
                changed.push_back({r, c, unique.picture.filled(r, c)});
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(unique.changed, static_cast<int>(expected.size()));
    const rurtool::SolveResult check = rurtool::solve(rurtool::clues_of(unique.picture));
    ASSERT_EQ(check.verdict, rurtool::Verdict::one);
    EXPECT_EQ(check.solutions.front(), unique.picture);
    // The clock only ends the search: given too little time it says undecided, and never
    // answers with other cells.
    for (const long limit_ms : {1L, 3L, 10L, 60000L}) {
        const rurtool::UniquePicture limited = rurtool::make_unique(picture, limit_ms, nullptr);
        if (limited.verdict == rurtool::Verdict::one) {
            EXPECT_EQ(limited.picture, unique.picture) << limit_ms << " ms";
        } else {
            EXPECT_EQ(limited.verdict, rurtool::Verdict::undecided) << limit_ms << " ms";
        }
    }
}

TEST(RurtoolPicture, UniqueStopsOnTheStopFlag) {
    Picture diagonal(2, 2);
    diagonal.set(0, 1, true);
    diagonal.set(1, 0, true);
    const volatile std::sig_atomic_t stop = 1;
    const rurtool::UniquePicture stopped = rurtool::make_unique(diagonal, 0, &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.verdict, rurtool::Verdict::undecided);
}

}  // namespace
