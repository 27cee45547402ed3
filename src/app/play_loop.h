// The play loop: one key poll per pass, its command, and the refresh.
#pragma once

enum class GameStart { at_entry, after_play };
// The play screen's fixed texts, a game chosen on the file selection screen, its board and
// panel drawn and the cursor on cell (1, 1): how play starts, at entry and after F.
void game_start(GameStart when);
// One pass of the loop (the loop is these passes, for ever).
void play_loop_pass();
[[noreturn]] void play_loop();
