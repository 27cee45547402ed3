// rupa: the program full-screen in the terminal it is started from. Every argument is the
// program's own, save --help, -h or --version alone (host/command_line.h); settings come from
// RUPA_... variables.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/program_runner.h"
#include "host/terminal/terminal_host.h"
#include "platform/host_interface.h"

namespace {
constexpr const char* program_name = "RUPA.EXE";
constexpr int failure_status = 1;
constexpr const char* usage =
    "usage: rupa [--lang ja|en] [--assist] [n] [/N] [COLOURS]\n"
    "       rupa --help | --version\n"
    "Plays the paint-by-numbers puzzles (*.RUR) of the current folder in this terminal.\n"
    "COLOURS is the program's colour string, one digit a role (0 black .. 7 white), as in\n"
    "rupa 75640006304; with none every colour is black. n is accepted and does nothing; /N\n"
    "takes the alternate attribute table. rupa-play plays in your own folder of puzzles.\n"
    "Keys: arrows move, Space or z fill, x cross, c clear, w save, f the file list,\n"
    "q or Esc quit; the help screen's INS is Insert, DEL Delete, ROLL UP Page Down,\n"
    "ROLL DOWN Page Up, HELP End or F1.\n"
    "--lang en (or RUPA_LANG=en) shows the screen in English; --assist (RUPA_ASSIST=1)\n"
    "adds undo (u, Ctrl+Z), redo (r, Ctrl+Y), the solved and saved notes, a hint that says\n"
    "why (h) and the wrong marks shown (e).\n"
    "Settings: RUPA_GRAPHICS=cells|sixel|kitty, RUPA_TERMINAL_COLOURS=8|256|24bit (man rupa).\n";
}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = host::answer_host_word(argc, argv, "rupa", usage))
        return *status;
    std::vector<std::string> arguments{program_name};
    std::vector<std::string> given(argv + 1, argv + argc);
    const Settings settings = host::take_settings(given, "rupa");
    arguments.insert(arguments.end(), given.begin(), given.end());

    host::terminal::TerminalHost terminal;
    std::string error;
    if (!terminal.start(error)) {
        terminal.restore();
        std::fprintf(stderr, "rupa: %s\n", error.c_str());
        return terminal.start_failure_status();
    }
    platform::set_host(&terminal);
    int status = failure_status;
    try {
        status = host::run_program(arguments, {}, settings);
    } catch (const std::exception& failure) {
        terminal.restore();
        std::fprintf(stderr, "rupa: %s\n", failure.what());
        return failure_status;
    }
    terminal.restore();
    if (!terminal.note().empty()) std::fprintf(stderr, "rupa: %s\n", terminal.note().c_str());
    if (given.empty()) std::fprintf(stderr, "rupa: %s\n", host::no_colours_note);
    platform::set_host(nullptr);
    return status;
}
