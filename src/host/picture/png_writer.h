// Screenshots: the composited picture as an indexed PNG whose palette is the picture's
// colours, so that a file compares pixel for pixel by colour index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/compositor.h"

namespace host {

// Writes the picture, 640 x 400, one palette entry a picture colour. False when it cannot.
bool write_png(const std::string& path, const Picture& picture);

// An indexed PNG read back: its size, its palette and one index a pixel.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<platform::Rgb> palette;
    std::vector<uint8_t> indices;
    uint8_t at(int x, int y) const { return indices[static_cast<std::size_t>(y * width + x)]; }
};
// Writes an indexed image as a palette PNG; transparent_index, when given, is the one fully
// transparent entry. False when it cannot, or when the image is empty or its size is wrong.
bool write_indexed_png(const std::string& path, const IndexedImage& image,
                       std::optional<int> transparent_index = std::nullopt);
// Nothing when the file is missing, unreadable or not an 8-bit-or-less palette PNG.
std::optional<IndexedImage> read_indexed_png(const std::string& path);

}  // namespace host
