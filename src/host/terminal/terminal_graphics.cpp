#include "host/terminal/terminal_graphics.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>

#ifdef RUPA_HAVE_PICTURE
#include <zlib.h>

#include <array>
#include <unordered_map>
#endif

namespace host::terminal {

namespace {

constexpr const char* string_terminator = "\x1B\\";
// Mode 8452: after a sixel image the cursor stays beside it rather than going below.
constexpr const char* sixel_cursor_beside = "\x1B[?8452h";
constexpr const char* sixel_cursor_below = "\x1B[?8452l";
// Sixel display mode (DECSDM set): see PixelScreen::send_sixel().
constexpr const char* sixel_display_mode = "\x1B[?80h";
constexpr const char* sixel_scrolling_mode = "\x1B[?80l";
// Every image, quietly: the terminal sends no answer that could reach the game as keys.
constexpr const char* kitty_delete_all = "\x1B_Ga=d,d=A,q=2\x1B\\";

}  // namespace

std::string graphics_start_bytes(GraphicsMode mode) {
    return mode == GraphicsMode::sixel ? sixel_cursor_beside : "";
}

std::string graphics_end_bytes(GraphicsMode mode) {
    switch (mode) {
        case GraphicsMode::sixel:
            // Display mode too, should the program end within an image that set it.
            return std::string(sixel_cursor_below) + sixel_scrolling_mode;
        case GraphicsMode::kitty:
            return kitty_delete_all;
        case GraphicsMode::cells:
            break;
    }
    return {};
}

#ifdef RUPA_HAVE_PICTURE

namespace {

using platform::text_columns;
using platform::text_rows;

constexpr int sixel_band_height = 6;
constexpr char sixel_offset = 0x3F;  // a sixel's character: 3Fh plus its six bits
constexpr int shortest_sixel_repeat = 4;
constexpr int percent = 100;
constexpr int channel_maximum = 255;
constexpr std::size_t kitty_chunk_size = 4096;  // base64 bytes in one command at most
constexpr uint32_t first_kitty_image_id = 1;
constexpr int rgb_bytes = 3;
constexpr const char* base64_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void append_number(long value, std::string& out) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

void move_cursor(int row, int column, std::string& out) {
    out += "\x1B[";
    append_number(row + 1, out);
    out += ';';
    append_number(column + 1, out);
    out += 'H';
}

int to_percent(uint8_t channel) {
    return (channel * percent + channel_maximum / 2) / channel_maximum;
}

void append_sixels(char sixel, int count, std::string& out) {
    if (count >= shortest_sixel_repeat) {
        out += '!';
        append_number(count, out);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

void append_base64(const uint8_t* data, std::size_t size, std::string& out) {
    out.reserve(out.size() + (size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const uint32_t a = data[i];
        const uint32_t b = i + 1 < size ? data[i + 1] : 0;
        const uint32_t c = i + 2 < size ? data[i + 2] : 0;
        const uint32_t triple = a << 16 | b << 8 | c;
        out += base64_digits[triple >> 18 & 0x3F];
        out += base64_digits[triple >> 12 & 0x3F];
        out += i + 1 < size ? base64_digits[triple >> 6 & 0x3F] : '=';
        out += i + 2 < size ? base64_digits[triple & 0x3F] : '=';
    }
}

// kitty_command() onto the end of out.
void append_kitty_command(std::string_view control, std::string_view payload, std::string& out) {
    out += "\x1B_G";
    out += control;
    for (std::size_t start = 0; start < payload.size() || start == 0; start += kitty_chunk_size) {
        const bool more = start + kitty_chunk_size < payload.size();
        if (start == 0) {
            if (more) out += ",m=1";
        } else {
            out += more ? "\x1B_Gm=1" : "\x1B_Gm=0";
        }
        out += ';';
        out += payload.substr(start, kitty_chunk_size);
        out += string_terminator;
    }
}

}  // namespace

std::string kitty_command(std::string_view control, std::string_view payload) {
    std::string out;
    append_kitty_command(control, payload, out);
    return out;
}

namespace {

// The largest whole scale: beyond it a huge terminal would only cost bytes and memory.
constexpr int largest_scale = 8;
// In a sixel image, no colour: the pixel is left as it is.
constexpr uint16_t transparent = 0xFFFF;

int ceil_div(long a, long b) {
    return static_cast<int>((a + b - 1) / b);
}

platform::Rgb rgb_of(uint32_t pixel) {
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
            static_cast<uint8_t>(pixel)};
}

// The bands of an image whose pixels are colour registers or transparent, the registers it
// uses given in order; each band row of a colour starts with `left` empty sixels.
void append_sixel_bands(const std::vector<uint16_t>& pixels, int width, int height, int left,
                        const std::vector<uint16_t>& used, std::size_t registers,
                        std::string& out) {
    // A row of bits for each register the image uses, by its place in `used`.
    std::vector<uint8_t> slot(registers, 0);
    for (std::size_t i = 0; i < used.size(); ++i) slot[used[i]] = static_cast<uint8_t>(i);
    std::vector<uint8_t> bits(used.size() * static_cast<std::size_t>(width));
    std::vector<uint8_t> in_band(used.size());
    for (int top = 0; top < height; top += sixel_band_height) {
        if (top > 0) out += '-';
        const int band_rows = std::min(sixel_band_height, height - top);
        std::fill(bits.begin(), bits.end(), 0);
        std::fill(in_band.begin(), in_band.end(), 0);
        for (int y = 0; y < band_rows; ++y) {
            const uint16_t* row = pixels.data() + static_cast<std::size_t>(top + y) * width;
            const auto bit = static_cast<uint8_t>(1 << y);
            for (int x = 0; x < width; ++x) {
                if (row[x] == transparent) continue;
                const uint8_t s = slot[row[x]];
                bits[static_cast<std::size_t>(s) * width + x] |= bit;
                in_band[s] = 1;
            }
        }
        bool first_colour = true;
        for (std::size_t s = 0; s < used.size(); ++s) {
            if (in_band[s] == 0) continue;
            const uint8_t* row = bits.data() + s * width;
            int end = width;
            while (end > 0 && row[end - 1] == 0) --end;
            if (!first_colour) out += '$';
            first_colour = false;
            out += '#';
            append_number(used[s], out);
            if (left > 0) append_sixels(sixel_offset, left, out);
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end && row[x + run] == row[x]) ++run;
                append_sixels(static_cast<char>(sixel_offset + row[x]), run, out);
                x += run;
            }
        }
    }
}

// A whole sixel image; declared gives its size in the raster attributes. Its pixels are
// registers below registers.size(), or transparent.
std::string sixel_image(const std::vector<uint16_t>& pixels, int width, int height, int left,
                        int skipped_bands, bool declared,
                        const std::vector<platform::Rgb>& registers) {
    std::vector<uint8_t> is_used(registers.size(), 0);
    for (uint16_t index : pixels)
        if (index != transparent) is_used[index] = 1;
    std::vector<uint16_t> used;
    for (std::size_t index = 0; index < registers.size(); ++index)
        if (is_used[index] != 0) used.push_back(static_cast<uint16_t>(index));
    // Square pixels, and bits left clear paint nothing: the last band may reach below the cell.
    std::string out = "\x1BP0;1;0q\"1;1";
    if (declared) {
        out += ';';
        append_number(left + width, out);
        out += ';';
        append_number(skipped_bands * sixel_band_height + height, out);
    }
    // A register keeps its colour for good, so a terminal that shares its registers between
    // images never recolours one drawn before.
    for (const uint16_t index : used) {
        const platform::Rgb& rgb = registers[index];
        char definition[48];
        std::snprintf(definition, sizeof definition, "#%d;2;%d;%d;%d", index, to_percent(rgb.red),
                      to_percent(rgb.green), to_percent(rgb.blue));
        out += definition;
    }
    out.append(static_cast<std::size_t>(skipped_bands), '-');
    append_sixel_bands(pixels, width, height, left, used, registers.size(), out);
    out += string_terminator;
    return out;
}

uint32_t sixel_key(platform::Rgb rgb) {
    return static_cast<uint32_t>(to_percent(rgb.red)) << 16 |
           static_cast<uint32_t>(to_percent(rgb.green)) << 8 |
           static_cast<uint32_t>(to_percent(rgb.blue));
}

}  // namespace

ScreenMapping screen_mapping(CellSize cell, int columns, int rows, int first_row) {
    ScreenMapping m;
    cell.width = std::max(1, cell.width);
    cell.height = std::max(1, cell.height);
    m.screen_width = std::max(1, columns) * cell.width;
    m.screen_height = std::max(1, rows) * cell.height;
    m.shown_rows = std::clamp(rows, 1, text_rows);
    m.first_row = std::clamp(first_row, 0, text_rows - m.shown_rows);
    const int area_height = m.shown_rows * text_cell_height;
    const PictureLayout layout =
        fit_picture(m.screen_width, m.screen_height, picture_width, area_height);
    if (layout.whole_scale > 0) {
        m.numerator = std::min(layout.whole_scale, largest_scale);
        m.width = picture_width * m.numerator;
        m.height = area_height * m.numerator;
    } else {
        m.width = std::max(1, layout.width);
        m.height = std::max(1, layout.height);
        // The side that fills the terminal gives the fraction.
        const bool width_bound = layout.width == m.screen_width;
        m.numerator = width_bound ? m.width : m.height;
        m.denominator = width_bound ? picture_width : area_height;
    }
    const int common = std::gcd(m.numerator, m.denominator);
    m.numerator /= common;
    m.denominator /= common;
    m.x = (m.screen_width - m.width) / 2 / cell.width * cell.width;
    m.y = (m.screen_height - m.height) / 2 / cell.height * cell.height;
    return m;
}

bool keeps_lines(const ScreenMapping& mapping) {
    return host::keeps_lines(mapping.width, mapping.height, picture_width,
                             mapping.shown_rows * text_cell_height);
}

void set_scaler(const ScreenMapping& m, GraphicsMode mode, PictureScaler& scaler) {
    scaler.set_weight_steps(mode == GraphicsMode::sixel ? sixel_weight_steps : 0);
    scaler.set_size(
        m.width, m.height,
        {0, m.first_row * text_cell_height, picture_width, m.shown_rows * text_cell_height});
}

namespace {

// screen_pixels() into pixels, which keeps its memory from one call to the next.
void render_screen(const PictureScaler& scaler, const Picture& picture, const ScreenMapping& m,
                   int x, int y, int width, int height, std::vector<uint32_t>& pixels) {
    width = std::max(0, width);
    height = std::max(0, height);
    const uint32_t black = picture_palette(ChannelOrder::argb)[0] & 0xFFFFFF;
    pixels.assign(static_cast<std::size_t>(width) * height, black);
    // The part of the picture inside, in scaled coordinates.
    const int left = std::max(x, m.x), top = std::max(y, m.y);
    const int right = std::min(x + width, m.x + m.width);
    const int bottom = std::min(y + height, m.y + m.height);
    if (left >= right || top >= bottom) return;
    scaler.render(picture, {left - m.x, top - m.y, right - left, bottom - top},
                  pixels.data() + static_cast<std::size_t>(top - y) * width + (left - x), width);
    for (int row = top - y; row < bottom - y; ++row)
        for (int column = left - x; column < right - x; ++column)
            pixels[static_cast<std::size_t>(row) * width + column] &= 0xFFFFFF;
}

}  // namespace

std::vector<uint32_t> screen_pixels(const PictureScaler& scaler, const Picture& picture,
                                    const ScreenMapping& m, int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    render_screen(scaler, picture, m, x, y, width, height, pixels);
    return pixels;
}

std::vector<uint32_t> screen_pixels(const Picture& picture, const ScreenMapping& mapping, int x,
                                    int y, int width, int height, GraphicsMode mode) {
    PictureScaler scaler;
    set_scaler(mapping, mode, scaler);
    return screen_pixels(scaler, picture, mapping, x, y, width, height);
}

int sixel_join_cells(CellSize cell) {
    return std::max(1, sixel_join_pixels / std::max(1, cell.width));
}

uint32_t kitty_image_id(int row, int column, int columns) {
    const int tiles_per_row = ceil_div(std::max(1, columns), kitty_tile_columns);
    return first_kitty_image_id +
           static_cast<uint32_t>(row * tiles_per_row + column / kitty_tile_columns);
}

PixelScreen::PixelScreen(GraphicsMode mode, CellSize cell) : PixelScreen(mode, cell, Fonts()) {}

PixelScreen::PixelScreen(GraphicsMode mode, CellSize cell, Fonts fonts)
    : mode_(mode),
      cell_(usable_cell_size(cell.width, cell.height).value_or(native_cell_size)),
      fonts_(std::move(fonts)),
      compositor_(fonts_) {
    for (int index = 0; index < picture_colour_count; ++index)
        sixel_register(picture_colour(index));
    remap();
}

void PixelScreen::remap() {
    mapping_ = screen_mapping(cell_, columns_, rows_, first_row_);
    set_scaler(mapping_, mode_, scaler_);
    valid_ = false;
}

uint16_t PixelScreen::sixel_register(platform::Rgb rgb) {
    const uint32_t key = sixel_key(rgb);
    if (const auto known = sixel_registers_.find(key); known != sixel_registers_.end())
        return known->second;
    if (sixel_colours_.size() < sixel_register_count) {
        const auto index = static_cast<uint16_t>(sixel_colours_.size());
        sixel_colours_.push_back(rgb);
        sixel_registers_.emplace(key, index);
        return index;
    }
    // Every register taken: the nearest colour that has one.
    std::size_t best = 0;
    long best_distance = -1;
    for (std::size_t index = 0; index < sixel_colours_.size(); ++index) {
        const platform::Rgb& c = sixel_colours_[index];
        const long dr = c.red - rgb.red, dg = c.green - rgb.green, db = c.blue - rgb.blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = index;
            best_distance = distance;
        }
    }
    return static_cast<uint16_t>(best);
}

std::vector<uint16_t> PixelScreen::sixel_pixels(const std::vector<uint32_t>& pixels) {
    std::vector<uint16_t> out(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t pixel = pixels[i];
        // An open-addressed table in front of the registers: a frame meets each colour many
        // times.
        std::size_t slot = (pixel * 2654435761u) >> (32 - sixel_cache_bits);
        while (true) {
            SixelCacheEntry& entry = sixel_cache_[slot];
            if (entry.used && entry.pixel == pixel) {
                out[i] = entry.register_index;
                break;
            }
            if (!entry.used) {
                const uint16_t index = sixel_register(rgb_of(pixel));
                // Three quarters full, the table takes no more: probes stay short.
                if (sixel_cached_ < sixel_cache_size / 4 * 3) {
                    entry = {pixel, index, true};
                    ++sixel_cached_;
                }
                out[i] = index;
                break;
            }
            slot = (slot + 1) & (sixel_cache_size - 1);
        }
    }
    return out;
}

void PixelScreen::set_cell_size(CellSize cell) {
    const CellSize usable = usable_cell_size(cell.width, cell.height).value_or(native_cell_size);
    if (usable == cell_) return;
    cell_ = usable;
    remap();
}

void PixelScreen::set_screen_size(int columns, int rows) {
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    remap();
}

void PixelScreen::set_first_row(int row) {
    if (row == first_row_) return;
    first_row_ = row;
    remap();
}

std::string PixelScreen::clear_bytes() const {
    // Erased, the screen takes the background colour: the picture's black around the picture.
    const platform::Rgb black = picture_colour(0);
    char fill[48];
    std::snprintf(fill, sizeof fill, "\x1B[48;2;%d;%d;%dm", black.red, black.green, black.blue);
    std::string out = std::string("\x1B[0m") + fill + "\x1B[H\x1B[2J\x1B[0m";
    if (mode_ == GraphicsMode::kitty) out += kitty_delete_all;
    return out;
}

namespace {

// The cells the picture reaches: [first, end) along each axis.
struct CellRange {
    int first_column = 0, end_column = 0, first_row = 0, end_row = 0;
    int columns() const { return end_column - first_column; }
    bool contains(int row, int column) const {
        return row >= first_row && row < end_row && column >= first_column && column < end_column;
    }
};
CellRange picture_cells(const ScreenMapping& m, CellSize cell) {
    return {m.x / cell.width, ceil_div(m.x + m.width, cell.width), m.y / cell.height,
            ceil_div(m.y + m.height, cell.height)};
}
std::size_t cell_index(const CellRange& range, int row, int column) {
    return static_cast<std::size_t>(row - range.first_row) * range.columns() +
           (column - range.first_column);
}

}  // namespace

bool PixelScreen::cell_differs(int row, int column) const {
    // The picture pixels the cell's screen pixels are drawn from.
    const PictureRect source =
        scaler_.source_rect({column * cell_.width - mapping_.x, row * cell_.height - mapping_.y,
                             cell_.width, cell_.height});
    const Picture& picture = compositor_.picture();
    for (int y = source.y; y < source.y + source.height; ++y)
        if (std::memcmp(picture.row(y) + source.x, shown_->row(y) + source.x,
                        static_cast<std::size_t>(source.width)) != 0)
            return true;
    return false;
}

void PixelScreen::mark_changed(const PictureRect& rect, std::vector<bool>& send) const {
    const CellRange range = picture_cells(mapping_, cell_);
    const PictureRect scaled = scaler_.scaled_rect(rect);
    if (scaled.width <= 0 || scaled.height <= 0) return;
    const int x0 = mapping_.x + scaled.x, x1 = x0 + scaled.width;
    const int y0 = mapping_.y + scaled.y, y1 = y0 + scaled.height;
    const int first_column = std::max(range.first_column, x0 / cell_.width);
    const int end_column = std::min(range.end_column, ceil_div(x1, cell_.width));
    const int first_row = std::max(range.first_row, y0 / cell_.height);
    const int end_row = std::min(range.end_row, ceil_div(y1, cell_.height));
    for (int row = first_row; row < end_row; ++row)
        for (int column = first_column; column < end_column; ++column) {
            const std::size_t i = cell_index(range, row, column);
            if (!send[i] && cell_differs(row, column)) send[i] = true;
        }
}

std::string PixelScreen::update(const platform::Machine& machine, bool full) {
    if (shown_behind_) {
        shown_ = compositor_.picture();
        shown_behind_ = false;
    }
    const std::vector<PictureRect>& changed = compositor_.update(machine.text, machine.graphics);
    if (!valid_ || !shown_) full = true;
    const CellRange range = picture_cells(mapping_, cell_);
    std::vector<bool> send(
        static_cast<std::size_t>(range.columns()) * (range.end_row - range.first_row), full);
    std::string out;
    if (full) {
        // The cells beyond the picture stay the cleared screen's black.
        out += clear_bytes();
        valid_ = true;
    } else {
        for (const PictureRect& rect : changed) mark_changed(rect, send);
    }
    if (mode_ == GraphicsMode::kitty) {
        send_kitty(send, out);
    } else {
        send_sixel(send, out);
    }
    shown_behind_ = true;
    return out;
}

namespace {

// One deflate stream for a whole frame, reset for each tile: what compress2() gives, without
// setting up and tearing down its tables hundreds of times a frame.
class TileCompressor {
  public:
    // A small window and hash table: a tile is a few kilobytes, each pixel row most like the
    // one above it, and the state is set up anew for every frame.
    TileCompressor() {
        ready_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, window_bits, memory_level,
                              Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TileCompressor() {
        if (ready_) deflateEnd(&stream_);
    }
    TileCompressor(const TileCompressor&) = delete;
    TileCompressor& operator=(const TileCompressor&) = delete;

    // The zlib stream of the bytes, in packed(); false when it could not be made. Fixed codes
    // by default: for a tile, building codes of its own costs more time than it saves bytes.
    bool compress(const std::vector<uint8_t>& bytes, int strategy = Z_FIXED) {
        if (!ready_ || deflateReset(&stream_) != Z_OK ||
            deflateParams(&stream_, Z_BEST_SPEED, strategy) != Z_OK)
            return false;
        packed_.resize(deflateBound(&stream_, static_cast<uLong>(bytes.size())));
        stream_.next_in = const_cast<Bytef*>(bytes.data());
        stream_.avail_in = static_cast<uInt>(bytes.size());
        stream_.next_out = packed_.data();
        stream_.avail_out = static_cast<uInt>(packed_.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
        packed_.resize(stream_.total_out);
        return true;
    }
    const std::vector<uint8_t>& packed() const { return packed_; }

  private:
    static constexpr int window_bits = 12;
    static constexpr int memory_level = 6;
    z_stream stream_{};
    bool ready_ = false;
    std::vector<uint8_t> packed_;
};

// Whether the screen pixels [x, x + width) x [y, y + height) show nothing but the picture's
// black: every picture pixel they are drawn from is colour 0, or they lie beyond the picture.
bool only_black(const PictureScaler& scaler, const ScreenMapping& m, const Picture& picture, int x,
                int y, int width, int height) {
    static const std::array<uint8_t, picture_width> black_row{};
    const PictureRect source = scaler.source_rect({x - m.x, y - m.y, width, height});
    for (int row = source.y; row < source.y + source.height; ++row)
        if (std::memcmp(picture.row(row) + source.x, black_row.data(),
                        static_cast<std::size_t>(source.width)) != 0)
            return false;
    return true;
}

}  // namespace

void PixelScreen::send_kitty(const std::vector<bool>& send, std::string& out) const {
    const CellRange range = picture_cells(mapping_, cell_);
    const Picture& picture = compositor_.picture();
    TileCompressor compressor;
    // Tiles alike are packed once a frame: black ones (most of a screen: the black around the
    // picture, blank rows) by their width, told from the picture without drawing them; the
    // others by their pixels. The first character of a payload says whether the rest is
    // compressed.
    std::array<std::string, kitty_tile_columns + 1> black_payloads;
    std::unordered_map<std::string, std::string> payloads;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> rgb;
    std::string control;
    const auto draw = [&](int x, int y, int width) {
        render_screen(scaler_, picture, mapping_, x, y, width, cell_.height, pixels);
        rgb.resize(pixels.size() * rgb_bytes);
        uint8_t* to = rgb.data();
        for (const uint32_t pixel : pixels) {
            *to++ = static_cast<uint8_t>(pixel >> 16);
            *to++ = static_cast<uint8_t>(pixel >> 8);
            *to++ = static_cast<uint8_t>(pixel);
        }
    };
    const auto pack = [&](std::string& payload, int strategy = Z_FIXED) {
        if (compressor.compress(rgb, strategy)) {
            payload = 'z';
            append_base64(compressor.packed().data(), compressor.packed().size(), payload);
        } else {
            payload = '-';
            append_base64(rgb.data(), rgb.size(), payload);
        }
    };
    for (int row = range.first_row; row < range.end_row; ++row)
        for (int first = range.first_column / kitty_tile_columns * kitty_tile_columns;
             first < range.end_column; first += kitty_tile_columns) {
            const int cells = std::min(kitty_tile_columns, columns_ - first);
            bool any = false;
            for (int column = std::max(first, range.first_column);
                 column < std::min(first + cells, range.end_column); ++column)
                any = any || send[cell_index(range, row, column)];
            if (!any) continue;
            const int width = cells * cell_.width;
            const int x = first * cell_.width, y = row * cell_.height;
            const std::string* payload = nullptr;
            if (only_black(scaler_, mapping_, picture, x, y, width, cell_.height)) {
                std::string& black = black_payloads[static_cast<std::size_t>(cells)];
                if (black.empty()) {
                    // Runs of one byte: the fewest bytes, for the tile sent most.
                    draw(x, y, width);
                    pack(black, Z_RLE);
                }
                payload = &black;
            } else {
                draw(x, y, width);
                auto [known, added] = payloads.try_emplace(
                    std::string(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
                if (added) pack(known->second);
                payload = &known->second;
            }
            const bool compressed = (*payload)[0] == 'z';
            // Its cells whatever the terminal's cell size turns out to be; the same id replaces
            // the tile's previous image; the cursor stays, so nothing scrolls; no answer.
            control = "a=T,f=24,";
            if (compressed) control += "o=z,";
            control += "s=";
            append_number(width, control);
            control += ",v=";
            append_number(cell_.height, control);
            control += ",c=";
            append_number(cells, control);
            control += ",r=1,i=";
            append_number(kitty_image_id(row, first, columns_), control);
            control += ",C=1,q=2";
            move_cursor(row, first, out);
            append_kitty_command(control, std::string_view(*payload).substr(1), out);
        }
}

// No sixel image may scroll the screen. At the cursor (sixel scrolling, with mode 8452 keeping
// the cursor beside the image) xterm scrolls as soon as a band would start below the first
// pixel row of the last line, so only rows whose bands all end above the last line are drawn
// there, as strips at their first cell. The rows below go in sixel display mode (DECSDM,
// CSI ? 80 h), set for that one image and reset after it: the image starts at the screen's
// top-left corner, bands beyond the bottom are dropped rather than scrolled, and the cursor
// stays. Display mode is not used for everything because xterm limits an image to 1000 x 1000
// pixels from its corner; at the cursor, strips further right are drawn all the same.
void PixelScreen::send_sixel(std::vector<bool>& send, std::string& out) {
    const CellRange range = picture_cells(mapping_, cell_);
    const Picture& picture = compositor_.picture();
    const int band_bottom = ceil_div(cell_.height, sixel_band_height) * sixel_band_height;
    int first_display_row = range.end_row;
    for (int row = range.first_row; row < range.end_row; ++row)
        if (row * cell_.height + band_bottom > (rows_ - 1) * cell_.height) {
            first_display_row = row;
            break;
        }
    for (int row = range.first_row; row < first_display_row; ++row)
        for (int column = range.first_column; column < range.end_column; ++column) {
            if (!send[cell_index(range, row, column)]) continue;
            // A strip to the last changed cell with no wider gap behind it.
            int end = column + 1;
            const int gap = sixel_join_cells(cell_);
            for (int next = end; next < range.end_column && next <= end + gap; ++next)
                if (send[cell_index(range, row, next)]) end = next + 1;
            const int width = (end - column) * cell_.width;
            const std::vector<uint16_t> pixels =
                sixel_pixels(screen_pixels(scaler_, picture, mapping_, column * cell_.width,
                                           row * cell_.height, width, cell_.height));
            move_cursor(row, column, out);
            out += sixel_image(pixels, width, cell_.height, 0, 0, true, sixel_colours_);
            column = end - 1;
        }
    // The display-mode image: the sent cells of the rows below, nothing else painted.
    int top_row = -1, left_column = range.end_column, end_column = range.first_column;
    for (int row = first_display_row; row < range.end_row; ++row)
        for (int column = range.first_column; column < range.end_column; ++column)
            if (send[cell_index(range, row, column)]) {
                if (top_row < 0) top_row = row;
                left_column = std::min(left_column, column);
                end_column = std::max(end_column, column + 1);
            }
    if (top_row < 0) return;
    const int skipped_bands = top_row * cell_.height / sixel_band_height;
    const int top = skipped_bands * sixel_band_height;
    const int left = left_column * cell_.width;
    const int width = end_column * cell_.width - left;
    const int height = range.end_row * cell_.height - top;
    std::vector<uint16_t> pixels =
        sixel_pixels(screen_pixels(scaler_, picture, mapping_, left, top, width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int row = (top + y) / cell_.height, column = (left + x) / cell_.width;
            if (row < first_display_row || !send[cell_index(range, row, column)])
                pixels[static_cast<std::size_t>(y) * width + x] = transparent;
        }
    out += "\x1B[H";  // where a terminal without display mode puts it too
    out += sixel_display_mode;
    // No size declared: xterm refuses a whole image declared larger than its limit.
    out += sixel_image(pixels, width, height, left, skipped_bands, false, sixel_colours_);
    out += sixel_scrolling_mode;
}

#endif  // RUPA_HAVE_PICTURE

}  // namespace host::terminal
