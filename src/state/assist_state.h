// The player's comforts, when asked for: the board's history for undo and redo, and what the
// play screen's notes show now.
#pragma once

#include <cstdint>

#include "state/puzzle_state.h"

// Changes that can be undone; the oldest is dropped to make room for a new one.
constexpr int16_t board_history_capacity = 256;
// A key changes one cell, or the cells of one row or column when it shifts them.
constexpr int16_t cells_per_change =
    max_board_height > max_board_width ? max_board_height : max_board_width;

// One change as the cells' states before and after it, so that undo puts back what was there
// (a shift drops an edge cell: no key undoes that). Left unset until a change is written into
// it: the history is read only below its count, and a System made for reading files (rurtool's,
// the tests') need not clear 60 KB it never uses.
struct BoardChangeRecord {
    int16_t count;
    int16_t column[cells_per_change];  // board cells, from 1
    int16_t row[cells_per_change];
    int16_t before[cells_per_change];
    int16_t after[cells_per_change];
};

struct AssistState {
    // The board as the history last saw it, to find what a key changed.
    int16_t seen[cell_columns_capacity][cell_rows_capacity] = {};
    // A ring of changes: `first` is the oldest kept, `count` how many are kept, `done` how
    // many of them are on the board (the rest are redone by R).
    BoardChangeRecord history[board_history_capacity];
    int16_t first = 0;
    int16_t count = 0;
    int16_t done = 0;
    // The solved note is on the screen.
    bool solved_shown = false;
    // A hint's or the errors' message is on the screen, until the next key.
    bool message_shown = false;
};
