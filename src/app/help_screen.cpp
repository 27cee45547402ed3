/*
 * Prints the help texts over the clue panel, waits for a key and restores the two headings. The
 * clues themselves are not restored here, so the caller has to refresh the panel afterwards.
 */
#include "app/help_screen.h"

#include "clock/clock.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"
#include "state/program_texts.h"
#include "state/shared_texts.h"
#include "state/system.h"

namespace {
constexpr int help_column = 47;
struct HelpLine {
    int row;
    TextId text;
};
// In the order they are printed, all in the figure colour.
const HelpLine help_lines[] = {
    {3, TextId::help_row_3},   {4, TextId::help_row_4},   {5, TextId::help_row_5},
    {7, TextId::help_row_7},   {8, TextId::help_row_8},   {9, TextId::help_row_9},
    {14, TextId::help_row_14}, {15, TextId::help_row_15}, {16, TextId::help_row_16},
    {18, TextId::help_row_18}, {19, TextId::help_row_19}, {20, TextId::help_row_20},
};

void print_at(int row, int column, const char* text) {
    set_text_position(text_position(row, column));
    console_printf("%s", text);
}
}  // namespace

void help_screen() {
    ColourRoles& colours = sys().colours;
    // Marks the help screen as current for the whole wait and is set back to board at the end, so
    // both assignments belong together.
    sys().view.kind = ScreenKind::help;
    set_text_attribute(colours.heading_colour);
    print_at(1, help_column, program_text(TextId::help_heading));
    print_at(12, help_column, panel_wipe);
    set_text_attribute(colours.figure_colour);
    for (const HelpLine& line : help_lines)
        print_at(line.row, help_column, program_text(line.text));
    // The clock is served at least once before the first look at the keyboard. The key that ends
    // the wait is used up here and does not act on the board.
    do {
        idle_tick();
    } while (read_key() == 0);
    set_text_attribute(colours.heading_colour);
    print_at(1, 51, program_text(TextId::column_clue_heading));
    print_at(12, 51, program_text(TextId::row_clue_heading));
    sys().view.kind = ScreenKind::board;
}
