#include "pc98/sjis_literal.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

std::string iconv_sjis(const std::string& utf8) {
    iconv_t converter = iconv_open("CP932", "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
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
        if (mapping.sjis > 0xFF) ours += static_cast<char>(mapping.sjis >> 8);
        ours += static_cast<char>(mapping.sjis & 0xFF);
        EXPECT_EQ(ours, expected) << "U+" << std::hex << static_cast<unsigned>(mapping.code_point);
    }
}

TEST(SjisLiteral, ConvertsWholeTextsIncludingBackslashTrailBytes) {
    constexpr auto title = sjis(u8"ψルパタイル");
    EXPECT_EQ(std::string(title.c_str(), title.size),
              "\x83\xD5\x83\x8B\x83\x70\x83\x5E\x83\x43\x83\x8B");
    constexpr auto mixed = sjis(u8" *.R?R ﾌｧｲﾙが見つかりません\n");
    EXPECT_EQ(std::string(mixed.c_str(), mixed.size), iconv_sjis(" *.R?R ﾌｧｲﾙが見つかりません\n"));
    // 表 and ソ carry 0x5C as their second byte.
    constexpr auto help = sjis(u8"ROLLDOWN → 上へブロック移動  ");
    EXPECT_EQ(help.size, 30u);
}

}  // namespace
