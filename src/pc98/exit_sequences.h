// The screen wipe and the common exit sequence. They sit in the lowest layer that reaches the
// console, the graphics and the keys, so that the file selection screen and the play loop both
// end the program here, without calling up into the entry.
#pragma once

// The play screen's text rows blanked and the play area filled.
void screen_wipe();
// The wipe, the text cursor shown, the key definitions written back, exit status 1.
[[noreturn]] void common_exit_sequence();
