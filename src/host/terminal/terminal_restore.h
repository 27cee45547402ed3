// Putting the terminal back when the process is killed: the handlers of the signals that end
// it write the saved restore strings with write(2) and set the saved terminal modes back
// (both async-signal-safe), then let the signal take its default course.
#pragma once

#include <string_view>

namespace host::terminal {

// Handlers for SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
// and notes of SIGCONT and SIGWINCH. Install them before ncurses starts, so it leaves them alone
// (the host asks for the new size itself and keeps ncurses to sizes it can take).
void install_signal_handlers();

// Another program on the same terminal may have left its descriptors non-blocking, and a write
// would then drop what does not fit. Clears O_NONBLOCK on both; put back by
// put_back_file_flags() and by an ending signal.
void make_blocking(int input_fd, int output_fd);
void put_back_file_flags();

// The terminal's modes as found, taken from this descriptor before anything changes them.
bool remember_terminal_modes(int terminal_fd);
// Echo and line editing off, so that the terminal's answers to questions asked before ncurses
// starts are read as bytes and never shown.
void stop_echo();
// The modes as found, set back (ncurses sets back those it found, which stop_echo() changed).
void put_back_terminal_modes();
// The bytes that end the full-screen session (attributes off, cursor on, keypad off,
// alternate screen off), written to output_fd by a handler. Too long a text is cut.
void set_restore_bytes(int output_fd, std::string_view bytes);
// While armed, an ending signal restores the terminal first.
void arm_restore(bool armed);

// Whether the process was continued after a stop since the last call (the picture then has to
// be drawn again).
bool take_continued();
// Whether the terminal's size changed since the last call.
bool take_resized();

}  // namespace host::terminal
