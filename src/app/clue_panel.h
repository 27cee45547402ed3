// The clue panel: clues and current runs of the cursor's column and row, and the cursor
// coordinates.
#pragma once

#include <cstdint>

void clue_panel_refresh();
void cursor_coordinates_display();
