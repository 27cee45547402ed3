/*
 * Converts whole texts between UTF-8 and Shift-JIS through the shift_jis functions. The lossy
 * conversion instead hands the strict one a single character at a time, so that a failure costs
 * one '?' and not the whole text. Cutting and title clean-up work on the Shift-JIS bytes.
 */
#include "rurtool/text_encoding.h"

#include <algorithm>

#include "text/shift_jis.h"

namespace rurtool {

std::optional<std::string> utf8_to_sjis(const std::string& utf8) {
    return shift_jis::from_utf8(utf8);
}

namespace {

constexpr char copyright_sign[] = "\xC2\xA9";
constexpr char copyright_stand_in[] = "(c)";
constexpr char no_form_stand_in = '?';

// The length of the UTF-8 sequence that begins with lead, as its lead byte claims.
std::size_t sequence_length(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte such as 0x80 also counts as 1, so the caller's loop still moves
    // on.
    return 1;
}

}  // namespace

std::string utf8_to_sjis_lossy(const std::string& utf8, bool& lossy, std::size_t most_bytes) {
    lossy = false;
    std::string out;
    std::size_t i = 0;
    // Tested before each character: with most_bytes 4, an output of 4 bytes still takes one more,
    // so a longer text ends past the limit.
    while (i < utf8.size() && out.size() <= most_bytes) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // A sequence broken off by the end of the text is clamped to what is left.
        const std::size_t length = std::min(sequence_length(lead), utf8.size() - i);
        const std::string character = utf8.substr(i, length);
        i += length;
        if (lead < 0x20 || lead == 0x7F) {
            out += ' ';
            continue;
        }
        if (character == copyright_sign) {
            out += copyright_stand_in;
            continue;
        }
        const std::optional<std::string> converted = utf8_to_sjis(character);
        if (converted && !converted->empty()) {
            out += *converted;
        } else {
            out += no_form_stand_in;
            lossy = true;
        }
    }
    return out;
}

std::string cut_sjis(const std::string& sjis, std::size_t bytes) {
    std::size_t end = 0;
    while (end < sjis.size()) {
        const std::size_t length =
            shift_jis::is_lead_byte(static_cast<unsigned char>(sjis[end])) && end + 1 < sjis.size()
                ? 2
                : 1;
        // Two double-byte characters cut to 3 bytes: end is 2, 2 + 2 passes 3, so 2 bytes remain.
        if (end + length > bytes) break;
        end += length;
    }
    return sjis.substr(0, end);
}

std::string sjis_to_utf8(const std::string& sjis) {
    return shift_jis::to_utf8(sjis);
}

std::string title_utf8(const std::string& sjis_title) {
    std::string title = sjis_title;
    // Taken off before the conversion, which would show it as a space.
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return sjis_to_utf8(title);
}

}  // namespace rurtool
