#include "text/shift_jis.h"

#include "text/cp932.h"

namespace shift_jis {

std::string single_to_utf8(uint8_t byte) {
    if (byte < 0x20 || byte == 0x7F) return " ";
    if (byte < 0x7F) return std::string(1, static_cast<char>(byte));
    if (byte >= 0xA1 && byte <= 0xDF) {
        // Half-width katakana: U+FF61 .. U+FF9F.
        std::string text;
        // Both ranges run in the same order, so 0xB1 becomes U+FF71.
        cp932::append_utf8(text, 0xFF61u + (byte - 0xA1u));
        return text;
    }
    return single_stand_in;
}

std::string double_to_utf8(uint8_t lead, uint8_t trail) {
    const char32_t code = cp932::double_byte(lead, trail);
    // Controls never come out of a full-width character.
    if (code < 0x20) return double_stand_in;
    std::string text;
    cp932::append_utf8(text, code);
    return text;
}

std::string to_utf8(const std::string& sjis) {
    std::string out;
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        const auto byte = static_cast<uint8_t>(sjis[i]);
        if (is_lead_byte(byte) && i + 1 < sjis.size()) {
            out += double_to_utf8(byte, static_cast<uint8_t>(sjis[i + 1]));
            // The trail byte is consumed even when the pair was unknown.
            ++i;
        } else {
            out += single_to_utf8(byte);
        }
    }
    return out;
}

std::optional<std::string> from_utf8(const std::string& utf8) {
    return cp932::from_utf8(utf8);
}

}  // namespace shift_jis
