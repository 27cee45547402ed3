#include "text/shift_jis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Both ranges are tried at their ends and just outside: 81 and 9F belong, 80 and A0 do not; E0 and
// FC belong, DF and FD do not.
TEST(ShiftJis, LeadBytesAreExactlyTheTwoRanges) {
    struct Case {
        uint8_t byte;
        bool lead;
    } cases[] = {{0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true},
                 {0x9F, true},  {0xA0, false}, {0xA1, false}, {0xDF, false}, {0xE0, true},
                 {0xFC, true},  {0xFD, false}, {0xFF, false}};
    for (const Case& c : cases)
        EXPECT_EQ(shift_jis::is_lead_byte(c.byte), c.lead) << "byte " << int{c.byte};
}

TEST(ShiftJis, ToUtf8ShowsEveryByteSafely) {
    // The controls literal is split before "b", which would otherwise be read as another hex digit
    // of \x7F.
    struct Case {
        const char* name;
        std::string sjis;
        std::string utf8;
    } cases[] = {
        {"ascii", "Ab1", "Ab1"},
        {"controls become spaces",
         "a\x1B\x07\x7F"
         "b",
         "a   b"},
        {"half-width katakana", "\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F"},
        {"a stray byte", "\x80", shift_jis::single_stand_in},
        {"a trail byte 5C is no backslash", "\x95\x5C", "\xE8\xA1\xA8"},  // 表
        {"a lead byte at the end", "a\x83", std::string("a") + shift_jis::single_stand_in},
        {"a pair that is no character", "\x85\x40", shift_jis::double_stand_in},
    };
    for (const Case& c : cases) EXPECT_EQ(shift_jis::to_utf8(c.sjis), c.utf8) << c.name;
}

TEST(ShiftJis, FromUtf8ConvertsOrRefuses) {
    // ソ (83 5C) and 表 (95 5C): a 5C second byte comes out as it is.
    EXPECT_EQ(shift_jis::from_utf8("\xE3\x82\xBD\xE8\xA1\xA8"), std::string("\x83\x5C\x95\x5C"));
    EXPECT_EQ(shift_jis::from_utf8("abc"), std::string("abc"));
    // Empty text is a valid result, distinct from the nullopt of a refusal.
    EXPECT_EQ(shift_jis::from_utf8(""), std::string());
    EXPECT_EQ(shift_jis::from_utf8("\xC3\xA9"), std::nullopt) << "e acute has no form";
    EXPECT_EQ(shift_jis::from_utf8("a\xFF"), std::nullopt) << "no valid UTF-8";
}

}  // namespace
