// rurtool: the puzzle authors' companion. Checks, solves, makes and imports puzzle files,
// reading them with the player's own reader.
#include <unistd.h>

#include <string>
#include <vector>

#include "rurtool/commands.h"
#include "rurtool/text_output.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Line by line on a terminal, as a long check of many files is followed there.
    rurtool::TextOutput out(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
    rurtool::TextOutput err(STDERR_FILENO, true);
    err.tie(&out);
    return rurtool::run(arguments, out, err);
}
