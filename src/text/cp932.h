// Code page 932 (Shift-JIS with the NEC and IBM extensions) to and from UTF-8, by tables that
// hold exactly what glibc's iconv converts ("CP932"), so that no iconv is needed at run time.
// The conversions of whole texts are strict: any character without a form, any byte that is
// no character and any character cut short makes the whole conversion fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp932 {

// The code point of one byte alone; nothing for a lead byte and for 0x80, 0xA0, 0xFD-0xFF.
std::optional<char32_t> single_byte(uint8_t byte);
// The code point of a two-byte character; 0 where the two bytes are none.
char32_t double_byte(uint8_t lead, uint8_t trail);

// A code point (below U+110000) appended as UTF-8.
void append_utf8(std::string& text, char32_t code);

// The whole text converted, or nothing when any of it does not convert.
std::optional<std::string> to_utf8(std::string_view cp932);
std::optional<std::string> from_utf8(std::string_view utf8);

}  // namespace cp932
