// What a puzzle file can hold: the format's own limits, which the player does not enforce,
// for the checks and the writer alike.
#pragma once

#include <cstddef>

namespace rurtool {

constexpr int largest_width = 27;
constexpr int largest_height = 30;
constexpr int most_row_tokens = 16;
constexpr int most_column_lines = 14;
constexpr std::size_t longest_token = 4;
constexpr std::size_t title_bytes = 30;
// A line as the C library's line reading delivers it: 127 bytes and a NUL in its buffer.
constexpr std::size_t longest_line = 127;

}  // namespace rurtool
