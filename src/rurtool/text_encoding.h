// Between the UTF-8 of the person at the terminal and the Shift-JIS of the player's files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rurtool {

// UTF-8 to Shift-JIS (code page 932); nothing when a character has no Shift-JIS form or the
// text is no valid UTF-8.
std::optional<std::string> utf8_to_sjis(const std::string& utf8);
// As utf8_to_sjis, but a character without a Shift-JIS form becomes '?' (the copyright sign
// "(c)") and control characters spaces; lossy tells whether anything was replaced. Stops
// once the Shift-JIS passes most_bytes, for texts that are cut anyway: a title of megabytes
// costs no more than one of a line.
std::string utf8_to_sjis_lossy(const std::string& utf8, bool& lossy,
                               std::size_t most_bytes = std::string::npos);
// The longest start of a Shift-JIS text of at most bytes bytes that ends on a character.
std::string cut_sjis(const std::string& sjis, std::size_t bytes);
// Shift-JIS to UTF-8 for showing; control bytes show as spaces and bytes that are no
// character as stand-ins, as the player's front-ends show them.
std::string sjis_to_utf8(const std::string& sjis);
// A title as stored (Shift-JIS, perhaps ending in a line feed) as one line of UTF-8.
std::string title_utf8(const std::string& sjis_title);

}  // namespace rurtool
