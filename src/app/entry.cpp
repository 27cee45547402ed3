/*
 * Interprets the command line, prepares the colours, keys, clock and directory, then starts the
 * first game and enters the play loop, which does not return. Too many arguments lead to the usage
 * screen and the end of the program instead.
 */
#include "app/entry.h"

#include <cstring>

#include "app/board_drawing.h"
#include "app/colour_roles.h"
#include "app/play_loop.h"
#include "clock/clock.h"
#include "files/file_selection.h"
#include "files/puzzle_reader.h"
#include "pc98/console.h"
#include "pc98/exit_sequences.h"
#include "pc98/keyboard.h"
#include "platform/dos.h"
#include "state/program_texts.h"
#include "state/system.h"

namespace {
constexpr int16_t default_n = 500;
constexpr int usage_argument_count = 4;
constexpr int exit_status = 1;

struct UsageText {
    int row;
    int column;
    TextId text;
};
const UsageText usage_texts[] = {
    {4, 17, TextId::usage_too_many}, {6, 17, TextId::usage_how},  {8, 20, TextId::usage_command},
    {10, 20, TextId::usage_range},   {12, 30, TextId::usage_end},
};
}  // namespace

// Waits for a key so the text can be read, then restores a wiped screen and the text cursor before
// leaving with exit_status.
void usage_screen() {
    for (const UsageText& line : usage_texts) {
        set_text_position(text_position(line.row, line.column));
        console_printf("%s", program_text(line.text));
    }
    wait_any_key();
    screen_wipe();
    show_text_cursor(1);
    platform::dos_exit(exit_status);
}

void program_entry(int argument_count, char** arguments) {
    ConsoleState& console = sys().console;
    show_text_cursor(0);

    // The last argument is the colour string, and with two or more the first is the number: "200
    // X" gives 200 and X, while "X" alone keeps default_n. With three, the middle one is not read;
    // its presence selects the alternate attributes.
    const int given = argument_count - 1;
    if (given >= usage_argument_count) usage_screen();
    if (given == 3)
        std::memcpy(console.attribute_table, console.alternate_attribute_table,
                    sizeof console.attribute_table);
    sys().play.program_n = given >= 2 ? number_conversion(arguments[1]) : default_n;
    const char* colour_string = given >= 1 ? arguments[given] : "";

    // Must follow the table copy above, since the roles are taken from the attribute table.
    choose_colour_roles(colour_string);
    redefine_keys();
    clock_setup();
    directory_scan();

    game_start(GameStart::at_entry);
    play_loop();
}
