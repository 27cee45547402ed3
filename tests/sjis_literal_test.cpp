/*
 * Checks the conversion of UTF-8 literals to Shift-JIS against iconv's CP932 and against bytes
 * written out by hand. One test goes through the whole conversion table entry by entry, the others
 * convert complete texts. The results are constexpr, so a text that cannot be converted at compile
 * time stops the build.
 */
#include "text/sjis_literal.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The length comes from how far iconv moved the output pointer, not from a terminator. The output
// buffer holds 256 bytes; a longer result makes iconv fail, and the check below reports it.
std::string iconv_sjis(const std::string& utf8) {
    iconv_t converter = iconv_open("CP932", "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    // iconv takes a pointer to non-const input, hence the copy.
    std::string in = utf8;
    char out[256] = {};
    char* in_pointer = in.data();
    char* out_pointer = out;
    std::size_t in_left = in.size(), out_left = sizeof out;
    const std::size_t result = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
    iconv_close(converter);
    EXPECT_NE(result, static_cast<std::size_t>(-1)) << utf8;
    return std::string(out, static_cast<std::size_t>(out_pointer - out));
}

// Covers U+0080 to U+FFFF, in two or three bytes. U+03C8 gives CF 88, and U+30BD gives E3 82 BD.
std::string utf8_of(char32_t code_point) {
    std::string out;
    if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code_point & 0x3F));
    return out;
}

TEST(SjisLiteral, EveryTableEntryAgreesWithIconv) {
    for (const auto& mapping : sjis_detail::table) {
        std::string expected = iconv_sjis(utf8_of(mapping.code_point));
        std::string ours;
        // Values up to FF hex are single bytes, such as half-width katakana. Larger ones are two
        // bytes with the lead byte first: 835C becomes 83 5C.
        if (mapping.sjis > 0xFF) ours += static_cast<char>(mapping.sjis >> 8);
        ours += static_cast<char>(mapping.sjis & 0xFF);
        EXPECT_EQ(ours, expected) << "U+" << std::hex << static_cast<unsigned>(mapping.code_point);
    }
}

TEST(SjisLiteral, ConvertsWholeTexts) {
    constexpr auto title = sjis(u8"ψルパタイル");
    EXPECT_EQ(std::string(title.c_str(), title.size),
              "\x83\xD5\x83\x8B\x83\x70\x83\x5E\x83\x43\x83\x8B");
    // Mixes ASCII, half-width katakana of one byte and characters of two bytes in one text.
    constexpr auto mixed = sjis(u8" *.R?R ﾌｧｲﾙが見つかりません\n");
    EXPECT_EQ(std::string(mixed.c_str(), mixed.size), iconv_sjis(" *.R?R ﾌｧｲﾙが見つかりません\n"));
    constexpr auto help = sjis(u8"ROLLDOWN → 上へブロック移動  ");
    // 12 bytes up to the blank after the arrow, 8 characters of two bytes, and 2 blanks: 12 + 16 +
    // 2 = 30, without the terminator.
    EXPECT_EQ(help.size, 30u);
}

// ソ (83 5C) and 表 (95 5C) end in the byte of a backslash: it stays one byte of the character,
// is neither doubled, dropped nor taken as an escape of what follows, and the text goes on.
TEST(SjisLiteral, KeepsBackslashTrailBytes) {
    struct Case {
        const char* name;
        std::string converted;
        std::string expected;
    };
    constexpr auto so = sjis(u8"ソ");
    constexpr auto table = sjis(u8"表");
    // The source has a real backslash and a 0 after the last character, so 5C appears twice in a
    // row: once as a trail byte, once as itself.
    constexpr auto between = sjis(u8"a表nソ\\0");
    constexpr auto doubled = sjis(u8"ソソ表表");
    const Case cases[] = {
        {"so alone", std::string(so.c_str(), so.size), "\x83\x5C"},
        {"hyo alone", std::string(table.c_str(), table.size), "\x95\x5C"},
        {"between letters, before a real backslash", std::string(between.c_str(), between.size),
         "a\x95\x5Cn\x83\x5C\\0"},
        {"one after another", std::string(doubled.c_str(), doubled.size),
         "\x83\x5C\x83\x5C\x95\x5C\x95\x5C"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.converted, c.expected) << c.name;
    EXPECT_EQ(std::string(between.c_str(), between.size), iconv_sjis("a表nソ\\0"));
    EXPECT_EQ(between.c_str()[between.size], '\0') << "terminated after the last byte";
}

}  // namespace
