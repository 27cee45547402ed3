// The puzzles that ship with the program, read with the program's own reader: every one must
// load within the board limits, and its clues must be consistent with a picture of its size.
// rurtool make, the one maker of the bundled files, must make each again byte for byte from its
// picture, with one solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_selection.h"
#include "files/puzzle_reader.h"
#include "rurtool/commands.h"
#include "rurtool/puzzle_check.h"
#include "state/system.h"
#include "support/disk_files.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

using ClueList = std::vector<int>;

// The slot of the file list in which load() puts the name and from which both passes take it.
constexpr int16_t puzzle_file = 1;
// Counted in bytes and with the line feed that ends a loaded title, so the text itself has at most
// 29.
constexpr std::size_t title_limit = 30;
constexpr std::size_t least_puzzle_count = 12;
constexpr std::size_t base_name_limit = 8;
constexpr int smallest_side = 5;

// Built from the source directory, not the current one, because the tests write and read their own
// files under bare names.
const fs::path puzzle_directory = fs::path(RUPA_SOURCE_DIR) / "puzzles";
const fs::path picture_directory = puzzle_directory / "pictures";

// A copy of what the reader left in sys(), which the next load() starts afresh. The lists count
// from 0: rows[0] is board row 1.
struct LoadedPuzzle {
    std::string name;
    std::string first_line;  // as the file holds it, without its line end
    std::string title;
    int width = 0;
    int height = 0;
    std::vector<ClueList> rows;
    std::vector<ClueList> columns;
    // Set when a clue entry other than 0 stands in a row or column past the puzzle's size.
    bool clues_outside_board = false;
};

// Looks at the top directory only, so the files under en and pictures stay out. The extension must
// match in upper case.
std::vector<fs::path> bundled_puzzles() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(puzzle_directory))
        if (entry.is_regular_file() && entry.path().extension() == ".RUR")
            paths.push_back(entry.path());
    // Directory order is unspecified, and the maker tests compare these names as ordered lists.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A list as the clue panel shows it: up to its first 0 entry.
template <std::size_t entries>
ClueList clue_list(const int16_t (&slots)[entries]) {
    ClueList list;
    // Slot 0 is not part of the list, so the count starts at 1. Slots holding 3, 1, 0, 2 from
    // there on give {3, 1}. The bound ends a list that fills its array with no 0 after it.
    for (std::size_t k = 1; k < entries && slots[k] != 0; ++k) list.push_back(slots[k]);
    return list;
}

// As the game load reads a puzzle file: a machine just switched on, the file in the current
// directory, its name in the file list, the size pass and then the clue pass.
LoadedPuzzle load(const fs::path& path) {
    // Clues left from an earlier, larger puzzle would otherwise count as clues outside this one's
    // board.
    rupa_test::switch_on_machine();
    LoadedPuzzle puzzle;
    puzzle.name = path.filename().string();
    const std::string bytes = rupa_test::read_all(path.string());
    // Stops at a carriage return or a line feed, whichever comes first. With neither, the whole
    // file is the first line.
    puzzle.first_line = bytes.substr(0, bytes.find_first_of("\r\n"));

    // Must stay in scope until both passes have read the file.
    rupa_test::ScratchDirectory directory;
    directory.write(puzzle.name, bytes);
    std::strcpy(sys().files.file_list[puzzle_file], puzzle.name.c_str());
    sys().puzzle.height = 0;
    size_pass(sys(), sys().files.file_list[puzzle_file]);
    clue_pass(sys(), sys().files.file_list[puzzle_file]);

    puzzle.title = sys().puzzle.title;
    puzzle.width = sys().puzzle.width;
    puzzle.height = sys().puzzle.height;
    // Goes on past the height to the end of the array. An empty list inside the board is kept too,
    // so the index of a list still tells its row.
    for (int r = 1; r < cell_rows_capacity; ++r) {
        if (r <= sys().puzzle.height) {
            puzzle.rows.push_back(clue_list(sys().puzzle.row_clues[r]));
        } else {
            // Looks at every entry, slot 0 and those behind a 0 included, which clue_list() would
            // pass over.
            for (int16_t entry : sys().puzzle.row_clues[r])
                puzzle.clues_outside_board |= entry != 0;
        }
    }
    for (int c = 1; c < cell_columns_capacity; ++c) {
        if (c <= sys().puzzle.width) {
            puzzle.columns.push_back(clue_list(sys().puzzle.column_clues[c]));
        } else {
            for (int16_t entry : sys().puzzle.column_clues[c])
                puzzle.clues_outside_board |= entry != 0;
        }
    }
    return puzzle;
}

// Cells that the runs of a list need at the least: the runs and one gap between each two.
int span_of(const ClueList& list) {
    // The formula would give -1 for an empty list. For 3, 1, 2 it gives 6 + 3 - 1 = 8.
    if (list.empty()) return 0;
    return std::accumulate(list.begin(), list.end(), 0) + static_cast<int>(list.size()) - 1;
}

// Each clue is the length of a run, so the sum of all clues is the number of filled cells they
// describe.
int filled_cells(const std::vector<ClueList>& lists) {
    int total = 0;
    for (const ClueList& list : lists) total += std::accumulate(list.begin(), list.end(), 0);
    return total;
}

// The name must end in a four-character extension, as bundled_puzzles() ensures, because the
// length is cut without a check. "CAT12.RUR" leaves "CAT12", which passes; a lower-case letter or
// an underscore fails.
bool is_dos_name(const std::string& name) {
    const std::string stem = name.substr(0, name.size() - std::strlen(".RUR"));
    if (stem.empty() || stem.size() > base_name_limit) return false;
    // The character functions are undefined for negative values other than EOF, which a plain char
    // above 127 may become; hence unsigned char.
    return std::all_of(stem.begin(), stem.end(), [](unsigned char ch) {
        return std::isupper(ch) != 0 || std::isdigit(ch) != 0;
    });
}

// The tests that go through load(), and so through sys(), run on this fixture.
class BundledPuzzlesTest : public rupa_test::MachineTest {};

TEST_F(BundledPuzzlesTest, EveryPuzzleLoadsWithConsistentClues) {
    const auto paths = bundled_puzzles();
    // Without files the loop would check nothing and the test would pass.
    ASSERT_FALSE(paths.empty()) << "no puzzle files in " << puzzle_directory;
    for (const fs::path& path : paths) {
        const LoadedPuzzle p = load(path);
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(is_dos_name(p.name)) << "not an upper-case 8.3 name";

        EXPECT_GE(p.width, 1);
        EXPECT_LE(p.width, max_board_width);
        EXPECT_GE(p.height, 1);
        EXPECT_LE(p.height, max_board_height);

        // The whole first line comes back, with the line feed the reader keeps.
        EXPECT_FALSE(p.first_line.empty());
        EXPECT_LE(p.title.size(), title_limit);
        EXPECT_EQ(p.title, p.first_line + "\n");

        for (std::size_t r = 0; r < p.rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r + 1));
            // clue_list() ends at the first 0, so what this can catch is a negative entry.
            for (int clue : p.rows[r]) EXPECT_GT(clue, 0);
            // On a width of 5, the clues 3, 1 need 5 cells and fit, while 3, 2 need 6 and do not.
            EXPECT_LE(span_of(p.rows[r]), p.width);
        }
        for (std::size_t c = 0; c < p.columns.size(); ++c) {
            SCOPED_TRACE("column " + std::to_string(c + 1));
            for (int clue : p.columns[c]) EXPECT_GT(clue, 0);
            EXPECT_LE(span_of(p.columns[c]), p.height);
        }
        EXPECT_GT(filled_cells(p.rows), 0) << "a picture with no filled cell";
        // A filled cell belongs to one row and one column, so both sums count it once. Equal sums
        // are necessary for a picture to exist but do not prove that there is one.
        EXPECT_EQ(filled_cells(p.rows), filled_cells(p.columns))
            << "rows and columns disagree on the number of filled cells";
        EXPECT_FALSE(p.clues_outside_board);
    }
}

TEST_F(BundledPuzzlesTest, CollectionCoversTheSmallestAndLargestBoards) {
    const auto paths = bundled_puzzles();
    EXPECT_GE(paths.size(), least_puzzle_count);
    bool smallest = false;
    bool largest = false;
    for (const fs::path& path : paths) {
        const LoadedPuzzle p = load(path);
        // Both sides must match in the same puzzle; a full-width board and a full-height one do
        // not make a largest board together.
        smallest |= p.width == smallest_side && p.height == smallest_side;
        largest |= p.width == max_board_width && p.height == max_board_height;
    }
    EXPECT_TRUE(smallest) << "no " << smallest_side << " x " << smallest_side << " puzzle";
    EXPECT_TRUE(largest) << "no 27 x 30 puzzle";
}

TEST(BundledPuzzlesMaker, MakeGivesEveryFileAgainWithOneSolution) {
    std::vector<std::string> pictures;
    // The stems keep their own case, since they are used again below to open the picture files.
    for (const auto& entry : fs::directory_iterator(picture_directory))
        if (entry.path().extension() == ".txt") pictures.push_back(entry.path().stem().string());
    std::sort(pictures.begin(), pictures.end());
    // Keeps the order of pictures, because the loop below pairs the two by index. The order
    // matches the sorted bundled names as long as the stems share one case.
    std::vector<std::string> expected;
    // Taken by value: the upper-casing happens in place and must not reach the entry in pictures.
    for (std::string stem : pictures) {
        std::transform(stem.begin(), stem.end(), stem.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        expected.push_back(stem + ".RUR");
    }
    std::vector<std::string> bundled;
    for (const fs::path& path : bundled_puzzles()) bundled.push_back(path.filename().string());
    EXPECT_EQ(bundled, expected) << "every bundled file has a picture, and every picture a file";

    rupa_test::ScratchDirectory directory;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i]);
        const std::string picture = (picture_directory / (pictures[i] + ".txt")).string();
        rurtool::TextOutput out;
        rurtool::TextOutput err;
        // The output goes to a bare name and is read back through the scratch directory, so the
        // bundled file is never overwritten.
        const int status = rurtool::run({"make", picture, "-o", expected[i]}, out, err);
        EXPECT_EQ(status, rurtool::status_done) << out.text() << err.text();
        EXPECT_EQ(directory.read(expected[i]),
                  rupa_test::read_all((puzzle_directory / expected[i]).string()))
            << "the bundled file is not what rurtool make writes from its picture";
        // Checks the file just made. With the bytes equal, the result holds for the bundled file
        // as well.
        const rurtool::CheckReport report = rurtool::check_puzzle(expected[i]);
        EXPECT_EQ(report.outcome, rurtool::Outcome::one);
    }
}

// The English set: the same pictures, each made again by rurtool make with its English title
// (puzzles/en/titles.txt), byte for byte; its clues are the Japanese file's.
TEST(BundledPuzzlesMaker, TheEnglishSetIsTheSamePicturesUnderEnglishTitles) {
    const fs::path english = puzzle_directory / "en";
    // If the list cannot be opened, the loop does not run, made stays empty, and the last
    // comparison fails.
    std::ifstream titles(english / "titles.txt");
    std::vector<std::string> made;
    rupa_test::ScratchDirectory directory;
    for (std::string line; std::getline(titles, line);) {
        // Splits at the first space only, so the title may have spaces: "cat A Black Cat" gives
        // the stem "cat" and the title "A Black Cat".
        const std::size_t space = line.find(' ');
        // Has to stop the test: npos + 1 wraps to 0, and the whole line would be taken as the
        // title. A blank line fails here too.
        ASSERT_NE(space, std::string::npos) << line;
        std::string stem = line.substr(0, space);
        const std::string title = line.substr(space + 1);
        std::string name = stem;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        name += ".RUR";
        SCOPED_TRACE(name);
        rurtool::TextOutput out;
        rurtool::TextOutput err;
        const std::string picture = (picture_directory / (stem + ".txt")).string();
        // Stops the test on failure, since there would be no proper output to compare.
        ASSERT_EQ(rurtool::run({"make", picture, "--title", title, "-o", name}, out, err),
                  rurtool::status_done)
            << err.text();
        const std::string bytes = rupa_test::read_all((english / name).string());
        EXPECT_EQ(directory.read(name), bytes);
        const std::string japanese = rupa_test::read_all((puzzle_directory / name).string());
        // The cut is at the line feed, so the carriage return before it stays in the text and is
        // expected after the title.
        EXPECT_EQ(bytes.substr(0, bytes.find('\n')), title + "\r");
        // From the first line feed on, the two files must be the same; only the title line may
        // differ.
        EXPECT_EQ(bytes.substr(bytes.find('\n')), japanese.substr(japanese.find('\n')));
        made.push_back(name);
    }
    std::vector<std::string> bundled;
    for (const fs::path& path : bundled_puzzles()) bundled.push_back(path.filename().string());
    // The names come in the order of the title list, while bundled is sorted. A stem listed twice
    // stays twice and fails the comparison.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, bundled) << "every bundled puzzle has an English one";
}

}  // namespace
