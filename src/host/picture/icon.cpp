/*
 * Cuts a rectangle out of the picture and enlarges it by copying palette indices, so colours are
 * not mixed; write_icon_png then stores the result with its margin transparent.
 */
#include "host/picture/icon.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace host {

IndexedImage icon_from_picture(const Picture& picture, const PictureRect& crop, int size) {
    if (crop.width <= 0 || crop.height <= 0 || crop.x < 0 || crop.y < 0 ||
        crop.x + crop.width > picture_width || crop.y + crop.height > picture_height)
        throw std::invalid_argument("the icon's part lies outside the picture");
    const int longer_side = std::max(crop.width, crop.height);
    if (size < longer_side) throw std::invalid_argument("the icon is smaller than its part");
    // Whole-number division: a 20 x 10 part in an icon of 48 gets scale 2 and covers 40 x 20,
    // placed at left 4 and top 14.
    const int scale = size / longer_side;
    const int left = (size - crop.width * scale) / 2;
    const int top = (size - crop.height * scale) / 2;

    IndexedImage icon;
    icon.width = size;
    icon.height = size;
    for (int index = 0; index < picture_colour_count; ++index)
        icon.palette.push_back(picture_colour(index));
    // This entry lands at icon_transparent_index, one past the picture's colours, so the margin
    // shares no index with them.
    icon.palette.push_back({0, 0, 0});
    icon.indices.assign(static_cast<std::size_t>(size * size),
                        static_cast<uint8_t>(icon_transparent_index));
    for (int y = 0; y < crop.height * scale; ++y) {
        // Each source row and pixel is repeated scale times.
        const uint8_t* source = picture.row(crop.y + y / scale) + crop.x;
        uint8_t* target = icon.indices.data() + static_cast<std::size_t>((top + y) * size + left);
        for (int x = 0; x < crop.width * scale; ++x) target[x] = source[x / scale];
    }
    return icon;
}

bool write_icon_png(const std::string& path, const IndexedImage& icon) {
    return write_indexed_png(path, icon, icon_transparent_index);
}

}  // namespace host
