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

// The file selection screen: name position i (1 to 16 on a page) stands on text row
// list_row_offset + i, the name right-aligned in 12 columns from list_name_column, the
// highlight bar across the list_bar_width columns from list_bar_column.
constexpr int list_row_offset = 4;
constexpr int list_name_column = 22;
constexpr int list_bar_column = 15, list_bar_width = 28;
