/*
 * Holds one puzzle's cells, clues, size, title and cursor limits at file scope, and puts them back
 * to zero on request.
 */
#include "app/puzzle_state.h"

#include <cstring>

int16_t cells[cell_columns_capacity][cell_rows_capacity];
int16_t row_clues[cell_rows_capacity][row_clue_entries];
int16_t column_clues[cell_columns_capacity][column_clue_entries];
int16_t width;
int16_t height;
char title[title_capacity];
int16_t cursor_column;
int16_t cursor_row;
int16_t last_column;
int16_t last_row;

void puzzle_state_reset() {
    // sizeof covers the whole table because these are true arrays, not pointers.
    std::memset(cells, 0, sizeof cells);
    std::memset(row_clues, 0, sizeof row_clues);
    std::memset(column_clues, 0, sizeof column_clues);
    width = 0;
    height = 0;
    std::memset(title, 0, sizeof title);
    cursor_column = 0;
    cursor_row = 0;
    last_column = 0;
    last_row = 0;
}
