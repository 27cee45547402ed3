#include "host/terminal/terminal_graphics.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef RUPA_HAVE_PICTURE
#include <zlib.h>

#include <array>
#endif

namespace host::terminal {

namespace {

constexpr char escape = '\x1B';
constexpr const char* string_terminator = "\x1B\\";
// The kitty query of a one-pixel image, which a kitty terminal answers under this id.
constexpr const char* kitty_query = "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\";
constexpr const char* kitty_answer_keys = "i=31";
constexpr const char* kitty_answer_ok = "OK";
constexpr const char* cell_size_query = "\x1B[16t";
constexpr const char* device_attributes_query = "\x1B[c";
constexpr const char* sixel_attribute = "4";
constexpr const char* cell_size_report = "6";
// Sane limits for what a terminal reports, and for sequences being read.
constexpr long smallest_cell_side = 2;
constexpr long largest_cell_side = 128;
constexpr std::size_t longest_answer = 1024;
// Mode 8452: after a sixel image the cursor stays beside it rather than going below. (xterm
// scrolls for an image on the last line all the same, so none is drawn there.)
constexpr const char* sixel_cursor_beside = "\x1B[?8452h";
constexpr const char* sixel_cursor_below = "\x1B[?8452l";
// Every image, quietly: the terminal sends no answer that could reach the game as keys.
constexpr const char* kitty_delete_all = "\x1B_Ga=d,d=A,q=2\x1B\\";
constexpr const char* clear_screen_bytes = "\x1B[0m\x1B[H\x1B[2J";

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

long number_of(std::string_view digits) {
    if (digits.empty() || digits.size() > 9) return -1;
    long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool csi_parameter_byte(unsigned char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool csi_intermediate_byte(unsigned char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool csi_final_byte(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

}  // namespace

std::optional<GraphicsMode> forced_graphics_mode(const char* setting) {
    if (setting == nullptr) return std::nullopt;
    for (GraphicsMode mode : {GraphicsMode::cells, GraphicsMode::sixel, GraphicsMode::kitty})
        if (strcasecmp(setting, graphics_mode_name(mode)) == 0) return mode;
    return std::nullopt;
}

const char* graphics_mode_name(GraphicsMode mode) {
    switch (mode) {
        case GraphicsMode::sixel:
            return "sixel";
        case GraphicsMode::kitty:
            return "kitty";
        case GraphicsMode::cells:
            break;
    }
    return "cells";
}

std::optional<CellSize> usable_cell_size(long width, long height) {
    if (width < smallest_cell_side || width > largest_cell_side || height < smallest_cell_side ||
        height > largest_cell_side)
        return std::nullopt;
    return CellSize{static_cast<int>(width), static_cast<int>(height)};
}

std::string detection_query(bool ask_protocol) {
    std::string query;
    if (ask_protocol) query += kitty_query;
    query += cell_size_query;
    query += device_attributes_query;
    return query;
}

Questions questions_for(const char* term, const char* tmux, const char* sty) {
    const std::string_view type = term != nullptr ? term : "";
    if (type.empty() || type == "dumb" || type == "linux" || type.rfind("linux-", 0) == 0)
        return Questions::none;
    const bool multiplexer = (tmux != nullptr && *tmux != '\0') ||
                             (sty != nullptr && *sty != '\0') || type.rfind("screen", 0) == 0 ||
                             type.rfind("tmux", 0) == 0;
    return multiplexer ? Questions::plain : Questions::all;
}

void AnswerReader::feed(std::string_view bytes) {
    pending_.append(bytes);
    while (!pending_.empty()) {
        if (pending_[0] != escape) {
            const std::size_t next = pending_.find(escape);
            const std::size_t plain = next == std::string::npos ? pending_.size() : next;
            other_.append(pending_, 0, plain);
            pending_.erase(0, plain);
            continue;
        }
        const long length = answer_length();
        if (length == 0) return;  // wait for the rest
        const auto count = static_cast<std::size_t>(length < 0 ? -length : length);
        if (length > 0) {
            take_answer(std::string_view(pending_).substr(0, count));
        } else {
            other_.append(pending_, 0, count);
        }
        pending_.erase(0, count);
    }
}

void AnswerReader::flush() {
    other_ += pending_;
    pending_.clear();
}

std::string AnswerReader::take_other_bytes() {
    std::string bytes;
    bytes.swap(other_);
    return bytes;
}

long AnswerReader::answer_length() const {
    if (pending_.size() < 2) return 0;
    const std::size_t limit = std::min(pending_.size(), longest_answer);
    if (pending_[1] == '_') {
        // An application program command: ESC _ ... ESC backslash.
        const std::size_t end = pending_.find(string_terminator, 2);
        if (end != std::string::npos && end + 2 <= longest_answer)
            return static_cast<long>(end + 2);
        return pending_.size() >= longest_answer ? -1 : 0;
    }
    if (pending_[1] != '[') return -1;
    std::size_t i = 2;
    while (i < limit && csi_parameter_byte(static_cast<unsigned char>(pending_[i]))) ++i;
    while (i < limit && csi_intermediate_byte(static_cast<unsigned char>(pending_[i]))) ++i;
    if (i >= limit) return pending_.size() >= longest_answer ? -1 : 0;
    if (!csi_final_byte(static_cast<unsigned char>(pending_[i]))) return -1;
    const std::string_view sequence = std::string_view(pending_).substr(0, i + 1);
    const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    const char final = sequence.back();
    if (final == 'c' && !parameters.empty() && parameters[0] == '?')
        return static_cast<long>(sequence.size());
    if (final == 't' && parameters.rfind(std::string(cell_size_report) + ";", 0) == 0)
        return static_cast<long>(sequence.size());
    return -static_cast<long>(sequence.size());  // a key, say
}

void AnswerReader::take_answer(std::string_view sequence) {
    if (sequence[1] == '_') {
        const std::string_view body = sequence.substr(2, sequence.size() - 4);
        if (body.empty() || body[0] != 'G') return;
        const std::size_t semicolon = body.find(';');
        if (semicolon == std::string_view::npos) return;
        const auto keys = split(body.substr(1, semicolon - 1), ',');
        const bool ours = std::find(keys.begin(), keys.end(), kitty_answer_keys) != keys.end();
        if (ours && body.substr(semicolon + 1) == kitty_answer_ok) kitty_ = true;
        return;
    }
    const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    if (sequence.back() == 'c') {
        const auto attributes = split(parameters.substr(1), ';');
        if (std::find(attributes.begin(), attributes.end(), sixel_attribute) != attributes.end())
            sixel_ = true;
        finished_ = true;
        return;
    }
    const auto fields = split(parameters, ';');
    if (fields.size() == 3) {
        const long height = number_of(fields[1]);
        const long width = number_of(fields[2]);
        if (auto size = usable_cell_size(width, height)) cell_size_ = size;
    }
}

Detection detect_graphics(std::optional<GraphicsMode> forced, const ByteSink& send,
                          const ByteSource& receive, int timeout_ms, Questions questions) {
    Detection detection;
    if (forced == GraphicsMode::cells) return detection;
    if (questions == Questions::none) {
        if (forced) detection.mode = *forced;
        return detection;
    }
    send(detection_query(!forced.has_value() && questions == Questions::all));
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    AnswerReader reader;
    while (!reader.finished()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) break;
        const std::string bytes = receive(static_cast<int>(left));
        if (bytes.empty()) break;
        reader.feed(bytes);
    }
    reader.flush();
    detection.answered = reader.finished();
    detection.cell_size = reader.cell_size();
    detection.typed = reader.take_other_bytes();
    if (forced) {
        detection.mode = *forced;
    } else if (reader.kitty()) {
        detection.mode = GraphicsMode::kitty;  // the richer protocol where a terminal has both
    } else if (reader.sixel()) {
        detection.mode = GraphicsMode::sixel;
    }
    return detection;
}

Detection LateAnswers::seen() const {
    Detection seen;
    seen.answered = reader_.finished();
    seen.cell_size = reader_.cell_size();
    if (reader_.kitty()) {
        seen.mode = GraphicsMode::kitty;
    } else if (reader_.sixel()) {
        seen.mode = GraphicsMode::sixel;
    }
    return seen;
}

Detection LateAnswers::take(std::vector<int>& codes) {
    constexpr int last_byte = 0xFF;
    std::vector<int> kept;
    kept.reserve(codes.size());
    const auto pass_on = [&] {
        for (char byte : reader_.take_other_bytes())
            kept.push_back(static_cast<unsigned char>(byte));
    };
    // Runs of bytes go through the reader; ncurses' key codes stay where they are, and one
    // between two halves means they are no answer.
    for (int code : codes) {
        if (code >= 0 && code <= last_byte) {
            const char byte = static_cast<char>(code);
            reader_.feed(std::string_view(&byte, 1));
            continue;
        }
        reader_.flush();
        pass_on();
        kept.push_back(code);
    }
    pass_on();
    codes.swap(kept);
    return seen();
}

std::vector<int> LateAnswers::release() {
    reader_.flush();
    std::vector<int> codes;
    for (char byte : reader_.take_other_bytes()) codes.push_back(static_cast<unsigned char>(byte));
    return codes;
}

Detection remove_late_answers(std::vector<int>& codes) {
    LateAnswers answers;
    Detection late = answers.take(codes);
    const std::vector<int> held = answers.release();
    codes.insert(codes.end(), held.begin(), held.end());
    return late;
}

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

constexpr int sixel_band_height = 6;
constexpr char sixel_offset = 0x3F;  // a sixel's character: 3Fh plus its six bits
constexpr int shortest_sixel_repeat = 4;
constexpr int percent = 100;
constexpr int channel_maximum = 255;
// Changed cells of a row this close together go into one sixel strip: a cell sent again costs
// less than the header of another image.
constexpr int sixel_join_gap = 1;
constexpr std::size_t kitty_chunk_size = 4096;  // base64 bytes in one command at most
constexpr uint32_t first_kitty_image_id = 1;
constexpr int rgb_bytes = 3;
constexpr const char* base64_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void move_cursor(int row, int column, std::string& out) {
    char move[32];
    std::snprintf(move, sizeof move, "\x1B[%d;%dH", row + 1, column + 1);
    out += move;
}

void append_number(long value, std::string& out) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%ld", value);
    out += digits;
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

// Along one axis, the picture pixels [first, last) of a cell that screen pixel `pixel` of it
// covers: at least one.
struct Span {
    int first = 0, last = 0;
};
Span footprint(int pixel, int screen_size, int picture_size) {
    const int first = pixel * picture_size / screen_size;
    return {first, std::max(first + 1, (pixel + 1) * picture_size / screen_size)};
}

std::string base64(const uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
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
    return out;
}

}  // namespace

std::vector<uint8_t> scaled_cells(const Picture& picture, CellSize cell, CellBlock block) {
    const int width = block.columns * cell.width;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width * block.rows * cell.height));
    for (int row = block.row; row < block.row + block.rows; ++row) {
        for (int column = block.column; column < block.column + block.columns; ++column) {
            const int left = column * text_cell_width;
            const int top = row * text_cell_height;
            std::array<int, picture_colour_count> count{};
            for (int y = top; y < top + text_cell_height; ++y)
                for (int x = left; x < left + text_cell_width; ++x) ++count[picture.at(x, y)];
            uint8_t* out = pixels.data() + ((row - block.row) * cell.height * width +
                                            (column - block.column) * cell.width);
            for (int screen_y = 0; screen_y < cell.height; ++screen_y) {
                const Span rows = footprint(screen_y, cell.height, text_cell_height);
                for (int screen_x = 0; screen_x < cell.width; ++screen_x) {
                    const Span columns = footprint(screen_x, cell.width, text_cell_width);
                    // Where a screen pixel covers several picture pixels, the colour rarer in
                    // the cell wins: ink over paper, so thin strokes stay.
                    uint8_t best = picture.at(left + columns.first, top + rows.first);
                    for (int y = rows.first; y < rows.last; ++y)
                        for (int x = columns.first; x < columns.last; ++x) {
                            const uint8_t index = picture.at(left + x, top + y);
                            if (count[index] < count[best]) best = index;
                        }
                    out[screen_y * width + screen_x] = best;
                }
            }
        }
    }
    return pixels;
}

std::string sixel_tile(const Picture& picture, CellSize cell, CellBlock block, int first_row) {
    const int width = block.columns * cell.width;
    const int height = block.rows * cell.height;
    const std::vector<uint8_t> pixels = scaled_cells(picture, cell, block);
    std::array<bool, picture_colour_count> used{};
    for (uint8_t index : pixels) used[index] = true;

    std::string out;
    move_cursor(block.row - first_row, block.column, out);
    // Square pixels, and bits left clear paint nothing: the last band may reach below the cell.
    out += "\x1BP0;1;0q\"1;1;";
    append_number(width, out);
    out += ';';
    append_number(height, out);
    // Colour register i is picture colour i in every image, so a terminal that shares its
    // registers between images never recolours one drawn before.
    for (int index = 0; index < picture_colour_count; ++index) {
        if (!used[index]) continue;
        const platform::Rgb rgb = picture_colour(index);
        char definition[48];
        std::snprintf(definition, sizeof definition, "#%d;2;%d;%d;%d", index, to_percent(rgb.red),
                      to_percent(rgb.green), to_percent(rgb.blue));
        out += definition;
    }
    std::vector<uint8_t> bits(static_cast<std::size_t>(width));
    for (int top = 0; top < height; top += sixel_band_height) {
        if (top > 0) out += '-';
        const int band_rows = std::min(sixel_band_height, height - top);
        std::array<bool, picture_colour_count> in_band{};
        for (int y = top; y < top + band_rows; ++y)
            for (int x = 0; x < width; ++x) in_band[pixels[y * width + x]] = true;
        bool first_colour = true;
        for (int index = 0; index < picture_colour_count; ++index) {
            if (!in_band[index]) continue;
            std::fill(bits.begin(), bits.end(), 0);
            for (int y = 0; y < band_rows; ++y)
                for (int x = 0; x < width; ++x)
                    if (pixels[(top + y) * width + x] == index)
                        bits[x] = static_cast<uint8_t>(bits[x] | 1 << y);
            int end = width;
            while (end > 0 && bits[end - 1] == 0) --end;
            if (!first_colour) out += '$';
            first_colour = false;
            out += '#';
            append_number(index, out);
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end && bits[x + run] == bits[x]) ++run;
                append_sixels(static_cast<char>(sixel_offset + bits[x]), run, out);
                x += run;
            }
        }
    }
    out += string_terminator;
    return out;
}

std::string kitty_command(std::string_view control, std::string_view payload) {
    std::string out = "\x1B_G";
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
    return out;
}

uint32_t kitty_image_id(int row, int column) {
    constexpr int tiles_per_row = text_columns / kitty_tile_columns;
    return first_kitty_image_id +
           static_cast<uint32_t>(row * tiles_per_row + column / kitty_tile_columns);
}

std::string kitty_tile(const Picture& picture, CellSize cell, int row, int column, int first_row) {
    column -= column % kitty_tile_columns;
    const std::vector<uint8_t> indices =
        scaled_cells(picture, cell, {row, column, 1, kitty_tile_columns});
    std::vector<uint8_t> rgb;
    rgb.reserve(indices.size() * rgb_bytes);
    for (uint8_t index : indices) {
        const platform::Rgb colour = picture_colour(index);
        rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<uint8_t> packed(packed_size);
    const bool compressed = compress2(packed.data(), &packed_size, rgb.data(),
                                      static_cast<uLong>(rgb.size()), Z_BEST_SPEED) == Z_OK;
    const std::string payload =
        compressed ? base64(packed.data(), packed_size) : base64(rgb.data(), rgb.size());

    // Its cells whatever the terminal's cell size turns out to be; the same id replaces the
    // tile's previous image; the cursor stays; no answer.
    std::string control = "a=T,f=24,";
    if (compressed) control += "o=z,";
    control += "s=";
    append_number(cell.width * kitty_tile_columns, control);
    control += ",v=";
    append_number(cell.height, control);
    control += ",c=";
    append_number(kitty_tile_columns, control);
    control += ",r=1,i=";
    append_number(kitty_image_id(row, column), control);
    control += ",C=1,q=2";
    std::string out;
    move_cursor(row - first_row, column, out);
    return out + kitty_command(control, payload);
}

PixelScreen::PixelScreen(GraphicsMode mode, CellSize cell) : PixelScreen(mode, cell, Fonts()) {}

PixelScreen::PixelScreen(GraphicsMode mode, CellSize cell, Fonts fonts)
    : mode_(mode),
      cell_(usable_cell_size(cell.width, cell.height).value_or(native_cell_size)),
      fonts_(std::move(fonts)),
      compositor_(fonts_),
      shown_(static_cast<std::size_t>(picture_width * picture_height)) {}

void PixelScreen::set_cell_size(CellSize cell) {
    const CellSize usable = usable_cell_size(cell.width, cell.height).value_or(native_cell_size);
    if (usable == cell_) return;
    cell_ = usable;
    valid_ = false;
}

void PixelScreen::set_first_row(int row) {
    if (row == first_row_) return;
    first_row_ = row;
    valid_ = false;
}

void PixelScreen::set_screen_rows(int rows) {
    if (rows == screen_rows_) return;
    screen_rows_ = rows;
    valid_ = false;
}

std::string PixelScreen::clear_bytes() const {
    std::string out = clear_screen_bytes;
    if (mode_ == GraphicsMode::kitty) out += kitty_delete_all;
    return out;
}

bool PixelScreen::cell_differs(int row, int column) const {
    const Picture& picture = compositor_.picture();
    for (int line = 0; line < text_cell_height; ++line) {
        const int y = row * text_cell_height + line;
        const uint8_t* now = picture.row(y) + column * text_cell_width;
        const uint8_t* sent = shown_.data() + y * picture_width + column * text_cell_width;
        if (std::memcmp(now, sent, text_cell_width) != 0) return true;
    }
    return false;
}

void PixelScreen::remember_cell(int row, int column) {
    const Picture& picture = compositor_.picture();
    for (int line = 0; line < text_cell_height; ++line) {
        const int y = row * text_cell_height + line;
        std::memcpy(shown_.data() + y * picture_width + column * text_cell_width,
                    picture.row(y) + column * text_cell_width, text_cell_width);
    }
}

std::string PixelScreen::update(const platform::Machine& machine, bool full) {
    const std::vector<PictureRect>& changed = compositor_.update(machine.text, machine.graphics);
    if (!valid_) full = true;
    std::array<std::array<bool, text_columns>, text_rows> send{};
    std::string out;
    if (full) {
        out += clear_bytes();
        for (auto& row : send) row.fill(true);
        valid_ = true;
    } else {
        for (const PictureRect& rect : changed) {
            const int last_row = (rect.y + rect.height - 1) / text_cell_height;
            const int last_column = (rect.x + rect.width - 1) / text_cell_width;
            for (int row = rect.y / text_cell_height; row <= last_row; ++row)
                for (int column = rect.x / text_cell_width; column <= last_column; ++column)
                    if (!send[row][column] && cell_differs(row, column)) send[row][column] = true;
        }
    }
    const Picture& picture = compositor_.picture();
    const int end_row = std::min(text_rows, first_row_ + screen_rows_);
    if (mode_ == GraphicsMode::kitty) {
        for (int row = first_row_; row < end_row; ++row)
            for (int first = 0; first < text_columns; first += kitty_tile_columns) {
                if (std::none_of(send[row].begin() + first,
                                 send[row].begin() + first + kitty_tile_columns,
                                 [](bool cell) { return cell; }))
                    continue;
                out += kitty_tile(picture, cell_, row, first, first_row_);
                for (int column = first; column < first + kitty_tile_columns; ++column)
                    remember_cell(row, column);
            }
        return out;
    }
    // A sixel image that touches the terminal's last line scrolls the screen (xterm moves the
    // cursor down past it whatever mode 8452 says), and sixel draws whole bands of six pixel
    // rows, so a one-row strip may reach into the row below. A strip whose bands would reach
    // the last line starts as many rows higher as make its height whole bands; a picture row on
    // the last line itself is not drawn. Rows go bottom up, so that the rows such a strip takes
    // along are not sent again.
    int whole_band_rows = 1;
    while (whole_band_rows * cell_.height % sixel_band_height != 0) ++whole_band_rows;
    const int spill =
        (cell_.height + sixel_band_height - 1) / sixel_band_height * sixel_band_height -
        cell_.height;
    const int last_line = screen_rows_ - 1;
    // Where the picture would reach the last line, the line shows the picture's black instead
    // of the terminal's background.
    if (full && last_line < text_rows - first_row_) {
        const platform::Rgb black = picture_colour(0);
        char fill[64];
        std::snprintf(fill, sizeof fill, "\x1B[%d;1H\x1B[48;2;%d;%d;%dm\x1B[2K\x1B[0m",
                      last_line + 1, black.red, black.green, black.blue);
        out += fill;
    }
    for (int row = end_row - 1; row >= first_row_; --row) {
        const int line = row - first_row_;
        if (line >= last_line) continue;
        const int reaches = ((line + 1) * cell_.height + spill - 1) / cell_.height;
        const int strip_rows = reaches >= last_line ? std::min(whole_band_rows, line + 1) : 1;
        const int top = row - strip_rows + 1;
        for (int column = 0; column < text_columns; ++column) {
            if (!send[row][column]) continue;
            // A strip to the last changed cell with no wider gap behind it.
            int end = column + 1;
            for (int next = end; next < text_columns && next <= end + sixel_join_gap; ++next)
                if (send[row][next]) end = next + 1;
            out += sixel_tile(picture, cell_, {top, column, strip_rows, end - column}, first_row_);
            for (int sent_row = top; sent_row <= row; ++sent_row)
                for (int sent = column; sent < end; ++sent) {
                    remember_cell(sent_row, sent);
                    send[sent_row][sent] = false;
                }
            column = end - 1;
        }
    }
    return out;
}

#endif  // RUPA_HAVE_PICTURE

}  // namespace host::terminal
