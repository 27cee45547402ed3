// Saved games: one decimal value a line after the title line.
#pragma once

#include <cstdint>

struct System;

// The board, its clues and the title into the save name (sys().files.save_name), committed only
// when every write succeeded; a failure shows the failure sequence. True when it was written.
bool saved_game_write();
// The saved game of this DOS name into system.puzzle; cells and clues only for a size the
// arrays hold. A file that cannot be opened leaves the state as it is.
void saved_game_read(System& system, const char* name);
// The message and the save name, a key, and back to the caller with both blanked again.
void write_failure_sequence();
