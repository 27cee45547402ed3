// rurtool: the puzzle authors' companion. Checks, solves, makes and imports puzzle files,
// reading them with the player's own reader.
#include <iostream>
#include <string>
#include <vector>

#include "rurtool/commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return rurtool::run(arguments, std::cout, std::cerr);
}
