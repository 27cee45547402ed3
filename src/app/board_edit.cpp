/*
 * Applies one key to the puzzle's cells and cursor and reports what has to be redrawn. The cursor
 * is kept in screen positions between the board's origin and last_column or last_row, while the
 * cells are indexed from 1; board_column and board_row convert between them. The caller must have
 * set the cursor and the last positions for the current puzzle, since the shifts and marks index
 * the cells without a check of their own.
 */
#include "app/board_edit.h"

#include "pc98/keyboard.h"
#include "state/puzzle_state.h"

namespace {

// The cell at the origin is column 1: a cursor two cells to its right gives 3.
int16_t board_column(const PuzzleState& puzzle) {
    return static_cast<int16_t>(puzzle.cursor_column - board_origin_column + 1);
}
int16_t board_row(const PuzzleState& puzzle) {
    return static_cast<int16_t>(puzzle.cursor_row - board_origin_row + 1);
}

void mark_cursor_cell(PuzzleState& puzzle, int16_t state) {
    puzzle.cells[board_column(puzzle)][board_row(puzzle)] = state;
}

// Opens a gap at the cursor and drops the row's last cell. It works from the right end so that
// each cell is copied before it is overwritten. With width 5 and the cursor on column 2, a b c d e
// becomes a, empty, b c d.
void row_shift_right(PuzzleState& puzzle) {
    const int16_t c = board_column(puzzle), r = board_row(puzzle);
    for (int16_t i = puzzle.width; i >= c + 1; --i) puzzle.cells[i][r] = puzzle.cells[i - 1][r];
    puzzle.cells[c][r] = cell_empty;
}

// Closes the gap from the left, reading each cell before it is overwritten; the last cell becomes
// empty. With width 5 and the cursor on column 2, a b c d e becomes a c d e, empty. On the last
// column the loop does not run and that cell is simply cleared.
void row_shift_left(PuzzleState& puzzle) {
    const int16_t c = board_column(puzzle), r = board_row(puzzle);
    for (int16_t i = c; i <= puzzle.width - 1; ++i) puzzle.cells[i][r] = puzzle.cells[i + 1][r];
    puzzle.cells[puzzle.width][r] = cell_empty;
}

// The same as row_shift_right along the column: from the bottom up, losing the lowest cell.
void column_shift_down(PuzzleState& puzzle) {
    const int16_t c = board_column(puzzle), r = board_row(puzzle);
    for (int16_t i = puzzle.height; i >= r + 1; --i) puzzle.cells[c][i] = puzzle.cells[c][i - 1];
    puzzle.cells[c][r] = cell_empty;
}

void column_shift_up(PuzzleState& puzzle) {
    const int16_t c = board_column(puzzle), r = board_row(puzzle);
    for (int16_t i = r; i <= puzzle.height - 1; ++i) puzzle.cells[c][i] = puzzle.cells[c][i + 1];
    puzzle.cells[c][puzzle.height] = cell_empty;
}

}  // namespace

BoardChange board_edit(PuzzleState& puzzle, uint16_t key) {
    switch (key) {
        case key_right:
            // The move is tested before it is stored, so the cursor never holds a position beyond
            // the edge; from last_column it goes to the origin.
            puzzle.cursor_column = puzzle.cursor_column + 1 > puzzle.last_column
                                       ? board_origin_column
                                       : static_cast<int16_t>(puzzle.cursor_column + 1);
            return BoardChange::cursor;
        case key_up:
            puzzle.cursor_row = puzzle.cursor_row - 1 < board_origin_row
                                    ? puzzle.last_row
                                    : static_cast<int16_t>(puzzle.cursor_row - 1);
            return BoardChange::cursor;
        case key_left:
            puzzle.cursor_column = puzzle.cursor_column - 1 < board_origin_column
                                       ? puzzle.last_column
                                       : static_cast<int16_t>(puzzle.cursor_column - 1);
            return BoardChange::cursor;
        case key_down:
            puzzle.cursor_row = puzzle.cursor_row + 1 > puzzle.last_row
                                    ? board_origin_row
                                    : static_cast<int16_t>(puzzle.cursor_row + 1);
            return BoardChange::cursor;
        case ' ':
        case 'Z':
        case 'z':
            // Marking leaves the cursor in place and reports cursor, because no cell but the one
            // under it needs redrawing.
            mark_cursor_cell(puzzle, cell_filled);
            return BoardChange::cursor;
        case 'X':
        case 'x':
            mark_cursor_cell(puzzle, cell_crossed);
            return BoardChange::cursor;
        case 'C':
        case 'c':
            mark_cursor_cell(puzzle, cell_empty);
            return BoardChange::cursor;
        case key_ins:
            row_shift_right(puzzle);
            return BoardChange::row;
        case key_del:
            row_shift_left(puzzle);
            return BoardChange::row;
        // ROLL UP moves the cells below the cursor down, as INS moves a row to the right; ROLL
        // DOWN pulls them up, as DEL does to the left.
        case key_roll_up:
            column_shift_down(puzzle);
            return BoardChange::column;
        case key_roll_down:
            column_shift_up(puzzle);
            return BoardChange::column;
        default:
            return BoardChange::none;
    }
}
