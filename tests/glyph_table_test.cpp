// The browser's glyph table: read back, it gives every glyph the fonts give, and a table that
// is not one is refused rather than read past its end.
#include "host/picture/glyph_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "host/picture/fonts.h"

namespace {

// The table is encoded from the fonts and decoded into a second Fonts, and the two are compared
// code by code.
TEST(GlyphTable, GivesEveryGlyphTheFontsGive) {
    const host::Fonts fonts;
    const std::vector<uint8_t> table = host::encode_glyph_table(fonts);
    const host::Fonts from_table{std::span<const uint8_t>(table)};
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(from_table.half(static_cast<uint8_t>(byte)),
                  fonts.half(static_cast<uint8_t>(byte)))
            << byte;
    // Every lead and trail byte, Shift-JIS pairs or not.
    for (int lead = 0; lead < 256; ++lead)
        for (int trail = 0; trail < 256; ++trail)
            ASSERT_EQ(from_table.full(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)),
                      fonts.full(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)))
                << std::hex << lead << " " << trail;
}

// Covers the whole 94 by 94 grid, 8836 codes. For example 3021h becomes 889Fh, and those two bytes
// must lead back to 3021h.
TEST(GlyphTable, JisAndShiftJisRoundTrip) {
    for (int row = 0x21; row <= 0x7E; ++row)
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            const auto jis = static_cast<uint16_t>(row << 8 | cell);
            // The lead byte is the high half, so the two halves are passed to the inverse in that
            // order.
            const uint16_t sjis = host::jis_to_sjis(jis);
            ASSERT_EQ(host::sjis_to_jis(static_cast<uint8_t>(sjis >> 8),
                                        static_cast<uint8_t>(sjis & 0xFF)),
                      jis)
                << std::hex << jis;
        }
}

// A table needs the right first bytes and exactly the right length: one byte more is refused just
// as one byte less is.
TEST(GlyphTable, RefusesWhatIsNoTable) {
    const std::vector<uint8_t> table = host::encode_glyph_table(host::Fonts());
    std::vector<uint8_t> bad_magic = table;
    bad_magic[0] = 'X';
    std::vector<uint8_t> short_by_one(table.begin(), table.end() - 1);
    std::vector<uint8_t> long_by_one = table;
    long_by_one.push_back(0);
    std::vector<uint8_t> only_magic(table.begin(), table.begin() + 8);
    // Pointers are listed so that the loop does not copy four whole tables.
    for (const std::vector<uint8_t>* broken :
         {&bad_magic, &short_by_one, &long_by_one, &only_magic})
        EXPECT_THROW(host::Fonts{std::span<const uint8_t>(*broken)}, std::runtime_error);
}

}  // namespace
