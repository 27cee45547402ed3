/*
 * Runs the game: game_start loads and draws a puzzle, and each play_loop_pass handles at most one
 * key. A key goes first to the assist functions, then to board_edit, and last to the commands for
 * help, saving, a new file and leaving. Drawing follows the edit, with refresh putting the cursor
 * block back on top. The previous cursor position in sys().play links one refresh to the next.
 */
#include "app/play_loop.h"

#include "app/assist.h"
#include "app/board_drawing.h"
#include "app/board_edit.h"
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
// Redraws interiors alone, since a shift does not affect the outlines.
void redraw_cursor_row() {
    for (int16_t x = board_origin_column; x <= sys().puzzle.last_column; ++x)
        cell_redraw(x, sys().puzzle.cursor_row);
}

void redraw_cursor_column() {
    for (int16_t y = board_origin_row; y <= sys().puzzle.last_row; ++y)
        cell_redraw(sys().puzzle.cursor_column, y);
}

void refresh() {
    PlayState& play = sys().play;
    clue_panel_refresh();
    cursor_coordinates_display();
    // The old cell is redrawn before the block is drawn. When the cursor has not moved, both are
    // the same cell, and the reverse order would erase the block.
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
    // Needs the size that game_load has just brought. These limits are where board_edit wraps the
    // cursor and where the row and column redraws end.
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
    // Both positions start at the origin, so the first refresh restores the cell the cursor leaves
    // and not one from the last game.
    puzzle.cursor_column = sys().play.previous_cursor_column = board_origin_column;
    puzzle.cursor_row = sys().play.previous_cursor_row = board_origin_row;
    cursor_block();
    cursor_coordinates_display();
    clue_panel_refresh();
    // Needs the loaded cells, because it copies them as the starting point for undo.
    assist_game_start();
    sys().view.kind = ScreenKind::board;
}

void play_loop_pass() {
    idle_tick();
    const uint16_t key = read_key();
    // Refreshed even if the key had no effect: undo and the error display may have painted over
    // the cursor block, and a hint may have moved the cursor.
    if (assist_key(key)) {
        refresh();
        return;
    }
    // The board's keys: the edit, then the drawing of what it changed.
    const BoardChange change = board_edit(sys().puzzle, key);
    if (change != BoardChange::none) {
        if (change == BoardChange::row) redraw_cursor_row();
        if (change == BoardChange::column) redraw_cursor_column();
        refresh();
        // Called for cursor moves as well; the comparison there decides whether any cell changed.
        assist_board_changed();
        return;
    }
    switch (key) {
        case key_help:
            help_screen();
            refresh();
            break;
        case 'W':
        case 'w':
            // The note appears only when the write reports success.
            if (saved_game_write()) assist_saved();
            break;
        case 'F':
        case 'f':
            screen_wipe();
            game_start(GameStart::after_play);
            break;
        case key_escape:
        case 'Q':
        case 'q':
            common_exit_sequence();
            break;
        default:
            break;
    }
}

void play_loop() {
    for (;;) play_loop_pass();
}
