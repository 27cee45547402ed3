// The PC-98 picture composed from text cells and graphics planes.
#ifdef RUPA_HAVE_PICTURE

#include "host/picture/compositor.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/picture/fonts.h"
#include "pc98/graphics.h"
#include "platform/machine.h"
#include "support/test_machine.h"
#include "text/sjis_literal.h"

namespace {

using host::HalfGlyph;
using host::Picture;
using host::PictureRect;

// A picture pixel is a colour index: graphics colours count from 0, and text colour c is text_base
// + c. Black text therefore has an index of its own, distinct from graphics colour 0.
constexpr int text_base = host::text_colour_base;

// Puts text and graphics on the test machine, lets the compositor build the picture and compares
// single cells of it with glyphs taken straight from the fonts. The fonts are shared by all tests
// of the suite, while the compositor is new for each test.
class CompositorTest : public rupa_test::MachineTest {
  protected:
    // GoogleTest runs this before it constructs the first test object. That order matters, because
    // compositor_ is initialised from *fonts_ and the pointer is null until then.
    static void SetUpTestSuite() { fonts_ = std::make_unique<host::Fonts>(); }
    static void TearDownTestSuite() { fonts_.reset(); }

    // Leaves its attribute and the moved position set on the text screen. The length comes from
    // the string, so a full-width character is passed as its two bytes in one call.
    static void put(int row, int column, uint8_t attribute, const std::string& bytes) {
        platform::TextScreen& text = platform::machine().text;
        text.set_attribute(attribute);
        text.set_position(row, column);
        text.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    const std::vector<PictureRect>& update() {
        const platform::Machine& machine = platform::machine();
        return compositor_.update(machine.text, machine.graphics);
    }
    // For tests that look at pixels and have no use for the list of changed rectangles.
    const Picture& compose() {
        update();
        return compositor_.picture();
    }
    // Which pixels of a cell have this colour index, one bit a pixel as in a glyph.
    static HalfGlyph cell_pixels(const Picture& picture, int row, int column, int index) {
        // A cell is 8 by 16 pixels, so row 4, column 9 starts at pixel (72, 64). The leftmost
        // pixel goes to bit 80h, the layout of the font glyphs, which allows a direct comparison.
        HalfGlyph bits{};
        for (int line = 0; line < host::glyph_height; ++line)
            for (int x = 0; x < host::half_glyph_width; ++x)
                if (picture.at(column * 8 + x, row * 16 + line) == index)
                    bits[line] = static_cast<uint8_t>(bits[line] | 0x80 >> x);
        return bits;
    }
    // Works on its own copy, so the glyph held by the fonts stays as it is.
    static HalfGlyph inverted(HalfGlyph glyph) {
        for (uint8_t& line : glyph) line = static_cast<uint8_t>(~line);
        return glyph;
    }
    // Mostly a guard: a comparison of two blank glyphs would succeed without proving anything.
    static int set_pixels(const HalfGlyph& glyph) {
        int count = 0;
        for (uint8_t line : glyph)
            for (int bit = 0; bit < 8; ++bit) count += (line >> bit) & 1;
        return count;
    }
    // A rectangle's outline: its first and last rows with pixels one run of pixels, the rows
    // between them that run's two ends alone.
    static bool is_hollow_box(const HalfGlyph& glyph) {
        int first = -1, last = -1;
        for (int row = 0; row < host::glyph_height; ++row) {
            if (glyph[row] == 0) continue;
            if (first < 0) first = row;
            last = row;
        }
        // The test for first < 0 comes first, as a blank glyph would otherwise be indexed at -1.
        // At least one row must lie between top and bottom, or there is nothing hollow.
        if (first < 0 || last - first < 2 || glyph[first] != glyph[last]) return false;
        const unsigned run = glyph[first];
        // The lowest and highest set bits are the two sides of the box. The row has pixels, so low
        // is not 0 and the divisions that follow are defined.
        const unsigned low = run & (~run + 1), high = std::bit_floor(run);
        // Shifted down to bit 0, an unbroken run is one less than a power of two. For 7Eh, low is
        // 2 and 3Fh & 40h is 0; a row with gaps such as 5Ah gives 2Dh & 2Eh = 2Ch and is rejected.
        if (low == high || ((run / low) & (run / low + 1)) != 0) return false;  // one run, wide
        // For a top row of 7Eh each row between must be 42h. A blank row fails as well, so the
        // sides have no gaps.
        for (int row = first + 1; row < last; ++row)
            if (glyph[row] != (low | high)) return false;
        return true;
    }
    // A full-width row has 16 bits, and its high byte is the left cell.
    static HalfGlyph full_half(const host::FullGlyph& glyph, bool left) {
        HalfGlyph half{};
        for (int line = 0; line < host::glyph_height; ++line)
            half[line] = static_cast<uint8_t>(left ? glyph[line] >> 8 : glyph[line] & 0xFF);
        return half;
    }

    static std::unique_ptr<host::Fonts> fonts_;
    // A new compositor has no earlier picture, so its first update covers the whole 640 by 400
    // pixels.
    host::Compositor compositor_{*fonts_};
};

std::unique_ptr<host::Fonts> CompositorTest::fonts_;

const HalfGlyph all_set = [] {
    HalfGlyph glyph;
    glyph.fill(0xFF);
    return glyph;
}();

// In these attributes the top three bits are the colour, bit 2 reverses the cell and bit 0 shows
// it: E5h is colour 7, reversed and shown.
TEST_F(CompositorTest, ReverseVideoInvertsTheWholeCell) {
    struct Case {
        const char* name;
        char character;
        uint8_t attribute;
    } cases[] = {
        {"reversed blank in red", ' ', 0x45},
        {"reversed A in white", 'A', 0xE5},
        {"reversed blank in black", ' ', 0x05},
    };
    for (const Case& c : cases) {
        rupa_test::switch_on_machine();
        compositor_.invalidate();
        put(4, 9, c.attribute, std::string(1, c.character));
        const Picture& picture = compose();
        const int colour = text_base + platform::attribute_colour(c.attribute);
        const HalfGlyph expected = inverted(fonts_->half(static_cast<uint8_t>(c.character)));
        // The two checks together account for all 128 pixels: those in the text colour and, with
        // no graphics behind, the rest at index 0. For black on black this works because text_base
        // and 0 are different indices.
        EXPECT_EQ(cell_pixels(picture, 4, 9, colour), expected) << c.name;
        EXPECT_EQ(cell_pixels(picture, 4, 9, 0), inverted(expected)) << c.name;
        if (c.character == ' ') {
            EXPECT_EQ(expected, all_set) << c.name << ": a solid block";
        }
    }
}

TEST_F(CompositorTest, HiddenCharactersLetTheGraphicsShow) {
    // Without this the graphics stay out of the picture, and the hidden cell would show index 0
    // and not 14.
    setup_graphics_display();
    fill_box(0, 0, 639, 399, 14);
    put(2, 5, 0xE0, "A");  // white, display bit 0
    put(2, 6, 0xE1, "A");  // the same, shown
    const Picture& picture = compose();
    EXPECT_EQ(cell_pixels(picture, 2, 5, 14), all_set);
    EXPECT_EQ(cell_pixels(picture, 2, 6, text_base + 7), fonts_->half('A'));
    EXPECT_GT(set_pixels(fonts_->half('A')), 0);
}

TEST_F(CompositorTest, BlackTextIsDrawnBlackOverColouredGraphics) {
    setup_graphics_display();
    fill_box(0, 0, 639, 399, 13);
    put(7, 30, 0x01, "A");
    const Picture& picture = compose();
    const HalfGlyph glyph = fonts_->half('A');
    EXPECT_EQ(cell_pixels(picture, 7, 30, text_base), glyph);
    EXPECT_EQ(cell_pixels(picture, 7, 30, 13), inverted(glyph));
    // The index alone does not say what is seen, so the actual colours are checked too: text black
    // has no light in it, while the box behind has some blue.
    const platform::Rgb black = host::picture_colour(text_base);
    EXPECT_EQ(black.red + black.green + black.blue, 0);
    EXPECT_NE(host::picture_colour(13).blue, 0);
}

TEST_F(CompositorTest, AFullWidthCharacterSpansItsTwoCells) {
    constexpr auto ru = sjis(u8"ル");
    // The two bytes 83h 8Bh go to columns 20 and 21, which are pixels 160 to 175. C1h is colour 6,
    // shown.
    put(1, 20, 0xC1, ru.c_str());
    const Picture& picture = compose();
    const host::FullGlyph& glyph = fonts_->full(0x83, 0x8B);
    const HalfGlyph left = full_half(glyph, true), right = full_half(glyph, false);
    EXPECT_GT(set_pixels(left), 0);
    EXPECT_GT(set_pixels(right), 0);
    EXPECT_EQ(cell_pixels(picture, 1, 20, text_base + 6), left);
    EXPECT_EQ(cell_pixels(picture, 1, 21, text_base + 6), right);
    // The next cell must stay free of the text colour, so the glyph does not spill over its two
    // cells.
    EXPECT_EQ(set_pixels(cell_pixels(picture, 1, 22, text_base + 6)), 0);
}

// The same face's ISO 8859-1 edition, where the yen sign is A5h and 5Ch the backslash.
HalfGlyph latin1_glyph(unsigned long code) {
    // Stays blank if the library, the file or the character is not available. The caller has to
    // check for that.
    HalfGlyph glyph{};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const std::string path = host::font_directory() + "/shnm8x16a.pcf.gz";
    if (FT_Init_FreeType(&library) != 0) return glyph;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
        // The first character map and the first bitmap size of the file are selected, so it must
        // have at least one of each.
        FT_Set_Charmap(face, face->charmaps[0]);
        FT_Select_Size(face, 0);
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 means that the font has no such character, and its substitute glyph must not be
        // taken for it. The monochrome target gives one bit a pixel with the leftmost in bit 80h,
        // as in HalfGlyph.
        if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            // The ascender is in 64ths of a pixel, and bitmap_top counts up from the baseline.
            // With an ascender of 896 (14 pixels) and a bitmap_top of 11 the bitmap starts at row
            // 3.
            const int top =
                static_cast<int>(face->size->metrics.ascender >> 6) - face->glyph->bitmap_top;
            // Rows that fall outside the cell are skipped, as they would be written beyond the
            // array. One byte is read from each row, enough for a glyph 8 pixels wide.
            for (unsigned y = 0; y < bitmap.rows; ++y)
                if (top + static_cast<int>(y) >= 0 &&
                    top + static_cast<int>(y) < host::glyph_height)
                    glyph[top + y] = bitmap.buffer[y * bitmap.pitch];
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}

TEST_F(CompositorTest, Byte5CShowsTheYenSign) {
    put(0, 0, 0xE1, "\\");
    // The C++ literal is a single byte, 5Ch.
    const HalfGlyph shown = cell_pixels(compose(), 0, 0, text_base + 7);
    const HalfGlyph yen = latin1_glyph(0xA5), backslash = latin1_glyph(0x5C);
    ASSERT_GT(set_pixels(yen), 0) << "the ISO 8859-1 Shinonome font is needed for this test";
    EXPECT_EQ(shown, yen);
    EXPECT_NE(shown, backslash);
}

TEST_F(CompositorTest, BytesWithoutACharacterShowAStandIn) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"control byte 01h", "\x01"},
        {"escape 1Bh", "\x1B"},
        {"DEL 7Fh", "\x7F"},
        {"80h", "\x80"},
        {"A0h", "\xA0"},
        {"E0h alone at the end", "\xE0"},
        {"FDh", "\xFD"},
        {"lead byte 83h with nothing after it", "\x83"},
    };
    // The fonts' glyph of NUL, which no font has: a hollow box, and the same for every byte
    // below.
    const HalfGlyph box = fonts_->half(0x00);
    // Comparing every case with this glyph is worth something only if it is a visible box and not
    // blank.
    ASSERT_TRUE(is_hollow_box(box));
    for (const Case& c : cases) {
        rupa_test::switch_on_machine();
        put(3, 3, 0xE1, c.bytes);
        // A lead byte with nothing after it must stay a single cell. If it were taken as half of a
        // pair, it would also change the neighbouring cell.
        EXPECT_EQ(platform::machine().text.cell(3, 3).kind, platform::CellKind::single) << c.name;
        EXPECT_EQ(cell_pixels(compose(), 3, 3, text_base + 7), box) << c.name;
    }
    // Characters that the fonts have show themselves, not the box.
    constexpr auto katakana_ru = sjis(u8"ﾙ");
    for (const std::string& bytes :
         {std::string("A"), std::string(katakana_ru.c_str()), std::string("~")}) {
        rupa_test::switch_on_machine();
        put(3, 3, 0xE1, bytes);
        const HalfGlyph shown = cell_pixels(compose(), 3, 3, text_base + 7);
        EXPECT_NE(shown, box) << bytes;
        EXPECT_GT(set_pixels(shown), 0) << bytes;
    }
}

TEST_F(CompositorTest, FullWidthCodesWithoutAGlyphShowTheGetaMark) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"unassigned JIS row 9 (85 40)", "\x85\x40"},
        {"user-defined area (F0 40)", "\xF0\x40"},
        {"trail byte out of range (81 20)", "\x81\x20"},
        {"trail byte 7Fh (88 7F)", "\x88\x7F"},
    };
    const host::FullGlyph& geta = fonts_->full(0x81, 0xAC);  // 〓
    for (const Case& c : cases) {
        rupa_test::switch_on_machine();
        put(5, 40, 0xE1, c.bytes);
        ASSERT_EQ(platform::machine().text.cell(5, 40).kind, platform::CellKind::lead_half)
            << c.name;
        const Picture& picture = compose();
        EXPECT_EQ(cell_pixels(picture, 5, 40, text_base + 7), full_half(geta, true)) << c.name;
        EXPECT_EQ(cell_pixels(picture, 5, 41, text_base + 7), full_half(geta, false)) << c.name;
    }
    EXPECT_GT(set_pixels(full_half(geta, true)), 0);
}

TEST(ShiftJisToJis, ConvertsByArithmetic) {
    struct Case {
        uint8_t lead, trail;
        // 0 marks a pair without a JIS code: trail bytes 7Fh, below 40h or above FCh, and lead
        // bytes other than 81h to 9Fh and E0h to EFh.
        uint16_t jis;
    } cases[] = {
        {0x81, 0x40, 0x2121}, {0x82, 0xA0, 0x2422}, {0x83, 0x8B, 0x256B}, {0x88, 0x9F, 0x3021},
        {0x81, 0x7E, 0x215F}, {0x81, 0x80, 0x2160}, {0x81, 0x9E, 0x217E}, {0x9F, 0xFC, 0x5E7E},
        {0xE0, 0x40, 0x5F21}, {0xEA, 0xA4, 0x7426}, {0xEF, 0xFC, 0x7E7E}, {0x81, 0x7F, 0},
        {0x81, 0x3F, 0},      {0x81, 0xFD, 0},      {0x80, 0x40, 0},      {0xA0, 0x40, 0},
        {0xF0, 0x40, 0},      {0xFC, 0xFC, 0},
    };
    // For 83 8B the row is (83h - 81h) * 2 + 21h = 25h and the column 8Bh - 20h = 6Bh. Trail bytes
    // from 9Fh belong to the next row, so 88 9F gives 3021h. The bytes are printed as int, since
    // uint8_t would come out as a character.
    for (const Case& c : cases)
        EXPECT_EQ(host::sjis_to_jis(c.lead, c.trail), c.jis)
            << std::hex << int{c.lead} << " " << int{c.trail};
}

// The steps build on each other and must stay in this order: the same character again, for
// instance, changes nothing only because the step before it wrote it.
TEST_F(CompositorTest, OnlyWhatChangedIsRecomposedAndReported) {
    setup_graphics_display();
    auto& machine = platform::machine();
    struct Step {
        const char* name;
        void (*change)();
        std::vector<PictureRect> expected;
    } steps[] = {
        {"the first picture is whole", [] {}, {{0, 0, 640, 400}}},
        {"nothing changed", [] {}, {}},
        {"one character", [] { put(5, 10, 0xE1, "Q"); }, {{80, 80, 8, 16}}},
        {"the same character again", [] { put(5, 10, 0xE1, "Q"); }, {}},
        {"marks taken by another host",
         [] {
             // The text screen's own change marks are cleared before the compositor looks, yet it
             // must still report the cell. Row 6, column 12 is the rectangle at (96, 96).
             put(6, 12, 0xE1, "R");
             platform::machine().text.clear_dirty();
         },
         {{96, 96, 8, 16}}},
        {"one graphics pixel", [] { fill_box(100, 200, 100, 200, 3); }, {{96, 200, 8, 1}}},
        {"a box over two byte columns", [] { fill_box(14, 300, 17, 301, 5); }, {{8, 300, 16, 2}}},
        {"two cells far apart in rows",
         [] {
             // Column 79 starts at x 632 and row 24 at y 384. Two separate rectangles are
             // expected, not one that spans everything between them.
             put(0, 79, 0xE1, "a");
             put(24, 0, 0x41, "b");
         },
         {{632, 0, 8, 16}, {0, 384, 8, 16}}},
        {"a full-width character where a blank was",
         [] { put(9, 2, 0xE1, "\x82\xA0"); },
         {{16, 144, 16, 16}}},
        {"the attribute alone", [] { put(9, 2, 0xE5, "\x82\xA0"); }, {{16, 144, 16, 16}}},
        {"graphics display off",
         [] { platform::machine().graphics.set_display_on(false); },
         {{0, 0, 640, 400}}},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(update(), step.expected) << step.name;
        // A compositor without history builds the same state from nothing. Equal pixels show that
        // the partial updates have missed no change so far.
        host::Compositor fresh(*fonts_);
        fresh.update(machine.text, machine.graphics);
        EXPECT_EQ(compositor_.picture().pixels(), fresh.picture().pixels()) << step.name;
    }
}

TEST_F(CompositorTest, GraphicsShowOnlyWhileTheDisplayIsOn) {
    // Drawn before the display is started: the pixels are in memory but must not be seen, and they
    // appear later without being drawn again.
    fill_box(0, 0, 639, 399, 12);
    EXPECT_EQ(compose().at(320, 200), 0) << "display not started";
    setup_graphics_display();
    EXPECT_EQ(compose().at(320, 200), 12);
    EXPECT_EQ(compose().at(0, 0), 12);
}

TEST(PictureColours, GraphicsThroughThePaletteTextInItsDigitalColours) {
    for (int index = 0; index < host::graphics_colour_count; ++index) {
        const platform::Rgb expected = platform::palette_rgb(index),
                            got = host::picture_colour(index);
        // The channels are compared as int, so that a failure prints them as numbers.
        EXPECT_EQ(std::vector<int>({got.red, got.green, got.blue}),
                  std::vector<int>({expected.red, expected.green, expected.blue}))
            << "graphics colour " << index;
    }
    for (int colour = 0; colour < 8; ++colour) {
        const platform::Rgb expected = platform::text_colours[colour];
        const platform::Rgb got = host::picture_colour(text_base + colour);
        EXPECT_EQ(std::vector<int>({got.red, got.green, got.blue}),
                  std::vector<int>({expected.red, expected.green, expected.blue}))
            << "text colour " << colour;
    }
}

TEST(Fonts, AMissingFontNamesThePackageThatHasIt) {
    try {
        host::Fonts fonts("/nonexistent/fonts");
        // Reached only if the constructor does not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "fonts read from nowhere";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("xfonts-shinonome"), std::string::npos) << message;
        EXPECT_NE(message.find("/nonexistent/fonts/shnm8x16r.pcf.gz"), std::string::npos)
            << message;
        EXPECT_NE(message.find("RUPA_FONT_DIR"), std::string::npos) << message;
    }
}

TEST(Fonts, TheFolderComesFromRupaFontDir) {
    const char* before = std::getenv("RUPA_FONT_DIR");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = before ? before : "";
    setenv("RUPA_FONT_DIR", "/somewhere/else", 1);
    EXPECT_EQ(host::font_directory(), "/somewhere/else");
    unsetenv("RUPA_FONT_DIR");
    EXPECT_EQ(host::font_directory(), "/usr/share/fonts/X11/misc");
    // A variable that was not set before stays unset. The checks above are EXPECT and not ASSERT,
    // so a failure does not skip this step.
    if (before) setenv("RUPA_FONT_DIR", saved.c_str(), 1);
}

}  // namespace

#endif  // RUPA_HAVE_PICTURE
