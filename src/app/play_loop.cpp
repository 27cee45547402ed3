#include "app/play_loop.h"

#include "app/board_drawing.h"
#include "app/clue_panel.h"
#include "app/help_screen.h"
#include "clock/clock.h"
#include "files/file_selection.h"
#include "files/saved_game.h"
#include "pc98/console.h"
#include "pc98/exit_sequences.h"
#include "pc98/keyboard.h"
#include "state/shared_texts.h"
#include "state/system.h"

namespace {
// What a command leaves for the end of the pass.
enum class PassOutcome {
    nothing,
    refresh,   // the cursor or a cell changed: panel, coordinates and cursor block redrawn
    new_game,  // a game was loaded afresh, already drawn
    quit,
};

int16_t board_column() {
    return static_cast<int16_t>(sys().puzzle.cursor_column - board_origin_column + 1);
}
int16_t board_row() {
    return static_cast<int16_t>(sys().puzzle.cursor_row - board_origin_row + 1);
}

void mark_cursor_cell(int16_t state) {
    sys().puzzle.cells[board_column()][board_row()] = state;
}

void redraw_cursor_row() {
    for (int16_t x = board_origin_column; x <= sys().puzzle.last_column; ++x)
        cell_redraw(x, sys().puzzle.cursor_row);
}

void redraw_cursor_column() {
    for (int16_t y = board_origin_row; y <= sys().puzzle.last_row; ++y)
        cell_redraw(sys().puzzle.cursor_column, y);
}

void row_shift_right() {
    PuzzleState& puzzle = sys().puzzle;
    const int16_t c = board_column(), r = board_row();
    for (int16_t i = puzzle.width; i >= c + 1; --i) puzzle.cells[i][r] = puzzle.cells[i - 1][r];
    puzzle.cells[c][r] = cell_empty;
    redraw_cursor_row();
}

void row_shift_left() {
    PuzzleState& puzzle = sys().puzzle;
    const int16_t c = board_column(), r = board_row();
    for (int16_t i = c; i <= puzzle.width - 1; ++i) puzzle.cells[i][r] = puzzle.cells[i + 1][r];
    puzzle.cells[puzzle.width][r] = cell_empty;
    redraw_cursor_row();
}

void column_shift_down() {
    PuzzleState& puzzle = sys().puzzle;
    const int16_t c = board_column(), r = board_row();
    for (int16_t i = puzzle.height; i >= r + 1; --i) puzzle.cells[c][i] = puzzle.cells[c][i - 1];
    puzzle.cells[c][r] = cell_empty;
    redraw_cursor_column();
}

void column_shift_up() {
    PuzzleState& puzzle = sys().puzzle;
    const int16_t c = board_column(), r = board_row();
    for (int16_t i = r; i <= puzzle.height - 1; ++i) puzzle.cells[c][i] = puzzle.cells[c][i + 1];
    puzzle.cells[c][puzzle.height] = cell_empty;
    redraw_cursor_column();
}

void refresh() {
    PlayState& play = sys().play;
    clue_panel_refresh();
    cursor_coordinates_display();
    cell_redraw(play.previous_cursor_column, play.previous_cursor_row);
    cursor_block();
    play.previous_cursor_column = sys().puzzle.cursor_column;
    play.previous_cursor_row = sys().puzzle.cursor_row;
}
}  // namespace

void game_start(GameStart when) {
    fixed_screen_texts();
    game_load();
    play_area_clear();
    PuzzleState& puzzle = sys().puzzle;
    puzzle.last_column = static_cast<int16_t>(board_origin_column + puzzle.width - 1);
    puzzle.last_row = static_cast<int16_t>(board_origin_row + puzzle.height - 1);
    board_redraw();
    if (when == GameStart::after_play) {
        // Leaves the blanks of the title's row in the list colour rather than the colour the
        // file list cleared them in: nothing a person sees, but the attributes differ.
        set_text_attribute(sys().colours.list_colour);
        set_text_position(text_position(3, play_text_column));
        console_printf("%s", panel_wipe);
    }
    title_line();
    puzzle.cursor_column = sys().play.previous_cursor_column = board_origin_column;
    puzzle.cursor_row = sys().play.previous_cursor_row = board_origin_row;
    cursor_block();
    cursor_coordinates_display();
    clue_panel_refresh();
}

void play_loop_pass() {
    PuzzleState& puzzle = sys().puzzle;
    idle_tick();
    PassOutcome outcome = PassOutcome::nothing;
    switch (read_key()) {
        case key_right:
            puzzle.cursor_column = puzzle.cursor_column + 1 > puzzle.last_column
                                       ? board_origin_column
                                       : static_cast<int16_t>(puzzle.cursor_column + 1);
            outcome = PassOutcome::refresh;
            break;
        case key_up:
            puzzle.cursor_row = puzzle.cursor_row - 1 < board_origin_row
                                    ? puzzle.last_row
                                    : static_cast<int16_t>(puzzle.cursor_row - 1);
            outcome = PassOutcome::refresh;
            break;
        case key_left:
            puzzle.cursor_column = puzzle.cursor_column - 1 < board_origin_column
                                       ? puzzle.last_column
                                       : static_cast<int16_t>(puzzle.cursor_column - 1);
            outcome = PassOutcome::refresh;
            break;
        case key_down:
            puzzle.cursor_row = puzzle.cursor_row + 1 > puzzle.last_row
                                    ? board_origin_row
                                    : static_cast<int16_t>(puzzle.cursor_row + 1);
            outcome = PassOutcome::refresh;
            break;
        case ' ':
        case 'Z':
        case 'z':
            mark_cursor_cell(cell_filled);
            outcome = PassOutcome::refresh;
            break;
        case 'X':
        case 'x':
            mark_cursor_cell(cell_crossed);
            outcome = PassOutcome::refresh;
            break;
        case 'C':
        case 'c':
            mark_cursor_cell(cell_empty);
            outcome = PassOutcome::refresh;
            break;
        case key_ins:
            row_shift_right();
            outcome = PassOutcome::refresh;
            break;
        case key_del:
            row_shift_left();
            outcome = PassOutcome::refresh;
            break;
        case key_roll_up:
            column_shift_down();
            outcome = PassOutcome::refresh;
            break;
        case key_roll_down:
            column_shift_up();
            outcome = PassOutcome::refresh;
            break;
        case key_help:
            outcome = PassOutcome::refresh;
            help_screen();
            break;
        case 'W':
        case 'w':
            saved_game_write();
            break;
        case 'F':
        case 'f':
            screen_wipe();
            game_start(GameStart::after_play);
            outcome = PassOutcome::new_game;
            break;
        case key_escape:
        case 'Q':
        case 'q':
            outcome = PassOutcome::quit;
            break;
        default:
            break;
    }
    if (outcome == PassOutcome::quit) common_exit_sequence();
    if (outcome == PassOutcome::refresh) refresh();
}

void play_loop() {
    for (;;) play_loop_pass();
}
