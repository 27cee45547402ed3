// The clue panel: clues and current runs of the cursor's column and row, and the cursor
// coordinates.
#pragma once

#include <cstdint>

// Writes the clues of the cursor's column and row and the runs the board has there, from
// sys().puzzle, in the figure colour.
void clue_panel_refresh();
// Writes the cursor's board column and row in the coordinate colour.
void cursor_coordinates_display();
