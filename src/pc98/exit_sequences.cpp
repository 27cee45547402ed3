/*
 * Clears the play screen and ends the program, using the console, graphics and keyboard layers.
 * The wipe sets the attribute before it writes the blank rows, then fills the play area.
 */
#include "pc98/exit_sequences.h"

#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/keyboard.h"
#include "platform/dos.h"
#include "state/screen_layout.h"
#include "state/shared_texts.h"
#include "state/system.h"

namespace {
constexpr int16_t wipe_colour = 1;
constexpr int screen_wipe_attribute_index = 7;
constexpr int exit_status = 1;
}  // namespace

void screen_wipe() {
    set_text_attribute(sys().console.attribute_table[screen_wipe_attribute_index]);
    for (int row = first_play_text_row; row <= last_play_text_row; ++row) {
        set_text_position(text_position(row, play_text_column));
        write_console_string(blank_line);
    }
    fill_box(play_area_x1, play_area_y1, play_area_x2, play_area_y2, wipe_colour);
}

void common_exit_sequence() {
    screen_wipe();
    show_text_cursor(1);
    // Writes back what redefine_keys saved, so that must have run earlier; dos_exit does not
    // return, so this comes before it.
    restore_keys();
    platform::dos_exit(exit_status);
}
