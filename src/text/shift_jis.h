// Shift-JIS (code page 932) as the program's files and screen hold it, and its conversions to
// and from the UTF-8 a person reads. Below the platform, the front-ends and rurtool alike, so
// that all of them agree on what a character is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace shift_jis {

// A byte that begins a two-byte character.
constexpr bool is_lead_byte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The stand-ins: one column for a stray single byte, two for an unknown full-width one.
inline constexpr const char* single_stand_in = "\xEF\xBF\xBD";  // U+FFFD
inline constexpr const char* double_stand_in = "\xE3\x80\x93";  // U+3013 geta mark

// One byte as UTF-8: control bytes become a space, bytes that are no character the single
// stand-in, never themselves.
std::string single_to_utf8(uint8_t byte);
// One two-byte character as UTF-8; the double stand-in when it is none (or a control).
std::string double_to_utf8(uint8_t lead, uint8_t trail);
// A byte string as UTF-8 with the same stand-ins; a lead byte at the end stands alone.
std::string to_utf8(const std::string& sjis);

// UTF-8 to Shift-JIS; nothing when a character has no Shift-JIS form or the text is no valid
// UTF-8.
std::optional<std::string> from_utf8(const std::string& utf8);

}  // namespace shift_jis
