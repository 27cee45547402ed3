// Dumps of the machine's state for tests and scripts: the text screen as UTF-8, the
// attributes, the graphics planes and a few facts about the machine.
#pragma once

#include <string>

namespace host {

// 25 lines of 80 columns, a full-width character standing for its two cells.
std::string text_dump();
// 25 lines of 80 two-digit lower-case hex attributes.
std::string attribute_dump();
// The four planes, blue, red, green, intensity, 32000 bytes each.
std::string planes_dump();
// "exit: N|none", "cursor: shown|hidden", "graphics: on|off", "keydef N: HH ..." for 21..30.
std::string state_dump();

// Writes bytes to a file; false when it cannot.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace host
