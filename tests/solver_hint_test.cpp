// The player's hints: what each kind of board gives, with its reason, and every bundled puzzle
// followed hint by hint to its picture, no hint ever pointing at a wrong cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "rurtool/puzzle_load.h"
#include "solver/hint.h"
#include "solver/solver.h"

namespace {

namespace fs = std::filesystem;
using solver::Hint;
using solver::HintKind;
using solver::LineKind;
using solver::LineReason;

// Marks from rows of '#' (filled), 'x' (crossed) and '.' (not marked).
solver::Marks marks_of(const std::vector<std::string>& rows) {
    // The width comes from the first row alone, so all rows must be equally long; the cells are
    // stored row after row.
    solver::Marks marks;
    marks.height = static_cast<int>(rows.size());
    marks.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const std::string& row : rows)
        for (char c : row)
            marks.cells.push_back(c == '#' ? int8_t{1} : c == 'x' ? int8_t{0} : int8_t{-1});
    return marks;
}

// Each board is small enough to follow by hand. A run of 4 in 5 cells starts at cell 0 or 1,
// covering 0 to 3 or 1 to 4, so cells 1 to 3 are filled either way. The case without a picture has
// rows that add up to 4 filled cells and columns that add up to 2.
TEST(SolverHint, EachKindOfBoardGivesItsStepAndItsReason) {
    const struct {
        const char* name;
        solver::Clues clues;
        std::vector<std::string> marks;
        HintKind kind;
        // line and probe: where, and what
        LineKind line = LineKind::row;
        // The defaults let a case stop after the last field that matters for its kind. Both first
        // and last are inclusive.
        int line_index = 0, first = 0, last = 0;
        bool filled = false;
        LineReason reason = LineReason::every_way;
        int run_length = 0;
        // For a line hint this is the first cell of its range, for wrong marks the cell that is
        // wrong: in "....#" it is column 4, as the only picture is "####.".
        int row = 0, column = 0;
    } cases[] = {
        {"a run longer than half its line covers its middle",
         {{{4}}, {{1}, {1}, {1}, {1}, {}}},
         {"....."},
         HintKind::line,
         LineKind::row,
         0,
         1,
         3,
         true,
         LineReason::covered,
         4,
         0,
         1},
        {"a line without runs: no run reaches its cells",
         {{{}, {2}}, {{1}, {1}}},
         {"..", ".."},
         HintKind::line,
         LineKind::row,
         0,
         0,
         1,
         false,
         LineReason::unreached,
         0,
         0,
         0},
        {"what is marked counts: the run's place is known from its mark",
         {{{2}, {2}}, {{2}, {2}, {}}},
         {"#..", "..."},
         HintKind::line,
         LineKind::row,
         0,
         1,
         1,
         true,
         LineReason::covered,
         2,
         0,
         1},
        {"after the marks every cell known, and so solved",
         {{{1}}, {{1}}},
         {"#"},
         HintKind::solved},
        {"two pictures, nothing follows",
         {{{1}, {1}}, {{1}, {1}}},
         {"..", ".."},
         HintKind::several},
        {"no picture fits", {{{2}, {2}}, {{1}, {1}}}, {"..", ".."}, HintKind::no_picture},
        {"a mark the one picture has not is found first",
         {{{4}}, {{1}, {1}, {1}, {1}, {}}},
         {"....#"},
         HintKind::wrong_marks,
         LineKind::row,
         0,
         0,
         0,
         false,
         LineReason::every_way,
         0,
         0,
         4},
        {"with several pictures, marks that break a line say so",
         {{{1}, {1}}, {{1}, {1}}},
         {"##", ".."},
         HintKind::contradiction,
         LineKind::row,
         0},
    };
    for (const auto& c : cases) {
        const Hint hint = solver::next_hint(c.clues, marks_of(c.marks));
        EXPECT_EQ(hint.kind, c.kind) << c.name;
        // The fields beyond the kind are compared only where the case states them; for other kinds
        // they hold the defaults above, which say nothing about the hint.
        if (c.kind == HintKind::line) {
            EXPECT_EQ(hint.line, c.line) << c.name;
            EXPECT_EQ(hint.line_index, c.line_index) << c.name;
            EXPECT_EQ(hint.first, c.first) << c.name;
            EXPECT_EQ(hint.last, c.last) << c.name;
            EXPECT_EQ(hint.filled, c.filled) << c.name;
            EXPECT_EQ(hint.reason, c.reason) << c.name;
            // A run length belongs to the covered reason alone; a cell that no run reaches has no
            // run to name.
            if (c.reason == LineReason::covered) {
                EXPECT_EQ(hint.run_length, c.run_length) << c.name;
            }
        }
        if (c.kind == HintKind::line || c.kind == HintKind::wrong_marks) {
            EXPECT_EQ(hint.row, c.row) << c.name;
            EXPECT_EQ(hint.column, c.column) << c.name;
        }
        // A contradiction names the line that cannot be completed and no cell: two filled cells in
        // row 0 already break its clue of 1.
        if (c.kind == HintKind::contradiction) {
            EXPECT_EQ(hint.line, c.line) << c.name;
            EXPECT_EQ(hint.line_index, c.line_index) << c.name;
        }
    }
}

// Every bundled puzzle from an empty board: each hint marks what the picture has, and the
// hints end at the picture. Between them they need line logic and probing both.
TEST(SolverHint, EveryBundledPuzzleFollowedToTheEnd) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(RUPA_SOURCE_DIR) / "puzzles"))
        if (entry.path().extension() == ".RUR") files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting makes the puzzles run in the same order
    // everywhere.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    std::set<HintKind> kinds;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const solver::Clues clues = rurtool::load_puzzle(file.string()).shown_clues();
        // A limit of 2 is what shows uniqueness: a second solution would turn the verdict away
        // from one, and then there would be no single picture to hold the hints against.
        const solver::SolveResult result = solver::solve(clues, 2);
        ASSERT_EQ(result.verdict, solver::Verdict::one);
        const solver::Picture& picture = result.solutions.front();
        solver::Marks marks = marks_of(
            std::vector<std::string>(static_cast<std::size_t>(clues.height()),
                                     std::string(static_cast<std::size_t>(clues.width()), '.')));
        int steps = 0;
        for (;; ++steps) {
            // Every hint must mark at least one open cell, so the number of cells bounds the loop.
            // The bound covers the last call too, the one that answers solved.
            ASSERT_LT(steps, clues.width() * clues.height()) << "hints that never end";
            // The board moves on only through the marks written at the end of this loop, so each
            // call sees what all earlier hints gave.
            const Hint hint = solver::next_hint(clues, marks);
            kinds.insert(hint.kind);
            if (hint.kind == HintKind::solved) break;
            // The puzzle has one picture and the marks so far agree with it, so kinds such as
            // several, no_picture, wrong_marks or contradiction would be false here.
            ASSERT_TRUE(hint.kind == HintKind::line || hint.kind == HintKind::probe ||
                        hint.kind == HintKind::picture)
                << "kind " << static_cast<int>(hint.kind) << " at step " << steps;
            // A line hint spans cells along its line, the other kinds give one. Line index 2 with
            // cells 3 to 4 becomes (2, 3) and (2, 4) for a row, but (3, 2) and (4, 2) for a
            // column.
            std::vector<std::pair<int, int>> cells;
            if (hint.kind == HintKind::line)
                for (int i = hint.first; i <= hint.last; ++i)
                    cells.emplace_back(hint.line == LineKind::row ? hint.line_index : i,
                                       hint.line == LineKind::row ? i : hint.line_index);
            else
                cells.emplace_back(hint.row, hint.column);
            // A hint's own row and column must be the first cell of its range, whichever way the
            // line runs.
            EXPECT_EQ(hint.row, cells.front().first);
            EXPECT_EQ(hint.column, cells.front().second);
            for (const auto& [row, column] : cells) {
                // These two checks stop the test before the mark is written: a marked cell would
                // mean no progress, and a wrong one would spoil every hint after it.
                ASSERT_EQ(marks.at(row, column), -1) << "a hint at a marked cell";
                ASSERT_EQ(hint.filled, picture.filled(row, column))
                    << "a hint at a wrong cell: " << row << "," << column;
                marks.cells[static_cast<std::size_t>(row * marks.width + column)] =
                    hint.filled ? int8_t{1} : int8_t{0};
            }
        }
        EXPECT_GT(steps, 0);
    }
    // The kinds are gathered over all puzzles, so no single puzzle has to need both.
    EXPECT_TRUE(kinds.count(HintKind::line));
    EXPECT_TRUE(kinds.count(HintKind::probe)) << "no bundled puzzle needed probing";
}

TEST(SolverHint, WrongMarksOnlyWhereTheCluesHaveOnePicture) {
    const solver::Clues one{{{4}}, {{1}, {1}, {1}, {1}, {}}};
    // The one picture is "####.". Cell 0 is crossed but filled there, and cell 4 is marked but
    // empty; cell 1 is right, and the unmarked cells 2 and 3 are not reported. With a single row
    // the index is simply the column.
    const solver::WrongMarks wrong = solver::wrong_marks(one, marks_of({"x#..#"}));
    EXPECT_TRUE(wrong.one_picture);
    EXPECT_EQ(wrong.cells, (std::vector<int>{0, 4}));
    const solver::Clues two{{{1}, {1}}, {{1}, {1}}};
    // These clues fit both diagonals. The mark agrees with one of them, and with more than one
    // picture no mark can be called wrong, so both flags stay false and the list is empty.
    const solver::WrongMarks none = solver::wrong_marks(two, marks_of({"#.", ".."}));
    EXPECT_FALSE(none.one_picture);
    EXPECT_FALSE(none.no_picture);
    EXPECT_TRUE(solver::wrong_marks({{{2}, {2}}, {{1}, {1}}}, marks_of({"..", ".."})).no_picture);
    EXPECT_TRUE(none.cells.empty());
    // Marks of another size than the clues: nothing is said of them.
    EXPECT_FALSE(solver::wrong_marks(one, marks_of({"#"})).one_picture);
    // A size that does not match gives the same kind as clues without a picture, so the kind alone
    // does not tell the two apart.
    EXPECT_EQ(solver::next_hint(one, marks_of({"#"})).kind, HintKind::no_picture);
}

}  // namespace
