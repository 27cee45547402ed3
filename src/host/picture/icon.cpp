#include "host/picture/icon.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace host {

namespace {

constexpr int png_bit_depth = 8;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; nothing here that needs a destructor lives in this frame
// past setjmp.
bool write_rows(std::FILE* file, const IndexedImage& icon, const std::vector<png_color>& palette,
                const std::vector<png_byte>& alpha) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(icon.width),
                 static_cast<png_uint_32>(icon.height), png_bit_depth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    png_write_info(png, info);
    for (int y = 0; y < icon.height; ++y)
        png_write_row(png, icon.indices.data() + static_cast<std::size_t>(y * icon.width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

IndexedImage icon_from_picture(const Picture& picture, const PictureRect& crop, int size) {
    if (crop.width <= 0 || crop.height <= 0 || crop.x < 0 || crop.y < 0 ||
        crop.x + crop.width > picture_width || crop.y + crop.height > picture_height)
        throw std::invalid_argument("the icon's part lies outside the picture");
    const int longer_side = std::max(crop.width, crop.height);
    if (size < longer_side) throw std::invalid_argument("the icon is smaller than its part");
    const int scale = size / longer_side;
    const int left = (size - crop.width * scale) / 2;
    const int top = (size - crop.height * scale) / 2;

    IndexedImage icon;
    icon.width = size;
    icon.height = size;
    for (int index = 0; index < picture_colour_count; ++index)
        icon.palette.push_back(picture_colour(index));
    icon.palette.push_back({0, 0, 0});
    icon.indices.assign(static_cast<std::size_t>(size * size),
                        static_cast<uint8_t>(icon_transparent_index));
    for (int y = 0; y < crop.height * scale; ++y) {
        const uint8_t* source = picture.row(crop.y + y / scale) + crop.x;
        uint8_t* target = icon.indices.data() + static_cast<std::size_t>((top + y) * size + left);
        for (int x = 0; x < crop.width * scale; ++x) target[x] = source[x / scale];
    }
    return icon;
}

bool write_icon_png(const std::string& path, const IndexedImage& icon) {
    if (icon.width <= 0 || icon.height <= 0 || icon.palette.empty() ||
        icon.indices.size() != static_cast<std::size_t>(icon.width) * icon.height)
        return false;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    for (std::size_t index = 0; index < icon.palette.size(); ++index) {
        const platform::Rgb rgb = icon.palette[index];
        palette.push_back({rgb.red, rgb.green, rgb.blue});
        alpha.push_back(index == static_cast<std::size_t>(icon_transparent_index) ? 0 : 255);
    }
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    if (!write_rows(file.get(), icon, palette, alpha)) return false;
    return std::fclose(file.release()) == 0;
}

}  // namespace host
