// The one puzzle loaded: board cells, clues, size, title and the board cursor. Arrays are
// indexed from 1; index 0 exists and stays unused.
#pragma once

#include <cstdint>

#include "state/screen_layout.h"

constexpr int16_t cell_columns_capacity = 28;  // columns 0..27
constexpr int16_t cell_rows_capacity = 32;     // rows 0..31
constexpr int16_t row_clue_entries = 17;       // entries 0..16
constexpr int16_t column_clue_entries = 15;    // entries 0..14
constexpr int16_t max_board_width = 27;
constexpr int16_t max_board_height = 30;
constexpr int16_t title_capacity = 128;

constexpr int16_t cell_empty = 0;
constexpr int16_t cell_filled = 1;
constexpr int16_t cell_crossed = 2;

struct PuzzleState {
    int16_t cells[cell_columns_capacity][cell_rows_capacity] = {};
    int16_t row_clues[cell_rows_capacity][row_clue_entries] = {};
    int16_t column_clues[cell_columns_capacity][column_clue_entries] = {};
    int16_t width = 0;
    int16_t height = 0;
    char title[title_capacity] = {};
    int16_t cursor_column = 0;
    int16_t cursor_row = 0;
    int16_t last_column = 0;
    int16_t last_row = 0;
};
