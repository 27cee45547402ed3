// The code page 932 tables against glibc's iconv, which they were made from: every byte,
// every pair of bytes and every code point, both ways, and whole texts that fail part-way.
#include "text/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/shift_jis.h"

namespace {

// iconv of a whole text as the program used it: the result, or nothing on any error.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Iconv() {
        if (usable()) iconv_close(handle_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool usable() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::string> operator()(const std::string& text) {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> input(text.begin(), text.end());
        std::vector<char> output(text.size() * 4 + 16);
        char* in = input.data();
        char* out = output.data();
        std::size_t in_left = input.size(), out_left = output.size();
        if (iconv(handle_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1))
            return std::nullopt;
        return std::string(output.data(), output.size() - out_left);
    }

  private:
    iconv_t handle_;
};

std::string utf8_of(char32_t code) {
    std::string text;
    cp932::append_utf8(text, code);
    return text;
}

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += static_cast<char>(value);
    return text;
}

std::string shown(const std::optional<std::string>& text) {
    if (!text) return "(none)";
    std::string hex;
    for (unsigned char c : *text)
        hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
    return hex;
}

class Cp932 : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(to_utf8.usable());
        ASSERT_TRUE(from_utf8.usable());
    }
    Iconv to_utf8{"UTF-8", "CP932"};
    Iconv from_utf8{"CP932", "UTF-8"};
};

TEST_F(Cp932, EveryByteAloneConvertsAsIconvDoes) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        const auto expected = to_utf8(text);
        EXPECT_EQ(shown(cp932::to_utf8(text)), shown(expected)) << "byte " << byte;
        const auto code = cp932::single_byte(static_cast<uint8_t>(byte));
        EXPECT_EQ(shown(code ? std::optional(utf8_of(*code)) : std::nullopt), shown(expected))
            << "byte " << byte;
    }
}

// Every two bytes, lead or not: the pairs and the bytes that stand alone side by side.
TEST_F(Cp932, EveryTwoBytesConvertAsIconvDoes) {
    int characters = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string text = bytes({first, second});
            const auto expected = to_utf8(text);
            const auto got = cp932::to_utf8(text);
            ASSERT_EQ(shown(got), shown(expected)) << "bytes " << first << " " << second;
            if (!shift_jis::is_lead_byte(static_cast<uint8_t>(first))) continue;
            const char32_t code =
                cp932::double_byte(static_cast<uint8_t>(first), static_cast<uint8_t>(second));
            EXPECT_EQ(shown(code ? std::optional(utf8_of(code)) : std::nullopt), shown(expected));
            if (code != 0) ++characters;
        }
    }
    EXPECT_GT(characters, 7000);  // the tables are not empty
}

// The screen's full-width characters as the earlier iconv-filled rows gave them.
TEST_F(Cp932, DoubleToUtf8KeepsItsStandIns) {
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            std::string expected = shift_jis::double_stand_in;
            if (shift_jis::is_lead_byte(static_cast<uint8_t>(lead))) {
                const auto converted = to_utf8(bytes({lead, trail}));
                if (converted && !converted->empty() &&
                    static_cast<unsigned char>((*converted)[0]) >= 0x20)
                    expected = *converted;
            }
            ASSERT_EQ(
                shift_jis::double_to_utf8(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)),
                expected)
                << lead << " " << trail;
        }
    }
}

// Every code point, beyond the BMP too (where only the tag characters, dropped, convert);
// several code points go to the same bytes, and each must pick iconv's.
TEST_F(Cp932, EveryCodePointConvertsBackAsIconvDoes) {
    int converted = 0;
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const std::string text = utf8_of(code);
        const auto expected = from_utf8(text);
        ASSERT_EQ(shown(cp932::from_utf8(text)), shown(expected))
            << "U+" << std::hex << static_cast<unsigned>(code);
        if (expected) ++converted;
    }
    EXPECT_GT(converted, 7000);
    // The many-to-one ones, spelled out.
    EXPECT_EQ(cp932::from_utf8("\xC2\xA5"), "\x5C");          // U+00A5
    EXPECT_EQ(cp932::from_utf8("\xE2\x80\x94"), "\x81\x5C");  // U+2014
    EXPECT_EQ(cp932::from_utf8("\xEF\xBD\x9E"), "\x81\x60");  // U+FF5E
    EXPECT_EQ(cp932::from_utf8(utf8_of(cp932::double_byte(0xFA, 0x40))), "\xFA\x40");
    EXPECT_EQ(cp932::from_utf8(utf8_of(cp932::double_byte(0xED, 0x40))), "\xFA\x5C");
}

// Whole texts: one character that does not convert, anywhere, and nothing comes back.
TEST_F(Cp932, WholeTextsConvertOrNothing) {
    const std::string to_cases[] = {
        "\x82\xA0\x82\xA2",          // あい
        "\x82\xA0\x85\x40\x82\xA2",  // a pair that is none in the middle
        "\x82\xA0\x80\x82\xA2",      // a byte that is none
        "ab\xFD"
        "cd",
        "\x82\xA0\x82",              // cut short
        "\x82\xA0\x82\x0A\x82\xA2",  // a lead byte before a control
        "",
    };
    for (const std::string& text : to_cases) {
        const auto expected = to_utf8(text);
        EXPECT_EQ(shown(cp932::to_utf8(text)), shown(expected)) << shown(text);
    }
    EXPECT_FALSE(cp932::to_utf8("\x82\xA0\x85\x40\x82\xA2"));

    const std::string from_cases[] = {
        "\xE3\x81\x82\xE3\x81\x84",          // あい
        "\xE3\x81\x82\xC3\xA9\xE3\x81\x84",  // é, which code page 932 lacks
        "a\xE2\x82\xAC"
        "b",  // the euro sign
        "a\xF0\x9F\x98\x80"
        "b",  // beyond the BMP
        "a\xF3\xA0\x80\x81"
        "b",  // a tag character, dropped
        "a\xC0\x80"
        "b",
        "a\xE0\x80\xAF"
        "b",
        "a\xF0\x80\x80\xAF"
        "b",  // overlong forms
        "a\xED\xA0\x80"
        "b",  // a surrogate
        "a\xF4\x90\x80\x80"
        "b",  // beyond U+10FFFF
        "a\xF8\x88\x80\x80\x80"
        "b",  // five bytes
        "a\x80"
        "b",
        "a\xE3\x81"
        "b",
        "a\xE3\x81",  // stray and cut-short forms
        "\xEF\xBB\xBF"
        "a",  // a byte order mark
        "",
    };
    for (const std::string& text : from_cases) {
        const auto expected = from_utf8(text);
        EXPECT_EQ(shown(cp932::from_utf8(text)), shown(expected)) << shown(text);
    }
    EXPECT_FALSE(cp932::from_utf8("\xE3\x81\x82\xC3\xA9\xE3\x81\x84"));
    EXPECT_EQ(cp932::from_utf8("a\xF3\xA0\x80\x81"
                               "b"),
              "ab");
}

// Random texts made of good characters and bad bytes, both ways.
TEST_F(Cp932, RandomTextsConvertAsIconvDoes) {
    std::mt19937 random(932);
    const std::vector<std::string> utf8_pieces = {"a",
                                                  "\\",
                                                  "~",
                                                  "\xC2\xA5",
                                                  "\xE3\x81\x82",
                                                  "\xEF\xBD\xB1",
                                                  "\xE2\x80\x94",
                                                  "\xC3\xA9",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xF3\xA0\x80\x81",
                                                  "\x80",
                                                  "\xC2",
                                                  "\xE3\x81",
                                                  "\xED\xA0\x80",
                                                  "\xC0\xAF",
                                                  "\xFF",
                                                  std::string(1, '\0')};
    const std::vector<std::string> cp932_pieces = {
        "a",    "\x5C",     "\x82\xA0", "\xB1",     "\x81",     "\x80",     "\xA0",
        "\xFD", "\xFA\x40", "\xED\x40", "\x85\x40", "\x82\x7F", "\xF0\x40", std::string(1, '\0')};
    for (int round = 0; round < 100000; ++round) {
        std::string utf8, sjis;
        const int length = static_cast<int>(random() % 6);
        for (int k = 0; k < length; ++k) {
            utf8 += utf8_pieces[random() % utf8_pieces.size()];
            sjis += cp932_pieces[random() % cp932_pieces.size()];
        }
        ASSERT_EQ(shown(cp932::from_utf8(utf8)), shown(from_utf8(utf8))) << shown(utf8);
        ASSERT_EQ(shown(cp932::to_utf8(sjis)), shown(to_utf8(sjis))) << shown(sjis);
    }
}

}  // namespace
