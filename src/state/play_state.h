// What the play loop and the board drawing keep between calls.
#pragma once

#include <cstdint>

struct PlayState {
    // Where the cursor block was drawn last, to be redrawn as its cell when it moves.
    int16_t previous_cursor_column = 0;
    int16_t previous_cursor_row = 0;
    // The number n of the command line (it has no further effect).
    int16_t program_n = 0;
};
