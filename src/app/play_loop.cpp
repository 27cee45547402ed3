#include "app/play_loop.h"

#include "app/board_drawing.h"
#include "app/clue_panel.h"
#include "app/colour_roles.h"
#include "app/entry.h"
#include "app/help_screen.h"
#include "app/puzzle_state.h"
#include "clock/clock.h"
#include "files/file_selection.h"
#include "files/saved_game.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"

int16_t previous_cursor_column;
int16_t previous_cursor_row;

namespace {
// The dispatch hands its two outcomes to the end of the pass in the key code itself.
constexpr uint16_t quit_outcome = 'Q';
constexpr uint16_t file_outcome = 'q';
constexpr const char* title_wipe = "                              ";  // 30 spaces

int16_t board_column() {
    return static_cast<int16_t>(cursor_column - board_origin_column + 1);
}
int16_t board_row() {
    return static_cast<int16_t>(cursor_row - board_origin_row + 1);
}

void mark_cursor_cell(int16_t state) {
    cells[board_column()][board_row()] = state;
}

void redraw_cursor_row() {
    redraw_row = cursor_row;
    for (redraw_column = board_origin_column; redraw_column <= last_column; ++redraw_column)
        cell_redraw();
}

void redraw_cursor_column() {
    redraw_column = cursor_column;
    for (redraw_row = board_origin_row; redraw_row <= last_row; ++redraw_row) cell_redraw();
}

void row_shift_right() {
    const int16_t c = board_column(), r = board_row();
    for (int16_t i = width; i >= c + 1; --i) cells[i][r] = cells[i - 1][r];
    cells[c][r] = cell_empty;
    redraw_cursor_row();
}

void row_shift_left() {
    const int16_t c = board_column(), r = board_row();
    for (int16_t i = c; i <= width - 1; ++i) cells[i][r] = cells[i + 1][r];
    cells[width][r] = cell_empty;
    redraw_cursor_row();
}

void column_shift_down() {
    const int16_t c = board_column(), r = board_row();
    for (int16_t i = height; i >= r + 1; --i) cells[c][i] = cells[c][i - 1];
    cells[c][r] = cell_empty;
    redraw_cursor_column();
}

void column_shift_up() {
    const int16_t c = board_column(), r = board_row();
    for (int16_t i = r; i <= height - 1; ++i) cells[c][i] = cells[c][i + 1];
    cells[c][height] = cell_empty;
    redraw_cursor_column();
}

void back_to_file_selection() {
    screen_wipe();
    fixed_screen_texts();
    game_load();
    play_area_clear();
    last_column = static_cast<int16_t>(board_origin_column + width - 1);
    last_row = static_cast<int16_t>(board_origin_row + height - 1);
    board_redraw();
    set_text_attribute(list_colour);
    set_text_position(text_position(3, 14));
    console_printf("%s", title_wipe);
    title_line();
    cursor_column = previous_cursor_column = board_origin_column;
    cursor_row = previous_cursor_row = board_origin_row;
    cursor_block();
    cursor_coordinates_display();
    clue_panel_refresh();
}

void refresh() {
    clue_panel_refresh();
    cursor_coordinates_display();
    redraw_column = previous_cursor_column;
    redraw_row = previous_cursor_row;
    cell_redraw();
    cursor_block();
    previous_cursor_column = cursor_column;
    previous_cursor_row = cursor_row;
}
}  // namespace

void play_loop_pass() {
    idle_tick();
    bool refresh_wanted = false;
    uint16_t key = read_key();
    switch (key) {
        case key_right:
            cursor_column = cursor_column + 1 > last_column
                                ? board_origin_column
                                : static_cast<int16_t>(cursor_column + 1);
            refresh_wanted = true;
            break;
        case key_up:
            cursor_row =
                cursor_row - 1 < board_origin_row ? last_row : static_cast<int16_t>(cursor_row - 1);
            refresh_wanted = true;
            break;
        case key_left:
            cursor_column = cursor_column - 1 < board_origin_column
                                ? last_column
                                : static_cast<int16_t>(cursor_column - 1);
            refresh_wanted = true;
            break;
        case key_down:
            cursor_row =
                cursor_row + 1 > last_row ? board_origin_row : static_cast<int16_t>(cursor_row + 1);
            refresh_wanted = true;
            break;
        case ' ':
        case 'Z':
        case 'z':
            mark_cursor_cell(cell_filled);
            refresh_wanted = true;
            break;
        case 'X':
        case 'x':
            mark_cursor_cell(cell_crossed);
            refresh_wanted = true;
            break;
        case 'C':
        case 'c':
            mark_cursor_cell(cell_empty);
            refresh_wanted = true;
            break;
        case key_ins:
            row_shift_right();
            refresh_wanted = true;
            break;
        case key_del:
            row_shift_left();
            refresh_wanted = true;
            break;
        case key_roll_up:
            column_shift_down();
            refresh_wanted = true;
            break;
        case key_roll_down:
            column_shift_up();
            refresh_wanted = true;
            break;
        case key_help:
            refresh_wanted = true;
            help_screen();
            break;
        case 'W':
        case 'w':
            saved_game_write();
            break;
        case 'F':
        case 'f':
            back_to_file_selection();
            key = file_outcome;
            break;
        case key_escape:
        case 'Q':
        case 'q':
            key = quit_outcome;
            break;
        default:
            break;
    }
    if (key == quit_outcome) common_exit_sequence();
    if (key == file_outcome) return;
    if (refresh_wanted) refresh();
}

void play_loop() {
    for (;;) play_loop_pass();
}

void play_loop_reset() {
    previous_cursor_column = 0;
    previous_cursor_row = 0;
}
