// The fonts' glyph table (glyph_table.h) kept in the user's cache, so that a start reads one
// small file instead of having FreeType unpack and render two font files. The cache is written
// for the very font files it was made from: it is used only while their paths, sizes and change
// times are the same, and only when its checksum and the table itself hold; anything else is
// ignored and the fonts are read again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/picture/fonts.h"

namespace host {

// $XDG_CACHE_HOME/rupa/glyphs (an absolute XDG_CACHE_HOME only), else ~/.cache/rupa/glyphs;
// empty when there is no home to put it in.
std::string glyph_cache_path();

// What the cache must match: the font files' paths, sizes and change times. Nothing when a
// font file cannot be looked at.
std::optional<std::string> glyph_cache_key(const std::string& font_directory);

// The cache file's bytes for a table under a key, and the table back out of them: nothing
// when the key differs or the bytes are damaged.
std::vector<uint8_t> encode_glyph_cache(const std::string& key, std::span<const uint8_t> table);
std::optional<std::vector<uint8_t>> decode_glyph_cache(const std::string& key,
                                                       std::span<const uint8_t> bytes);

// The fonts of the folder: from the cache when it holds them, else read from the files and the
// cache written anew (atomically; a cache that cannot be written is no error). Throws as
// Fonts(directory) does when the font files are missing. An empty cache_path uses no cache.
Fonts cached_fonts(const std::string& font_directory, const std::string& cache_path);

}  // namespace host
