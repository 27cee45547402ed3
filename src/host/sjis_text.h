// Shift-JIS text cells as UTF-8 characters a person can read, for every front-end.
#pragma once

#include <string>

#include "platform/text_screen.h"

namespace host {

// The character a cell shows, as UTF-8: the whole full-width character for its lead half,
// nothing for its trail half. Control bytes become a space; bytes that are no character
// become a visible stand-in, never themselves.
std::string cell_utf8(const platform::TextCell& cell);

// A Shift-JIS byte string as UTF-8 with the same stand-ins (for titles shown outside the
// screen, for instance).
std::string sjis_to_utf8(const std::string& sjis);

// The stand-ins: one column for a stray single byte, two for an unknown full-width one.
inline constexpr const char* single_stand_in = "\xEF\xBF\xBD";  // U+FFFD
inline constexpr const char* double_stand_in = "\xE3\x80\x93";  // U+3013 geta mark

}  // namespace host
