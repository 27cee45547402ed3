/*
 * Shows four lists for the cursor's column and row: the stored clues and, below each, the runs of
 * filled cells now on the board. clue_panel_refresh turns the cursor position into board indices,
 * has compute_runs count both lines into zeroed local lists, and prints the four through
 * print_list. The lists start at index 1 and a zero ends them.
 */
#include "app/clue_panel.h"

#include <cstdio>

#include "pc98/console.h"
#include "state/shared_texts.h"
#include "state/system.h"

namespace {
constexpr int16_t column_run_capacity = 14;
constexpr int16_t row_run_capacity = 16;
constexpr int16_t entries_per_row = 10;
constexpr int panel_column = 47;
constexpr int panel_last_column = 76;
constexpr int entry_width = 3;
// Room for " -32768" and its end.
constexpr int entry_text_size = 8;

constexpr int column_runs_row = 7;
constexpr int row_runs_row = 18;
constexpr int column_clues_row = 3;
constexpr int row_clues_row = 14;

// A 29- or 30-row column can form a 15th run; it is not counted, since the list shows 14.
void count_run(int16_t* runs, int16_t capacity, int16_t cell, int16_t& run_index, bool& gap) {
    // A run starts at the first filled cell after a gap. Filled, filled, crossed, filled gives
    // list[1] = 2 and list[2] = 1. The index moves on past the capacity, so a surplus run is
    // dropped and not added to the last one.
    if (cell == cell_filled) {
        if (gap) {
            ++run_index;
            gap = false;
        }
        if (run_index <= capacity) ++runs[run_index];
    } else {
        gap = true;
    }
}

// Lists are indexed from 1, like the clue lists.
void compute_runs(int16_t c, int16_t r, int16_t* column_runs, int16_t* row_runs) {
    PuzzleState& puzzle = sys().puzzle;
    int16_t run_index = 0;
    bool gap = true;
    for (int16_t i = 1; i <= puzzle.height && i < cell_rows_capacity; ++i)
        count_run(column_runs, column_run_capacity, puzzle.cells[c][i], run_index, gap);
    // count_run carries both values by reference; without this restart the row's runs would be
    // numbered on from the column's.
    run_index = 0;
    gap = true;
    for (int16_t i = 1; i <= puzzle.width && i < cell_columns_capacity; ++i)
        count_run(row_runs, row_run_capacity, puzzle.cells[i][r], run_index, gap);
}

void print_list(int base_row, int16_t capacity, const int16_t* list) {
    // Three rows are wiped though the entries use at most two, so nothing of a longer earlier list
    // stays.
    for (int row = base_row; row < base_row + 3; ++row) {
        set_text_position(text_position(row, panel_column));
        console_printf("%s", panel_wipe);
    }
    for (int16_t i = 1; i <= capacity; ++i) {
        if (list[i] == 0) break;
        // Entry 12 goes to the second row at place 2, column 47 - 3 + 6 = 50. Place 10 starts at
        // column 74 and ends on 76, the panel's last.
        const int row = i <= entries_per_row ? base_row : base_row + 1;
        const int place = i <= entries_per_row ? i : i - entries_per_row;
        const int column = panel_column - entry_width + entry_width * place;
        set_text_position(text_position(row, column));
        // A number wider than two places (only a damaged file holds one) is cut at the panel's
        // last column, rather than running on into the next text row.
        char entry[entry_text_size];
        std::snprintf(entry, sizeof entry, " %2d", list[i]);
        console_printf("%.*s", panel_last_column + 1 - column, entry);
    }
}
}  // namespace

void clue_panel_refresh() {
    PuzzleState& puzzle = sys().puzzle;
    const auto c = static_cast<int16_t>(puzzle.cursor_column - board_origin_column + 1);
    const auto r = static_cast<int16_t>(puzzle.cursor_row - board_origin_row + 1);
    // Leaves before the attribute or the screen is touched, so the panel keeps what it showed.
    if (c < 0 || c >= cell_columns_capacity || r < 0 || r >= cell_rows_capacity) return;
    set_text_attribute(sys().colours.figure_colour);
    // One longer than the capacity because index 0 is unused, and zeroed because count_run adds to
    // what is there.
    int16_t column_runs[column_run_capacity + 1] = {};
    int16_t row_runs[row_run_capacity + 1] = {};
    compute_runs(c, r, column_runs, row_runs);
    print_list(column_runs_row, column_run_capacity, column_runs);
    print_list(row_runs_row, row_run_capacity, row_runs);
    print_list(column_clues_row, column_run_capacity, puzzle.column_clues[c]);
    print_list(row_clues_row, row_run_capacity, puzzle.row_clues[r]);
}

void cursor_coordinates_display() {
    set_text_attribute(sys().colours.coordinate_colour);
    set_text_position(text_position(12, 3));
    // The fixed widths let a one-digit number cover an earlier two-digit one.
    console_printf(" %2d  %2d  ", sys().puzzle.cursor_column - board_origin_column + 1,
                   sys().puzzle.cursor_row - board_origin_row + 1);
}
