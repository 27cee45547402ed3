// What the play keys do to the board: the cells and the cursor, apart from any drawing.
#pragma once

#include <cstdint>

struct PuzzleState;

// The part of the board a key changed, so that the caller redraws just that.
enum class BoardChange {
    none,    // not a key of the board: nothing changed
    cursor,  // the cursor moved, or the cell under it was marked
    row,     // the cursor's row shifted (INS, DEL)
    column,  // the cursor's column shifted (ROLL UP, ROLL DOWN)
};

// Applies a play key (a code as read_key gives it) to puzzle: the four cursor keys move the
// cursor, wrapping at the board's edges (last_column, last_row); Z, the space bar, X and C mark
// the cell under it; INS and DEL shift its row, ROLL UP and ROLL DOWN its column. Other keys
// change nothing. Touches puzzle only.
BoardChange board_edit(PuzzleState& puzzle, uint16_t key);
