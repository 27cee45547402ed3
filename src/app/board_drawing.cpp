/*
 * Draws the board's cells on the graphics screen and the fixed texts on the text screen. Callers
 * give positions in screen cells; pixel_x and pixel_y turn them into pixels, and cell_redraw turns
 * them into board indices to look up the mark. Outline and interior are painted separately, so a
 * mark, the cursor block or a highlight can be replaced without redrawing the grid. The functions
 * read sys() and leave the puzzle unchanged.
 */
#include "app/board_drawing.h"

#include "pc98/console.h"
#include "pc98/graphics.h"
#include "state/program_texts.h"
#include "state/shared_texts.h"
#include "state/system.h"

namespace {
constexpr int16_t outline_colour = 1;
constexpr int16_t empty_colour = 0;
constexpr int16_t mark_colour = 7;
constexpr int16_t cursor_colour = 1;
constexpr int16_t pointed_out_colour = 2;  // red: no mark of the board has it

constexpr const char* dashed_rule = "------------------------------";

int16_t pixel_x(int16_t x) {
    return static_cast<int16_t>(cell_size * x);
}
// Rows are moved down by a top margin; columns have none.
int16_t pixel_y(int16_t y) {
    return static_cast<int16_t>(cell_size * y + cell_top_margin);
}

// Covers pixel offsets 1 to 7 of the cell and leaves offset 0 to the outline. The offsets are
// written out here and in the cross of cell_redraw, so they must be changed together with
// cell_size.
void interior_box(int16_t x, int16_t y, int16_t colour) {
    fill_box(static_cast<int16_t>(pixel_x(x) + 1), static_cast<int16_t>(pixel_y(y) + 1),
             static_cast<int16_t>(pixel_x(x) + 7), static_cast<int16_t>(pixel_y(y) + 7), colour);
}

void blank_play_text_rows() {
    for (int row = first_play_text_row; row <= last_play_text_row; ++row) {
        set_text_position(text_position(row, play_text_column));
        write_console_string(blank_line);
    }
}
}  // namespace

// The far edges lie at offset cell_size, which is offset 0 of the next cell, so neighbours share
// their border lines.
void draw_cell_outline(int16_t x, int16_t y) {
    draw_rectangle(pixel_x(x), pixel_y(y), static_cast<int16_t>(pixel_x(x) + cell_size),
                   static_cast<int16_t>(pixel_y(y) + cell_size), outline_colour);
}

void cell_redraw(int16_t x, int16_t y) {
    // Board indices start at 1 for the cell at the origin: x == board_origin_column gives c = 1.
    // Index 0, one cell before the origin, is still inside the array and passes the check below.
    const int16_t c = static_cast<int16_t>(x - board_origin_column + 1);
    const int16_t r = static_cast<int16_t>(y - board_origin_row + 1);
    if (c < 0 || c >= cell_columns_capacity || r < 0 || r >= cell_rows_capacity) return;
    switch (sys().puzzle.cells[c][r]) {
        case cell_empty:
            interior_box(x, y, empty_colour);
            break;
        case cell_filled:
            interior_box(x, y, mark_colour);
            break;
        case cell_crossed:
            // The interior is emptied first, because the two diagonals cover just part of what was
            // there before.
            interior_box(x, y, empty_colour);
            draw_line(static_cast<int16_t>(pixel_x(x) + 1), static_cast<int16_t>(pixel_y(y) + 1),
                      static_cast<int16_t>(pixel_x(x) + 7), static_cast<int16_t>(pixel_y(y) + 7),
                      mark_colour);
            draw_line(static_cast<int16_t>(pixel_x(x) + 7), static_cast<int16_t>(pixel_y(y) + 1),
                      static_cast<int16_t>(pixel_x(x) + 1), static_cast<int16_t>(pixel_y(y) + 7),
                      mark_colour);
            break;
        default:
            break;  // a value only a saved game can bring: its interior keeps what it showed
    }
}

// Follows the puzzle's width and height; if either is 0, nothing is drawn.
void board_redraw() {
    for (int16_t x = board_origin_column; x <= board_origin_column + sys().puzzle.width - 1; ++x) {
        for (int16_t y = board_origin_row; y <= board_origin_row + sys().puzzle.height - 1; ++y) {
            draw_cell_outline(x, y);
            cell_redraw(x, y);
        }
    }
}

// Leaves the puzzle's cells alone, which is why cell_redraw can bring the mark back.
void cell_point_out(int16_t column, int16_t row) {
    interior_box(column, row, pointed_out_colour);
}

// Hides the mark beneath it, so the cell must be redrawn once the cursor leaves; refresh in the
// play loop does this.
void cursor_block() {
    interior_box(sys().puzzle.cursor_column, sys().puzzle.cursor_row, cursor_colour);
}

void play_area_clear() {
    fill_box(play_area_x1, play_area_y1, play_area_x2, play_area_y2, empty_colour);
}

void fixed_screen_texts() {
    ColourRoles& colours = sys().colours;
    // Comes before the texts, as it would erase any of them that lie in the blanked rows.
    blank_play_text_rows();
    set_text_attribute(colours.title_colour);
    set_text_position(text_position(1, 20));
    console_printf("%s", program_text(TextId::program_title));
    set_text_attribute(colours.heading_colour);
    set_text_position(text_position(1, 51));
    console_printf("%s", program_text(TextId::column_clue_heading));
    set_text_position(text_position(12, 51));
    console_printf("%s", program_text(TextId::row_clue_heading));
    set_text_attribute(colours.rule_colour);
    set_text_position(text_position(6, 47));
    console_printf("%s", dashed_rule);
    set_text_position(text_position(17, 47));
    console_printf("%s", dashed_rule);
}

void title_line() {
    set_text_attribute(sys().colours.list_colour);
    set_text_position(text_position(3, 14));
    // The title is puzzle data and goes through "%s", so a percent sign in it is printed as it
    // stands.
    console_printf("%s", sys().puzzle.title);
}
