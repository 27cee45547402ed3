// The PC-98's character generator stood in for by the Shinonome bitmap fonts: an 8 x 16 glyph
// for every one-byte character (JIS X 0201) and a 16 x 16 glyph for every full-width one
// (JIS X 0208), read once with FreeType.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

constexpr int glyph_height = 16;
constexpr int half_glyph_width = 8;
constexpr int full_glyph_width = 16;

// One row a byte, bit 7 the leftmost pixel.
using HalfGlyph = std::array<uint8_t, glyph_height>;
// One row a word, bit 15 the leftmost pixel.
using FullGlyph = std::array<uint16_t, glyph_height>;

// Where the fonts are read from: RUPA_FONT_DIR when set, else the Debian font folder.
std::string font_directory();
// The font files read from a folder: the one-byte font, then the full-width one.
std::array<std::string, 2> font_files(const std::string& directory);

// Shift-JIS to the JIS X 0208 code (row byte << 8 | cell byte, both 21h..7Eh); 0 when the
// two bytes are no JIS X 0208 position.
uint16_t sjis_to_jis(uint8_t lead, uint8_t trail);

class Fonts {
  public:
    // Reads both fonts from the folder. Throws std::runtime_error naming the missing file
    // and the package that has it.
    explicit Fonts(const std::string& directory = font_directory());
    // The same glyphs from a table that encode_glyph_table wrote (glyph_table.h), with no font
    // files and no FreeType. Throws std::runtime_error when the table is not one.
    explicit Fonts(std::span<const uint8_t> glyph_table);

    // The glyph of a one-byte character; a box for control bytes and codes with no character.
    const HalfGlyph& half(uint8_t byte) const { return half_[byte]; }
    // The glyph of a full-width character; the geta mark for codes the font does not have.
    const FullGlyph& full(uint8_t lead, uint8_t trail) const;

  private:
    std::array<HalfGlyph, 256> half_{};
    // JIS X 0208 rows and cells 21h..7Eh, 94 x 94.
    std::vector<FullGlyph> full_;
    std::vector<bool> full_present_;
    FullGlyph full_stand_in_{};
};

}  // namespace host
