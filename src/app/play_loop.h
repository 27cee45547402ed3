// The play loop: one key poll per pass, its command, and the refresh.
#pragma once

#include <cstdint>

extern int16_t previous_cursor_column;
extern int16_t previous_cursor_row;

// One pass of the loop (the loop is these passes, for ever).
void play_loop_pass();
[[noreturn]] void play_loop();

void play_loop_reset();
