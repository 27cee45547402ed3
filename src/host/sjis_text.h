// Shift-JIS text cells as UTF-8 characters a person can read, for every front-end.
#pragma once

#include <string>

#include "platform/text_screen.h"
#include "text/shift_jis.h"

namespace host {

// The character a cell shows, as UTF-8: the whole full-width character for its lead half,
// nothing for its trail half. Control bytes become a space; bytes that are no character
// become a visible stand-in, never themselves.
std::string cell_utf8(const platform::TextCell& cell);

// A Shift-JIS byte string as UTF-8 with the same stand-ins (for titles shown outside the
// screen, for instance).
inline std::string sjis_to_utf8(const std::string& sjis) {
    return shift_jis::to_utf8(sjis);
}

using shift_jis::double_stand_in;
using shift_jis::single_stand_in;

}  // namespace host
