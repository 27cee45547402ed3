// The character generator's glyphs as one compact table, written at build time from the fonts
// (FreeType) and read back where there is no FreeType (the browser). The table is:
//   "RUPAGLY1"; 256 one-byte glyphs of 16 rows; the full-width stand-in, 16 rows of two bytes
//   (high byte first); one bit a JIS X 0208 position, row by row (bit 7 first), set where the
//   font has a glyph of its own; then those glyphs, 16 rows of two bytes each, in that order.
// A position whose glyph is the stand-in itself is stored as missing: it shows the same.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/fonts.h"

namespace host {

std::vector<uint8_t> encode_glyph_table(const Fonts& fonts);

// The Shift-JIS bytes of a JIS X 0208 code (row << 8 | cell, both 21h..7Eh), lead byte high.
uint16_t jis_to_sjis(uint16_t jis);

}  // namespace host
