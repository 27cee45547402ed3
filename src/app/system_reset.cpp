/*
 * Returns the program to its starting state by calling the modules' own reset routines one after
 * another, console first; state kept by a module is cleared by its own routine.
 */
#include "app/system_reset.h"

#include "app/board_drawing.h"
#include "app/colour_roles.h"
#include "app/entry.h"
#include "app/play_loop.h"
#include "app/puzzle_state.h"
#include "clock/clock.h"
#include "files/file_selection.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"

namespace rupa {

void reset_system() {
    console_reset();
    keyboard_reset();
    clock_reset();
    puzzle_state_reset();
    colour_roles_reset();
    entry_reset();
    board_drawing_reset();
    play_loop_reset();
    file_selection_reset();
}

}  // namespace rupa
