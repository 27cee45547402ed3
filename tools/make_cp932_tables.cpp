// make_cp932_tables: writes src/text/cp932_tables.inc, code page 932 as glibc's iconv converts
// it, so that the program converts by table and needs no iconv at run time (a static program's
// iconv needs the very glibc it was linked with). Not part of the build; run it again only to
// follow a change in glibc's tables, and check the result with tests/cp932_test.cpp.
//
//   c++ -std=c++20 -O2 tools/make_cp932_tables.cpp -o make_cp932_tables
//   ./make_cp932_tables > src/text/cp932_tables.inc
//
// It asks iconv for every single byte and every two-byte pair to UTF-8, and for every code
// point from UTF-8, and stops with an error where the answer would not fit the tables' shape
// (one code point per character, none beyond the BMP, at most two bytes back).
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, unsigned value) {
    std::fprintf(stderr, "make_cp932_tables: %s (0x%X)\n", what, value);
    std::exit(1);
}

// The whole of input converted, or nothing.
std::optional<std::string> convert(iconv_t converter, const std::string& input) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string in_copy = input;
    char* in = in_copy.data();
    std::size_t in_left = in_copy.size();
    char out[64];
    char* out_pointer = out;
    std::size_t out_left = sizeof out;
    if (iconv(converter, &in, &in_left, &out_pointer, &out_left) == static_cast<std::size_t>(-1))
        return std::nullopt;
    // Nothing may wait in the converter's state.
    if (iconv(converter, nullptr, nullptr, &out_pointer, &out_left) == static_cast<std::size_t>(-1))
        return std::nullopt;
    return std::string(out, static_cast<std::size_t>(out_pointer - out));
}

std::string utf8_of(char32_t code) {
    std::string text;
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
    return text;
}

// The one code point of a UTF-8 text, or nothing when it holds some other number of them.
std::optional<char32_t> single_code_point(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const auto first = static_cast<unsigned char>(text[0]);
    const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    if (text.size() != length) return std::nullopt;
    char32_t code = length == 1   ? first
                    : length == 2 ? first & 0x1F
                    : length == 3 ? first & 0x0F
                                  : first & 0x07;
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return code;
}

constexpr bool is_lead(unsigned byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

int main() {
    iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
    iconv_t from_utf8 = iconv_open("CP932", "UTF-8");
    if (to_utf8 == reinterpret_cast<iconv_t>(-1) || from_utf8 == reinterpret_cast<iconv_t>(-1))
        fail("no CP932 converter", 0);

    // Single bytes: a code point, or none (0xFFFF, which no byte gives).
    std::vector<unsigned> singles(256, 0xFFFF);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto text = convert(to_utf8, std::string(1, static_cast<char>(byte)));
        if (!text) continue;
        const auto code = single_code_point(*text);
        if (!code || *code >= 0xFFFF) fail("single byte not one BMP code point", byte);
        singles[byte] = *code;
    }

    // Two-byte pairs, by lead byte and trail - 0x40: a code point, or none (0).
    std::vector<unsigned> doubles;
    unsigned double_count = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!is_lead(lead)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            unsigned value = 0;
            if (trail != 0x7F) {
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                if (const auto text = convert(to_utf8, pair)) {
                    const auto code = single_code_point(*text);
                    if (!code || *code == 0 || *code > 0xFFFF)
                        fail("pair not one BMP code point", (lead << 8) | trail);
                    value = *code;
                    ++double_count;
                }
            }
            doubles.push_back(value);
        }
    }

    // Code points back: their bytes, one byte below 0x100, a pair above.
    std::map<char32_t, unsigned> back;
    unsigned tags = 0;
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const auto bytes = convert(from_utf8, utf8_of(code));
        if (!bytes) continue;
        // iconv drops the tag characters of plane 14 without a word; nothing else beyond the
        // BMP converts, and nothing else converts to nothing.
        const bool tag = code >= 0xE0000 && code <= 0xE007F;
        if (bytes->empty() != tag) fail("a code point converts to nothing", code);
        if (tag) {
            ++tags;
            continue;
        }
        if (code > 0xFFFF) fail("a code point beyond the BMP converts", code);
        if (bytes->size() == 1) {
            back[code] = static_cast<unsigned char>((*bytes)[0]);
        } else if (bytes->size() == 2 && is_lead(static_cast<unsigned char>((*bytes)[0]))) {
            back[code] = (static_cast<unsigned char>((*bytes)[0]) << 8) |
                         static_cast<unsigned char>((*bytes)[1]);
        } else {
            fail("code point not one or two bytes", code);
        }
    }

    std::printf(
        "// Code page 932 as glibc's iconv converts it, written by tools/make_cp932_tables.cpp:\n"
        "// do not edit. %u single bytes, %u two-byte characters, %zu code points back.\n\n",
        static_cast<unsigned>(256 - std::count(singles.begin(), singles.end(), 0xFFFFu)),
        double_count, back.size());
    if (tags != 0x80) fail("not every tag character converts to nothing", tags);
    std::printf("// Code points that convert to nothing at all (the tag characters).\n");
    std::printf("constexpr char32_t dropped_first = 0xE0000, dropped_last = 0xE007F;\n\n");
    std::printf("// Each byte alone: its code point, 0xFFFF where it is none.\n");
    std::printf("constexpr uint16_t single_byte_codes[256] = {\n");
    for (unsigned byte = 0; byte < 256; ++byte)
        std::printf("%s0x%04X,%s", byte % 12 == 0 ? "    " : "", singles[byte],
                    byte % 12 == 11 || byte == 255 ? "\n" : "");
    std::printf("};\n\n");
    std::printf(
        "// Two-byte characters: lead bytes 0x81-0x9F then 0xE0-0xFC, each a row of trail bytes\n"
        "// 0x40-0xFC; the code point, 0 where the pair is none.\n");
    std::printf("constexpr uint16_t double_byte_codes[%zu] = {\n", doubles.size());
    for (std::size_t i = 0; i < doubles.size(); ++i)
        std::printf("%s0x%04X,%s", i % 12 == 0 ? "    " : "", doubles[i],
                    i % 12 == 11 || i + 1 == doubles.size() ? "\n" : "");
    std::printf("};\n\n");
    std::printf(
        "// Every code point that converts, in order, and its bytes: one byte below 0x100, else\n"
        "// lead << 8 | trail.\n");
    std::printf("constexpr uint16_t code_points[%zu] = {\n", back.size());
    std::size_t i = 0;
    for (const auto& [code, bytes] : back) {
        std::printf("%s0x%04X,%s", i % 12 == 0 ? "    " : "", static_cast<unsigned>(code),
                    i % 12 == 11 || i + 1 == back.size() ? "\n" : "");
        ++i;
    }
    std::printf("};\n");
    std::printf("constexpr uint16_t code_point_bytes[%zu] = {\n", back.size());
    i = 0;
    for (const auto& [code, bytes] : back) {
        std::printf("%s0x%04X,%s", i % 12 == 0 ? "    " : "", bytes,
                    i % 12 == 11 || i + 1 == back.size() ? "\n" : "");
        ++i;
    }
    std::printf("};\n");

    // The many-to-one mappings, for whoever runs this.
    std::map<unsigned, std::vector<char32_t>> sources;
    for (const auto& [code, bytes] : back) sources[bytes].push_back(code);
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (singles[byte] == 0xFFFF) continue;
        auto it = back.find(singles[byte]);
        if (it == back.end() || it->second != byte)
            std::fprintf(stderr, "byte %02X -> U+%04X -> %s\n", byte, singles[byte],
                         it == back.end() ? "none" : "other bytes");
    }
    std::size_t index = 0;
    unsigned not_round = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!is_lead(lead)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail, ++index) {
            if (doubles[index] == 0) continue;
            auto it = back.find(doubles[index]);
            if (it == back.end() || it->second != ((lead << 8) | trail)) ++not_round;
        }
    }
    std::fprintf(stderr, "pairs whose code point goes back to other bytes: %u\n", not_round);
    for (const auto& [bytes, codes] : sources) {
        if (codes.size() < 2) continue;
        std::fprintf(stderr, "%04X <-", bytes);
        for (char32_t code : codes) std::fprintf(stderr, " U+%04X", static_cast<unsigned>(code));
        std::fprintf(stderr, "\n");
    }
    iconv_close(to_utf8);
    iconv_close(from_utf8);
}
