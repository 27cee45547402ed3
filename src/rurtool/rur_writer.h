// Writing puzzle files: the layout the bundled puzzles have, checked against the format's
// limits before and read back with the player's reader after.
#pragma once

#include <string>
#include <vector>

#include "rurtool/solver_names.h"

namespace rurtool {

struct RurContent {
    std::string title;                  // Shift-JIS, without a line end
    std::vector<std::string> comments;  // Shift-JIS lines between the title and the grid
    Clues clues;
};

// Throws ToolError naming the first limit the content breaks: a board of 1 x 1 to 27 x 30,
// 16 clues a row, 14 a column, clues of 1 to 99, a title of at most 30 bytes that the reader
// keeps whole, text without control characters, comments that the reader passes over.
void check_rur_limits(const RurContent& content);
// The part of those limits that the clues alone break, said of the file they came from
// ("FILE: row 3 has ...").
void check_clue_limits(const Clues& clues, const std::string& source);

// The file's bytes: title, comments, one grid line a row ("□" a column, a space, the clues
// joined by commas, or 0), then the column clues in right-aligned two-byte fields, one line
// for each clue of the longest list; CR LF line ends.
std::string rur_bytes(const RurContent& content);

// The longest start of a Shift-JIS title that the reader keeps whole.
std::string fitted_title(const std::string& title);

// The title as the reader stores it from the first line.
std::string title_as_read(const std::string& title);

// Writes the file (through a temporary file beside it, so that a failure leaves no half
// file); an existing file is replaced only when replace is set, and only a regular file,
// keeping its mode; through a symbolic link the file it names is replaced. Returns the file
// written. Throws ToolError, also for a path naming anything but a regular file.
std::string write_file(const std::string& path, const std::string& bytes, bool replace);

// Reads the written file with the player's reader and compares title, size and every clue
// entry with the content. Throws ToolError on any difference.
void verify_rur(const std::string& path, const RurContent& content);

// A default output name: the stem of the input in capitals with ".RUR", beside it.
std::string default_rur_path(const std::string& input_path);

}  // namespace rurtool
