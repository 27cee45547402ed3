/*
 * Writes and reads palette PNGs through libpng. Both public writers turn their input into a
 * palette and a list of row pointers and hand these to write_file, which opens the file and lets
 * write_rows do the libpng work; reading goes through read_rows in the same way. The file handle
 * and the vectors live in the outer functions, so an error jump inside the inner ones skips none
 * of their destructors.
 */
#include "host/picture/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace host {

namespace {

constexpr int png_bit_depth = 8;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the functions below keep every object that needs a
// destructor outside the frame that setjmp marks. alpha, when not empty, is the palette's tRNS.
bool write_rows(std::FILE* file, int width, int height, const uint8_t* const* rows,
                const std::vector<png_color>& palette, const std::vector<png_byte>& alpha) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when it marks the spot and non-zero when libpng jumps back after an error,
    // so this branch cleans up both after a missing info struct and after a failure in the calls
    // below.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 png_bit_depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!alpha.empty())
        png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rows[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The rows are borrowed pointers: the pixels behind them must stay alive and unmoved until this
// returns. Opening the file empties one that is already there.
bool write_file(const std::string& path, int width, int height,
                const std::vector<const uint8_t*>& rows, const std::vector<png_color>& palette,
                const std::vector<png_byte>& alpha) {
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    if (!write_rows(file.get(), width, height, rows.data(), palette, alpha)) return false;
    // Buffered bytes may reach the disk only at the close, so its result decides success.
    // release() keeps FileCloser from closing the file a second time.
    return std::fclose(file.release()) == 0;
}

// Fills image as it goes, so after a false return it may be half filled; read_indexed_png then
// drops it.
bool read_rows(std::FILE* file, IndexedImage& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    png_colorp colours = nullptr;
    int colour_count = 0;
    // Everything is checked before the size is cast to int or used to allocate. Interlaced files
    // are refused because the loop below goes over the rows just once.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || bit_depth > png_bit_depth ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
        png_get_PLTE(png, info, &colours, &colour_count) == 0 || width == 0 || height == 0 ||
        width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // With packing, a row of 10 pixels at 4 bits comes out as 10 bytes instead of 5, which matches
    // the stride of image.indices. It must be set before png_read_update_info.
    if (bit_depth < png_bit_depth) png_set_packing(png);  // one byte an index
    png_read_update_info(png, info);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.palette.clear();
    // The palette still belongs to libpng, so it is copied before the read struct is destroyed.
    for (int i = 0; i < colour_count; ++i)
        image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    image.indices.assign(static_cast<std::size_t>(width) * height, 0);
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, image.indices.data() + y * width, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture) {
    std::vector<png_color> palette;
    for (int index = 0; index < picture_colour_count; ++index) {
        const platform::Rgb rgb = picture_colour(index);
        palette.push_back({rgb.red, rgb.green, rgb.blue});
    }
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < picture_height; ++y) rows.push_back(picture.row(y));
    return write_file(path, picture_width, picture_height, rows, palette, {});
}

bool write_indexed_png(const std::string& path, const IndexedImage& image,
                       std::optional<int> transparent_index) {
    // The index count must be exactly width x height, since the row pointers below are computed
    // from the width alone.
    if (image.width <= 0 || image.height <= 0 || image.palette.empty() ||
        image.indices.size() != static_cast<std::size_t>(image.width) * image.height)
        return false;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    for (std::size_t index = 0; index < image.palette.size(); ++index) {
        const platform::Rgb rgb = image.palette[index];
        palette.push_back({rgb.red, rgb.green, rgb.blue});
        // Tests whether an index was given, not its value, so entry 0 can be the transparent one.
        // Three entries with index 2 give 255, 255, 0; without an index alpha stays empty and no
        // tRNS is written.
        if (transparent_index)
            alpha.push_back(index == static_cast<std::size_t>(*transparent_index) ? 0 : 255);
    }
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < image.height; ++y)
        rows.push_back(image.indices.data() + static_cast<std::size_t>(y) * image.width);
    return write_file(path, image.width, image.height, rows, palette, alpha);
}

std::optional<IndexedImage> read_indexed_png(const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    IndexedImage image;
    if (!read_rows(file.get(), image)) return std::nullopt;
    return image;
}

}  // namespace host
