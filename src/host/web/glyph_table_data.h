// The glyph table made at build time by make_glyph_table (glyph_table.h has its layout).
#pragma once

#include <cstddef>

namespace host {

extern const unsigned char glyph_table_bytes[];
extern const std::size_t glyph_table_size;

}  // namespace host
