// The board on the graphics screen and the fixed texts of the play screen.
#pragma once

#include <cstdint>

// Draws the outline of the cell at this screen position in the outline colour.
void draw_cell_outline(int16_t x, int16_t y);
// Draws the interior of the cell at this screen position from sys().puzzle.cells; a position
// off the cell array draws nothing.
void cell_redraw(int16_t column, int16_t row);
// Draws every cell of the board, outline and interior, from sys().puzzle.
void board_redraw();
// Draws the cursor block over the interior of the cell at sys().puzzle's cursor.
void cursor_block();
// Paints the interior of the cell at this screen position in a colour of its own, to point it
// out for a moment (the comforts' errors); cell_redraw puts it back.
void cell_point_out(int16_t column, int16_t row);
// Wipes the play area of the graphics screen to the empty colour.
void play_area_clear();
// Writes the play screen's fixed texts (title, clue headings, rules) in sys().colours.
void fixed_screen_texts();
// Writes the puzzle's title (sys().puzzle.title) in the list colour.
void title_line();
