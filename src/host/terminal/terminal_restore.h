// Putting the terminal back when the process is killed: the handlers of the signals that end
// it write the saved restore strings with write(2) and set the saved terminal modes back
// (both async-signal-safe), then let the signal take its default course.
#pragma once

#include <string_view>

namespace host::terminal {

// Handlers for SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
// and a note of SIGCONT. Install them before ncurses starts, so it leaves them alone.
void install_signal_handlers();

// The terminal's modes as found, taken from this descriptor before anything changes them.
bool remember_terminal_modes(int terminal_fd);
// The bytes that end the full-screen session (attributes off, cursor on, keypad off,
// alternate screen off), written to output_fd by a handler. Too long a text is cut.
void set_restore_bytes(int output_fd, std::string_view bytes);
// While armed, an ending signal restores the terminal first.
void arm_restore(bool armed);

// Whether the process was continued after a stop since the last call (the picture then has to
// be drawn again).
bool take_continued();

}  // namespace host::terminal
