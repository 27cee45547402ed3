// The board on the graphics screen and the fixed texts of the play screen.
#pragma once

#include <cstdint>

// The cell that cell_redraw draws, in screen positions; the caller sets both first.
extern int16_t redraw_column;
extern int16_t redraw_row;

void draw_cell_outline(int16_t x, int16_t y);
void cell_redraw();
void board_redraw();
void cursor_block();
void play_area_clear();
void screen_wipe();
void fixed_screen_texts();
void title_line();

void board_drawing_reset();
