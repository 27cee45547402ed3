// The board on the graphics screen and the fixed texts of the play screen.
#pragma once

#include <cstdint>

void draw_cell_outline(int16_t x, int16_t y);
// Draws the cell at the screen position sys().play.redraw_column, redraw_row; the caller sets
// both first.
void cell_redraw();
void board_redraw();
void cursor_block();
void play_area_clear();
void fixed_screen_texts();
void title_line();
