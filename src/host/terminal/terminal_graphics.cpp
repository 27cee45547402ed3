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

// Mode 8452: after a sixel image the cursor stays beside it rather than going below.
constexpr const char* sixel_cursor_beside = "\x1B[?8452h";
constexpr const char* sixel_cursor_below = "\x1B[?8452l";
// Every image, quietly: the terminal sends no answer that could reach the game as keys.
constexpr const char* kitty_delete_all = "\x1B_Ga=d,d=A,q=2\x1B\\";

}  // namespace

std::string graphics_start_bytes(GraphicsMode mode) {
    return mode == GraphicsMode::sixel ? sixel_cursor_beside : "";
}

std::string graphics_end_bytes(GraphicsMode mode) {
    switch (mode) {
        case GraphicsMode::sixel:
            return sixel_cursor_below;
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
int ceil_div(long a, long b) {
    return static_cast<int>((a + b - 1) / b);
}

platform::Rgb rgb_of(uint32_t pixel) {
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
            static_cast<uint8_t>(pixel)};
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

SixelPlan sixel_plan(const SixelLimits& limits, CellSize cell) {
    SixelPlan plan;
    cell.width = std::max(1, cell.width);
    cell.height = std::max(1, cell.height);
    const int width = limits.width.value_or(assumed_sixel_side);
    const int height = limits.height.value_or(assumed_sixel_side);
    plan.tile_columns = width / cell.width;
    plan.tile_rows = height / cell.height;
    plan.last_line_height = std::min({cell.height, sixel_band_height, height});
    plan.registers =
        std::min<int>(limits.registers.value_or(sixel_register_count), sixel_register_count);
    char why[160];
    if (plan.tile_columns < 1 || plan.tile_rows < 1) {
        std::snprintf(why, sizeof why,
                      "the terminal takes sixel images of at most %d x %d pixels, less than its "
                      "%d x %d cell",
                      width, height, cell.width, cell.height);
        plan.refusal = why;
    } else if (plan.registers < picture_colour_count) {
        std::snprintf(why, sizeof why,
                      "the terminal has %d sixel colour registers, fewer than the picture's %d "
                      "colours",
                      plan.registers, picture_colour_count);
        plan.refusal = why;
    }
    return plan;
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
    remap();
    reset_sixel_registers();
}

void PixelScreen::remap() {
    mapping_ = screen_mapping(cell_, columns_, rows_, first_row_);
    set_scaler(mapping_, mode_, scaler_);
    plan_ = host::terminal::sixel_plan(sixel_limits_, cell_);
    valid_ = false;
}

void PixelScreen::reset_sixel_registers() {
    sixel_colours_.clear();
    sixel_registers_.clear();
    std::fill(sixel_cache_.begin(), sixel_cache_.end(), SixelCacheEntry{});
    sixel_cached_ = 0;
    for (int index = 0; index < picture_colour_count; ++index)
        sixel_register(picture_colour(index));
}

void PixelScreen::set_sixel_limits(const SixelLimits& limits) {
    if (limits == sixel_limits_ || mode_ != GraphicsMode::sixel) return;
    const int registers = plan_.registers;
    sixel_limits_ = limits;
    remap();
    // Fewer registers than were handed out: the blends take new ones.
    if (plan_.registers < registers) reset_sixel_registers();
}

uint16_t PixelScreen::sixel_register(platform::Rgb rgb) {
    const uint32_t key = sixel_key(rgb);
    if (const auto known = sixel_registers_.find(key); known != sixel_registers_.end())
        return known->second;
    if (sixel_colours_.size() < static_cast<std::size_t>(std::max(plan_.registers, 1))) {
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

void PixelScreen::sixel_pixels(const std::vector<uint32_t>& pixels, std::vector<uint16_t>& out) {
    out.resize(pixels.size());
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
    if (mode_ == GraphicsMode::sixel) {
        // First every image scrolled off the screen: xterm then takes their places for the
        // new ones before any image still on it (see send_sixel()).
        std::string scroll = "\x1B[";
        append_number(rows_, scroll);
        scroll += 'S';
        out.insert(0, scroll);
    }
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
    if (!full)
        for (const PictureRect& rect : changed) mark_changed(rect, send);
    std::string out;
    if (mode_ == GraphicsMode::kitty) {
        if (full) out += clear_bytes();  // the cells beyond the picture stay its black
        send_kitty(send, full, out);
    } else {
        send_sixel(send, full, out);
    }
    valid_ = true;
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

void PixelScreen::send_kitty(const std::vector<bool>& send, bool full, std::string& out) const {
    const CellRange range = picture_cells(mapping_, cell_);
    const Picture& picture = compositor_.picture();
    TileCompressor compressor;
    // Tiles alike are packed once a frame: black ones (most of a screen: the black around the
    // picture, blank rows) by their width, told from the picture without drawing them, and in a
    // whole frame not sent at all; the others by their pixels. The first character of a payload
    // says whether the rest is compressed.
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
                // A whole frame follows the clearing, which left the screen the picture's black.
                if (full) continue;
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

void PixelScreen::append_sixel_image(int x, int y, int width, int height, int declared_height,
                                     std::string& out) {
    const Picture& picture = compositor_.picture();
    // Square pixels; bits left clear paint nothing, or where more is declared than drawn,
    // register 0 (the picture's black).
    const bool filled = declared_height > height;
    out += filled ? "\x1BP0;0;0q\"1;1;" : "\x1BP0;1;0q\"1;1;";
    append_number(width, out);
    out += ';';
    append_number(filled ? declared_height : height, out);
    // A register is defined where the image first uses it, and keeps its colour for good, so a
    // terminal that shares its registers between images never recolours one drawn before.
    std::array<bool, sixel_register_count> defined{};
    std::array<bool, sixel_register_count> in_band{};
    const auto define = [&](uint16_t index) {
        const platform::Rgb& rgb = sixel_colours_[index];
        char definition[48];
        std::snprintf(definition, sizeof definition, "#%d;2;%d;%d;%d", index, to_percent(rgb.red),
                      to_percent(rgb.green), to_percent(rgb.blue));
        out += definition;
        defined[index] = true;
    };
    if (filled) define(0);
    // A band at a time: its pixels drawn, their registers found, a row of bits for each
    // register it uses, cleared again behind it.
    const auto row_width = static_cast<std::size_t>(width);
    std::vector<uint16_t> band_registers;
    for (int top = 0; top < height; top += sixel_band_height) {
        if (top > 0) out += '-';
        const int band_rows = std::min(sixel_band_height, height - top);
        render_screen(scaler_, picture, mapping_, x, y + top, width, band_rows, screen_buffer_);
        sixel_pixels(screen_buffer_, register_buffer_);
        // Rows for the registers handed out so far (new colours may have taken more).
        if (band_bits_.size() < sixel_colours_.size() * row_width)
            band_bits_.resize(sixel_colours_.size() * row_width);
        band_registers.clear();
        for (int row = 0; row < band_rows; ++row) {
            const uint16_t* registers = register_buffer_.data() + row * row_width;
            const auto bit = static_cast<uint8_t>(1 << row);
            for (std::size_t column = 0; column < row_width; ++column) {
                const uint16_t index = registers[column];
                band_bits_[index * row_width + column] |= bit;
                if (!in_band[index]) {
                    in_band[index] = true;
                    band_registers.push_back(index);
                }
            }
        }
        std::sort(band_registers.begin(), band_registers.end());
        bool first_colour = true;
        for (const uint16_t index : band_registers) {
            uint8_t* bits = band_bits_.data() + index * row_width;
            int end = width;
            while (end > 0 && bits[end - 1] == 0) --end;
            if (!first_colour) out += '$';
            first_colour = false;
            // A definition does not select its register (xterm): the selection follows.
            if (!defined[index]) define(index);
            out += '#';
            append_number(index, out);
            for (int column = 0; column < end;) {
                int run = 1;
                while (column + run < end && bits[column + run] == bits[column]) ++run;
                append_sixels(static_cast<char>(sixel_offset + bits[column]), run, out);
                column += run;
            }
            std::fill(bits, bits + end, 0);
            in_band[index] = false;
        }
    }
    out += string_terminator;
}

namespace {

// Cells [row, row + rows) x [column, column + columns).
struct CellRect {
    int row = 0, column = 0, rows = 0, columns = 0;
    int end_row() const { return row + rows; }
    int end_column() const { return column + columns; }
    long area() const { return static_cast<long>(rows) * columns; }
};

CellRect bounding(const CellRect& a, const CellRect& b) {
    const int row = std::min(a.row, b.row), column = std::min(a.column, b.column);
    return {row, column, std::max(a.end_row(), b.end_row()) - row,
            std::max(a.end_column(), b.end_column()) - column};
}

// At most this many images for the changes inside one tile in one frame: each image spends one
// of the few xterm keeps, and brings the next whole frame nearer; a cursor move changes three
// places (the cell, its coordinates, the clues), each cheaper alone than boxed with another.
constexpr std::size_t most_images_per_tile = 4;
// Two images become one where the cells between them cost no more than this many pixels.
constexpr long merge_waste_pixels = 2048;
// More changed strips than this make a whole frame: cheaper than merging them.
constexpr std::size_t most_strips = 64;

// The strips into as few rectangles as they are worth: first those of rows one under another
// with the same columns, then the two whose bounding box adds the fewest cells, while they are
// more than most_images_per_tile or the cells added cost little.
void merge_strips(std::vector<CellRect>& rects, long cell_pixels) {
    std::sort(rects.begin(), rects.end(), [](const CellRect& a, const CellRect& b) {
        return std::tie(a.column, a.columns, a.row) < std::tie(b.column, b.columns, b.row);
    });
    std::vector<CellRect> stacked;
    for (const CellRect& rect : rects) {
        if (!stacked.empty() && stacked.back().column == rect.column &&
            stacked.back().columns == rect.columns && stacked.back().end_row() == rect.row) {
            stacked.back().rows += rect.rows;
            continue;
        }
        stacked.push_back(rect);
    }
    rects.swap(stacked);
    while (rects.size() > 1) {
        std::size_t best_a = 0, best_b = 1;
        long best_waste = -1;
        for (std::size_t a = 0; a < rects.size(); ++a)
            for (std::size_t b = a + 1; b < rects.size(); ++b) {
                const long waste =
                    bounding(rects[a], rects[b]).area() - rects[a].area() - rects[b].area();
                if (best_waste < 0 || waste < best_waste) {
                    best_waste = std::max(0L, waste);
                    best_a = a;
                    best_b = b;
                }
            }
        if (rects.size() <= most_images_per_tile && best_waste * cell_pixels > merge_waste_pixels)
            break;
        rects[best_a] = bounding(rects[best_a], rects[best_b]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_b));
    }
}

}  // namespace

// What xterm does, found out in xterm (patch 379) and kept clear of:
// - An image at the cursor (sixel scrolling, with mode 8452 keeping the cursor beside it)
//   scrolls the screen when, after a band that reaches into the last line, it goes on to
//   another band; and when it ends at the right edge on the last line (the cursor wraps to the
//   line below). So tiles end above the last line; the last line gets images of one band, and
//   its last cell none.
// - An image larger than its largest (maxGraphicSize, 1000 x 1000 by default, XTSMGRAPHICS
//   tells it) is dropped or cut; so every image is a tile of whole cells within it.
// - It keeps its last 16 images and draws only those again when the window is exposed (at its
//   start, when it is uncovered); a new one takes the place of the one nearest the top, and
//   images scrolled off the screen first. So a whole frame scrolls every image off, clears, and
//   sends at most a few tiles; the changes after it go in few images (rectangles around the
//   changed cells, within a tile); and once those would take a place the frame's tiles need,
//   the next frame is a whole one.
// - Text written over an image, and erasing, clear its pixels: nothing but images is written.
// - Display mode (DECSDM) draws from the screen's corner, within the largest image, and other
//   terminals (mlterm) paint the whole of such an image with their own background: not used.
// The cursor is left on the last cell, which no image covers, so that a terminal that shows
// it all the same shows it in the black around the picture.
void PixelScreen::send_sixel(const std::vector<bool>& send, bool full, std::string& out) {
    if (!plan_.fits()) return;
    const CellRange range = picture_cells(mapping_, cell_);
    const Picture& picture = compositor_.picture();
    const int last_line = rows_ - 1;
    const int body_end = std::min(range.end_row, last_line);
    const bool on_last_line = range.first_row <= last_line && range.end_row > last_line;
    const int last_line_end = range.end_column >= columns_ ? columns_ - 1 : range.end_column;
    // The tiles of a whole frame, and their count: a whole frame's places among those kept.
    std::vector<CellRect> tiles;
    for (int row = range.first_row; row < body_end; row += plan_.tile_rows)
        for (int column = range.first_column; column < range.end_column;
             column += plan_.tile_columns)
            tiles.push_back({row, column, std::min(plan_.tile_rows, body_end - row),
                             std::min(plan_.tile_columns, range.end_column - column)});
    if (on_last_line)
        for (int column = range.first_column; column < last_line_end; column += plan_.tile_columns)
            tiles.push_back(
                {last_line, column, 1, std::min(plan_.tile_columns, last_line_end - column)});
    // Where the tiles outnumber the images kept, no frame is kept whole: no reason for more
    // whole frames.
    const int spare = sixel_images_kept - static_cast<int>(tiles.size());
    std::vector<CellRect> images;
    if (!full) {
        std::size_t strips = 0;
        const int gap = sixel_join_cells(cell_);
        for (const CellRect& tile : tiles) {
            std::vector<CellRect> rects;
            for (int row = tile.row; row < tile.end_row(); ++row)
                for (int column = tile.column; column < tile.end_column(); ++column) {
                    if (!send[cell_index(range, row, column)]) continue;
                    // A strip to the last changed cell with no wider gap behind it.
                    int end = column + 1;
                    for (int next = end; next < tile.end_column() && next <= end + gap; ++next)
                        if (send[cell_index(range, row, next)]) end = next + 1;
                    rects.push_back({row, column, 1, end - column});
                    column = end - 1;
                }
            strips += rects.size();
            if (strips > most_strips) break;
            merge_strips(rects, static_cast<long>(cell_.width) * cell_.height);
            images.insert(images.end(), rects.begin(), rects.end());
        }
        if (strips > most_strips ||
            (spare > 0 && images_since_full_ + static_cast<int>(images.size()) > spare))
            full = true;
    }
    if (full) {
        out += clear_bytes();
        // The last line as erased, where that is all it shows.
        images.clear();
        for (const CellRect& tile : tiles)
            if (tile.row != last_line ||
                !only_black(scaler_, mapping_, picture, tile.column * cell_.width,
                            tile.row * cell_.height, tile.columns * cell_.width, cell_.height))
                images.push_back(tile);
        images_since_full_ = 0;
    } else {
        images_since_full_ += static_cast<int>(images.size());
    }
    for (const CellRect& image : images) {
        const int width = image.columns * cell_.width;
        const bool last = image.row == last_line;
        const int height = last ? plan_.last_line_height : image.rows * cell_.height;
        move_cursor(image.row, image.column, out);
        // On the last line the rest of the cells is declared, and so painted black in xterm
        // (which takes no band after the first there), rather than left as it was.
        append_sixel_image(image.column * cell_.width, image.row * cell_.height, width, height,
                           last ? cell_.height : 0, out);
    }
    if (!images.empty()) move_cursor(last_line, columns_ - 1, out);
}

#endif  // RUPA_HAVE_PICTURE

}  // namespace host::terminal
