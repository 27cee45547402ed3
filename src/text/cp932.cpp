/*
 * Converts between code page 932 and UTF-8 by table lookup, failing on the first byte or character
 * that has no counterpart. Towards UTF-8, a lead byte takes the next byte with it and the pair
 * indexes a grid of rows and trails; other bytes index a table of single codes. Back again, each
 * code point is decoded strictly and searched for in a sorted list, whose position gives the bytes
 * in a parallel list. The tables come from the included file, and their sizes are checked against
 * the arithmetic here.
 */
#include "text/cp932.h"

#include <algorithm>
#include <iterator>

namespace cp932 {

namespace {

#include "text/cp932_tables.inc"

// Marks a byte in single_byte_codes that is no character alone.
constexpr uint16_t no_single = 0xFFFF;
constexpr unsigned first_trail = 0x40, last_trail = 0xFC;
constexpr std::size_t row_length = last_trail - first_trail + 1;
// One row for each lead byte: 31 from 0x81 to 0x9F and 29 from 0xE0 to 0xFC, each of 189 trails.
static_assert(std::size(double_byte_codes) == 60 * row_length);
static_assert(std::size(code_points) == std::size(code_point_bytes));

constexpr bool is_lead(unsigned byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The next code point of well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF: what iconv rejects), moving i past it; nothing where none begins.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i) {
    const auto first = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t code;
    // Narrowed below for four first bytes: after E0 or F0 a lower second byte would be an overlong
    // form, after ED a higher one a surrogate, after F4 a higher one beyond U+10FFFF.
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    if (first < 0x80) {
        ++i;
        return first;
    } else if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code = first & 0x0F;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code = first & 0x07;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return std::nullopt;
    }
    // Checked before any further byte is read. On this and every other failure i stays where it
    // was.
    if (text.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return std::nullopt;
        code = (code << 6) | (byte & 0x3F);
    }
    i += length;
    return code;
}

}  // namespace

std::optional<char32_t> single_byte(uint8_t byte) {
    const uint16_t code = single_byte_codes[byte];
    if (code == no_single) return std::nullopt;
    return code;
}

char32_t double_byte(uint8_t lead, uint8_t trail) {
    if (!is_lead(lead) || trail < first_trail || trail > last_trail) return 0;
    // The second range of lead bytes follows the first without a gap, so 0xE0 is row 31. For 83 D5
    // the row is 2 and the trail offset 149, giving entry 2 * 189 + 149 = 527.
    const std::size_t row = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + (0x9F - 0x81 + 1);
    return double_byte_codes[row * row_length + (trail - first_trail)];
}

// U+03C8, for example, takes the second branch and becomes CF 88.
void append_utf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::optional<std::string> to_utf8(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto byte = static_cast<uint8_t>(cp932[i]);
        if (is_lead(byte)) {
            if (i + 1 == cp932.size()) return std::nullopt;
            const char32_t code = double_byte(byte, static_cast<uint8_t>(cp932[++i]));
            if (code == 0) return std::nullopt;
            append_utf8(out, code);
        } else {
            const auto code = single_byte(byte);
            // Tests whether there is a value, not whether it is zero, so a code point of 0 would
            // pass.
            if (!code) return std::nullopt;
            append_utf8(out, *code);
        }
    }
    return out;
}

std::optional<std::string> from_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // Moves i itself, which is why the loop has no step of its own.
        const auto code = next_code_point(utf8, i);
        if (!code) return std::nullopt;
        // Code points in this range vanish from the output without making the conversion fail.
        if (*code >= dropped_first && *code <= dropped_last) continue;
        // Must come before the cast to 16 bits, which would turn U+10041 into U+0041 and find the
        // wrong character.
        if (*code > 0xFFFF) return std::nullopt;
        const auto* found = std::lower_bound(std::begin(code_points), std::end(code_points),
                                             static_cast<uint16_t>(*code));
        // lower_bound gives the first entry not below the code, so it has to be compared; the
        // search relies on code_points being in ascending order.
        if (found == std::end(code_points) || *found != *code) return std::nullopt;
        const uint16_t bytes = code_point_bytes[found - std::begin(code_points)];
        if (bytes > 0xFF) out += static_cast<char>(bytes >> 8);
        out += static_cast<char>(bytes & 0xFF);
    }
    return out;
}

}  // namespace cp932
