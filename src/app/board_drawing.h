// The board on the graphics screen and the fixed texts of the play screen.
#pragma once

#include <cstdint>

void draw_cell_outline(int16_t x, int16_t y);
// Draws the interior of the cell at this screen position from sys().puzzle.cells; a position
// off the cell array draws nothing.
void cell_redraw(int16_t column, int16_t row);
void board_redraw();
void cursor_block();
void play_area_clear();
void fixed_screen_texts();
void title_line();
