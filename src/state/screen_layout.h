// Where the play screen puts the board and its texts, shared by the drawing of every layer
// and by the hosts' pictures.
#pragma once

#include <cstdint>

// Screen position (in 8 x 8 cells) of board cell (1, 1).
constexpr int16_t board_origin_column = 16;
constexpr int16_t board_origin_row = 11;
// A screen position in pixels: column x starts at pixel 8x, row y at pixel row 8y + 2.
constexpr int16_t cell_size = 8;
constexpr int16_t cell_top_margin = 2;

// The graphics box behind the board, which the file list's texts lie over.
constexpr int16_t play_area_x1 = 120, play_area_y1 = 83, play_area_x2 = 350, play_area_y2 = 336;
// The text rows the play screen writes, from column 14 on.
constexpr int first_play_text_row = 1, last_play_text_row = 20, play_text_column = 14;
