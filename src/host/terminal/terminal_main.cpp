// rupa: the program full-screen in the terminal it is started from. Every argument is the
// program's own (it has no options of the player's); settings come from RUPA_... variables.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/program_runner.h"
#include "host/terminal/terminal_host.h"
#include "platform/host_interface.h"

namespace {
constexpr const char* program_name = "RUPA.EXE";
constexpr int failure_status = 1;
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments{program_name};
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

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
        status = host::run_program(arguments);
    } catch (const std::exception& failure) {
        terminal.restore();
        std::fprintf(stderr, "rupa: %s\n", failure.what());
        return failure_status;
    }
    terminal.restore();
    if (!terminal.note().empty()) std::fprintf(stderr, "rupa: %s\n", terminal.note().c_str());
    platform::set_host(nullptr);
    return status;
}
