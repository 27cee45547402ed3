// The board's keys on the cells and the cursor alone, no machine: a board before, a key, the
// board after. '#' filled, 'x' crossed, '.' empty; the cursor in board columns and rows from 1.
#include "app/board_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc98/keyboard.h"
#include "state/puzzle_state.h"

namespace {

// A position in the coordinates of the test pictures, with column 1, row 1 at the top left.
// PuzzleState counts from board_origin_column and board_origin_row instead, so a Cursor is
// converted on the way in and on the way out.
struct Cursor {
    int column;
    int row;
    // Lets EXPECT_EQ compare column and row in one check.
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Builds the state that a key acts on. The rows must not be empty and must all be as long as the
// first, since the width comes from rows.front() and each row is read up to that width. A mark
// other than '#' or 'x' gives an empty cell.
PuzzleState board(const std::vector<std::string>& rows, Cursor cursor) {
    PuzzleState puzzle;
    puzzle.height = static_cast<int16_t>(rows.size());
    puzzle.width = static_cast<int16_t>(rows.front().size());
    for (int r = 1; r <= puzzle.height; ++r)
        for (int c = 1; c <= puzzle.width; ++c) {
            // The strings count from 0 and go row first, the cells count from 1 and go column
            // first: rows[0][2] is the mark for cells[3][1].
            const char mark = rows[r - 1][c - 1];
            puzzle.cells[c][r] = mark == '#'   ? cell_filled
                                 : mark == 'x' ? cell_crossed
                                               : cell_empty;
        }
    // The last column and row are inclusive and use the cursor's coordinates: a width of 3 gives
    // board_origin_column + 2.
    puzzle.last_column = static_cast<int16_t>(board_origin_column + puzzle.width - 1);
    puzzle.last_row = static_cast<int16_t>(board_origin_row + puzzle.height - 1);
    // Board column 1 is board_origin_column itself, hence the - 1. The test below undoes this step
    // with + 1.
    puzzle.cursor_column = static_cast<int16_t>(board_origin_column + cursor.column - 1);
    puzzle.cursor_row = static_cast<int16_t>(board_origin_row + cursor.row - 1);
    return puzzle;
}

// The reverse of board(), for comparing cells as text. A failed comparison then prints both
// boards.
std::vector<std::string> picture(const PuzzleState& puzzle) {
    std::vector<std::string> rows;
    for (int r = 1; r <= puzzle.height; ++r) {
        std::string row;
        for (int c = 1; c <= puzzle.width; ++c) {
            const int16_t cell = puzzle.cells[c][r];
            // A value that is none of the three cell states becomes '?', which no expected board
            // contains, so a stray value fails the comparison.
            row += cell == cell_filled    ? '#'
                   : cell == cell_crossed ? 'x'
                   : cell == cell_empty   ? '.'
                                          : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Nothing outside the board: row and column 0 and the ones past it stay empty.
bool outside_untouched(const PuzzleState& puzzle) {
    // Covers the full arrays, since picture() reads no cell beyond the board and would miss a
    // shift that runs too far. board() writes inside cells only, so this relies on a new
    // PuzzleState having empty cells elsewhere.
    for (int c = 0; c < cell_columns_capacity; ++c)
        for (int r = 0; r < cell_rows_capacity; ++r) {
            const bool inside = c >= 1 && c <= puzzle.width && r >= 1 && r <= puzzle.height;
            if (!inside && puzzle.cells[c][r] != cell_empty) return false;
        }
    return true;
}

// Runs each row of the table on a board of its own, so the cases do not depend on their order.
TEST(BoardEdit, EachKeyOnTheCellsAndTheCursor) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        Cursor cursor;
        // Characters and key_ codes share this one type, and a modifier is added as a bit of the
        // same value.
        uint16_t key;
        std::vector<std::string> after;
        Cursor cursor_after;
        // What board_edit must return: cursor for a move or a change of one cell, row for INS and
        // DEL, column for the two ROLL keys, none for a key that leaves the board as it was.
        BoardChange change;
    };
    // Holds all three marks. The cases that move only the cursor, or do nothing, use it as both
    // before and after, so they also check that no cell changes.
    const std::vector<std::string> diagonal = {"#..", ".x.", "..#"};
    // INS on "#x#." at column 2 moves 'x' to column 3 and '#' to column 4, drops the old column 4
    // and empties column 2: "#.x#". DEL on "#x.#" at column 2 moves columns 3 and 4 one to the
    // left and empties column 4: "#.#.". The ROLL keys do the same along a column. The other rows
    // or columns in these boards must stay as they are.
    const Case cases[] = {
        {"right", diagonal, {1, 1}, key_right, diagonal, {2, 1}, BoardChange::cursor},
        {"right wraps to the first column",
         diagonal,
         {3, 2},
         key_right,
         diagonal,
         {1, 2},
         BoardChange::cursor},
        {"left wraps to the last column",
         diagonal,
         {1, 2},
         key_left,
         diagonal,
         {3, 2},
         BoardChange::cursor},
        {"left", diagonal, {3, 3}, key_left, diagonal, {2, 3}, BoardChange::cursor},
        {"up wraps to the last row",
         diagonal,
         {2, 1},
         key_up,
         diagonal,
         {2, 3},
         BoardChange::cursor},
        {"up", diagonal, {2, 3}, key_up, diagonal, {2, 2}, BoardChange::cursor},
        {"down wraps to the first row",
         diagonal,
         {2, 3},
         key_down,
         diagonal,
         {2, 1},
         BoardChange::cursor},
        {"down", diagonal, {1, 1}, key_down, diagonal, {1, 2}, BoardChange::cursor},
        {"z fills", diagonal, {2, 1}, 'z', {"##.", ".x.", "..#"}, {2, 1}, BoardChange::cursor},
        {"Z fills", diagonal, {2, 2}, 'Z', {"#..", ".#.", "..#"}, {2, 2}, BoardChange::cursor},
        {"the space bar fills",
         diagonal,
         {3, 1},
         ' ',
         {"#.#", ".x.", "..#"},
         {3, 1},
         BoardChange::cursor},
        {"x crosses", diagonal, {1, 1}, 'x', {"x..", ".x.", "..#"}, {1, 1}, BoardChange::cursor},
        {"X crosses", diagonal, {1, 3}, 'X', {"#..", ".x.", "x.#"}, {1, 3}, BoardChange::cursor},
        {"c clears", diagonal, {2, 2}, 'c', {"#..", "...", "..#"}, {2, 2}, BoardChange::cursor},
        {"C clears", diagonal, {3, 3}, 'C', {"#..", ".x.", "..."}, {3, 3}, BoardChange::cursor},
        // The shifts move the cells from the cursor on, the last one falling off the board.
        {"INS shifts the row right from the cursor",
         {"#x#.", "...."},
         {2, 1},
         key_ins,
         {"#.x#", "...."},
         {2, 1},
         BoardChange::row},
        {"INS at the first column",
         {"#x.#", "...."},
         {1, 1},
         key_ins,
         {".#x.", "...."},
         {1, 1},
         BoardChange::row},
        {"DEL shifts the row left onto the cursor",
         {"#x.#", "...."},
         {2, 1},
         key_del,
         {"#.#.", "...."},
         {2, 1},
         BoardChange::row},
        {"DEL at the first column",
         {"#x.#", "#..."},
         {1, 2},
         key_del,
         {"#x.#", "...."},
         {1, 2},
         BoardChange::row},
        {"ROLL UP shifts the column down from the cursor",
         {"#.", "x.", "#.", ".."},
         {1, 2},
         key_roll_up,
         {"#.", "..", "x.", "#."},
         {1, 2},
         BoardChange::column},
        {"ROLL UP at the first row",
         {".#", "..", ".x", ".#"},
         {2, 1},
         key_roll_up,
         {"..", ".#", "..", ".x"},
         {2, 1},
         BoardChange::column},
        {"ROLL DOWN shifts the column up onto the cursor",
         {"#.", "x.", "..", "#."},
         {1, 2},
         key_roll_down,
         {"#.", "..", "#.", ".."},
         {1, 2},
         BoardChange::column},
        {"ROLL DOWN at the first row keeps the last cell",
         {".x", ".#", "..", ".#"},
         {2, 1},
         key_roll_down,
         {".#", "..", ".#", ".."},
         {2, 1},
         BoardChange::column},
        {"ROLL DOWN on the last row empties it",
         {"#.", "#."},
         {1, 2},
         key_roll_down,
         {"#.", ".."},
         {1, 2},
         BoardChange::column},
        {"a key of no board command", diagonal, {2, 2}, 'q', diagonal, {2, 2}, BoardChange::none},
        {"HELP is no edit", diagonal, {2, 2}, key_help, diagonal, {2, 2}, BoardChange::none},
        {"a cursor key with SHIFT is another code",
         diagonal,
         {2, 2},
         key_right | key_modifier_shift,
         diagonal,
         {2, 2},
         BoardChange::none},
    };
    for (const Case& c : cases) {
        // The checks below do not stop the loop, so a failure needs the case name to be found in
        // the table.
        SCOPED_TRACE(c.name);
        PuzzleState puzzle = board(c.before, c.cursor);
        // The key changes the puzzle in place, so this call has to come before the checks on cells
        // and cursor.
        EXPECT_EQ(board_edit(puzzle, c.key), c.change);
        EXPECT_EQ(picture(puzzle), c.after);
        // Back to board coordinates: a cursor on board_origin_column gives column 1.
        const Cursor cursor{puzzle.cursor_column - board_origin_column + 1,
                            puzzle.cursor_row - board_origin_row + 1};
        EXPECT_EQ(cursor, c.cursor_after);
        EXPECT_TRUE(outside_untouched(puzzle));
    }
}

}  // namespace
