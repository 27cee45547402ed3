// The help screen over the clue panel.
#pragma once

// Shows the help texts over the clue panel until a key is pressed (the clock ticking), then
// puts the clue headings back; the caller redraws the panel.
void help_screen();
