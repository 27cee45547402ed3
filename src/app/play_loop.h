// The play loop: one key poll per pass, its command, and the refresh.
#pragma once

// When a game starts: the first one at entry, or another after F.
enum class GameStart { at_entry, after_play };
// The play screen's fixed texts, a game chosen on the file selection screen, its board and
// panel drawn and the cursor on cell (1, 1): how play starts, at entry and after F.
void game_start(GameStart when);
// One pass of the loop: the clock's tick, a key read without waiting and its command, the
// board edit with the drawing of what changed (the loop is these passes, for ever).
void play_loop_pass();
// Runs the passes until a command ends the program.
[[noreturn]] void play_loop();
