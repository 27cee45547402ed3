// Saved games: one decimal value a line after the title line.
#pragma once

#include <cstdint>

void saved_game_write();
void saved_game_read(int16_t file_number);
// The message and the save name, a key, and back to the caller with both blanked again.
void write_failure_sequence();
