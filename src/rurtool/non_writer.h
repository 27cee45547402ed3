// Writing puzzles in Steve Simpson's .non text format, for boards past the player's: the
// generator's puzzles to 99 x 99, which other programs read and rurtool checks and solves.
#pragma once

#include <string>

#include "rurtool/solver_names.h"

namespace rurtool {

// The file's text: title (UTF-8, quotes and line ends left out), width, height, then the
// rows and the columns sections, one line of clues joined by commas each, 0 for an empty
// line; LF line ends.
std::string non_text(const std::string& title, const Clues& clues);

// Reads the text back with rurtool's own .non reader and compares the clues and the title;
// throws ToolError naming the file on any difference.
void verify_non(const std::string& path, const std::string& text, const std::string& title,
                const Clues& clues);

}  // namespace rurtool
