// The terminal's pixel graphics: the PC-98 picture sent as sixel or kitty images, decoded here
// again and compared pixel for pixel with the composed picture, and the real player choosing
// them from a terminal's answers.
#include "host/terminal/terminal_graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifdef RUPA_HAVE_PICTURE
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <memory>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/terminal/terminal_output.h"
#include "platform/machine.h"
#include "support/puzzle_files.h"
#include "support/scaled_picture_checks.h"
#include "support/test_machine.h"
#include "support/text_search.h"
#endif

namespace {

using rupa_test::count_of;

using host::terminal::CellSize;
using host::terminal::GraphicsMode;

TEST(GraphicsSetup, EachModeUndoesWhatItSets) {
    EXPECT_EQ(host::terminal::graphics_start_bytes(GraphicsMode::cells), "");
    EXPECT_EQ(host::terminal::graphics_end_bytes(GraphicsMode::cells), "");
    EXPECT_EQ(host::terminal::graphics_start_bytes(GraphicsMode::sixel), "\x1B[?8452h");
    EXPECT_EQ(host::terminal::graphics_end_bytes(GraphicsMode::sixel), "\x1B[?8452l");
    EXPECT_EQ(host::terminal::graphics_end_bytes(GraphicsMode::kitty), "\x1B_Ga=d,d=A,q=2\x1B\\");
}

#ifdef RUPA_HAVE_PICTURE

using host::Picture;
using platform::Rgb;

constexpr const char* colours = "75640006304";
constexpr int columns = platform::text_columns;
constexpr int rows = platform::text_rows;
constexpr Rgb unpainted{1, 2, 3};    // no picture colour: a pixel no image covered
constexpr Rgb text_shown{4, 5, 6};   // nor this: a pixel of a cell a character was written to
constexpr Rgb stale_image{7, 8, 9};  // nor this: an image's pixel from before the cells changed
constexpr int kitty_tile = host::terminal::kitty_tile_columns;

// The tolerance holds for each channel by itself, so with 2 a colour may be off by 2 in red, green
// and blue at once.
bool same(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// Moves i past the digits and leaves it on the first byte that is none. Without a digit it returns
// 0 and i stays, so callers step over separators themselves.
int number_at(const std::string& text, std::size_t& i) {
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    return value;
}

// Collects six bits a character and gives out a byte as soon as eight are there. After two
// characters 12 bits have come in: one byte goes out and 4 bits wait. Padding ends the loop, and
// the bits left over are dropped.
std::string base64_decoded(const std::string& text) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const std::size_t value = digits.find(c);
        if (value == std::string::npos) return "(not base64)";
        bits = bits << 6 | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Older bits stay in the upper part of the word and the mask cuts them off. When they
            // are shifted out at the top nothing is lost, as they have been given out already.
            out.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    return out;
}

// One image as the terminal placed it.
struct Image {
    int row = -1, column = -1;  // the cursor's cell when it came
    // Both stay 0 for a sixel image that declares no size, and the checks of an image's own size
    // are then left out.
    int width = 0, height = 0;  // as the image declares
    uint32_t id = 0;            // kitty only
    int chunks = 0;             // kitty only
    // The terminal cells it painted a pixel of.
    std::set<std::pair<int, int>> cells{};
};

// What a character cell holds: its character and colours (direct ones), as written or erased.
struct TextCell {
    std::string glyph = " ";
    Rgb foreground = unpainted, background = unpainted;
    bool written = false;
};

bool operator==(const TextCell& a, const TextCell& b) {
    return a.glyph == b.glyph && same(a.foreground, b.foreground, 0) &&
           same(a.background, b.background, 0);
}

// A terminal screen in pixels, painted by decoding what the host sent: cursor moves, clears,
// scrolls, sixel images and kitty images, and characters once it is told to take them.
// Anything else is noted as a fault. It keeps sixel images as xterm does, so that what xterm
// draws again when its window is exposed can be seen: the last 16, a new one in the place of
// the one nearest the top (scrolled off first), their pixels cleared by an erase. A character
// takes its cell's pixels from a sixel image, as in xterm, and stays under a kitty image.
class Canvas {
  public:
    explicit Canvas(CellSize cell, int screen_columns = columns, int screen_rows = rows)
        : cell_(cell),
          rows_(screen_rows),
          columns_(screen_columns),
          width_(screen_columns * cell.width),
          height_(screen_rows * cell.height),
          pixels_(static_cast<std::size_t>(width_ * height_), unpainted),
          sources_(pixels_.size(), Source::none),
          text_(static_cast<std::size_t>(screen_rows * screen_columns)) {}

    // The same screen once its font gives it cells of another size: the characters stay, and
    // an image's cells show what is left of it.
    Canvas with_cell(CellSize cell) const {
        Canvas resized(cell, columns_, rows_);
        resized.text_ = text_;
        resized.takes_text_ = takes_text_;
        resized.background_ = background_;
        resized.foreground_ = foreground_;
        resized.erased_ = erased_;
        resized.faults_ = faults_;
        for (int row = 0; row < rows_; ++row)
            for (int column = 0; column < columns_; ++column) {
                Source source = Source::none;
                for (int y = row * cell_.height; y < (row + 1) * cell_.height; ++y)
                    for (int x = column * cell_.width; x < (column + 1) * cell_.width; ++x)
                        if (is_image(sources_[static_cast<std::size_t>(y * width_ + x)]))
                            source = sources_[static_cast<std::size_t>(y * width_ + x)];
                const bool written =
                    text_[static_cast<std::size_t>(row * columns_ + column)].written;
                const Rgb shown = is_image(source) ? stale_image : written ? text_shown : erased_;
                if (!is_image(source) && written) source = Source::text;
                for (int y = row * cell.height; y < (row + 1) * cell.height; ++y)
                    for (int x = column * cell.width; x < (column + 1) * cell.width; ++x) {
                        const auto i = static_cast<std::size_t>(y * resized.width_ + x);
                        resized.pixels_[i] = shown;
                        resized.sources_[i] = source;
                    }
            }
        return resized;
    }
    // Characters are written from now on (else they are faults, as in a picture).
    void take_text(bool takes) { takes_text_ = takes; }
    const std::vector<TextCell>& text() const { return text_; }
    // How many pixels show an image.
    long image_pixels() const { return std::count_if(sources_.begin(), sources_.end(), is_image); }

    // There is no range check, so x and y must lie inside width() and height().
    Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The images of the last apply() alone, which lets a test see what one update sent.
    const std::vector<Image>& images() const { return images_; }
    // Faults pile up over all calls of apply(), so a fault in the first frame still shows after a
    // later one.
    const std::vector<std::string>& faults() const { return faults_; }

    // The window exposed: the erased screen, and the sixel images kept drawn again over it in
    // the order they came.
    void expose() {
        std::fill(pixels_.begin(), pixels_.end(), erased_);
        std::fill(sources_.begin(), sources_.end(), Source::none);
        std::vector<const Kept*> order;
        for (const std::optional<Kept>& kept : kept_)
            if (kept) order.push_back(&*kept);
        std::sort(order.begin(), order.end(),
                  [](const Kept* a, const Kept* b) { return a->serial < b->serial; });
        for (const Kept* kept : order)
            for (int y = 0; y < kept->height; ++y)
                for (int x = 0; x < kept->width; ++x) {
                    const int screen_x = kept->column * cell_.width + x;
                    const int screen_y = kept->row * cell_.height + y;
                    const auto i = static_cast<std::size_t>(y * kept->width + x);
                    if (kept->pixels[i] && screen_x < width_ && screen_y >= 0 &&
                        screen_y < height_) {
                        pixels_[static_cast<std::size_t>(screen_y * width_ + screen_x)] =
                            *kept->pixels[i];
                        sources_[static_cast<std::size_t>(screen_y * width_ + screen_x)] =
                            Source::sixel;
                    }
                }
    }

    void apply(const std::string& bytes) {
        images_.clear();
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (bytes.compare(i, 2, "\x1B[") == 0) {
                i = csi(bytes, i + 2);
            } else if (bytes.compare(i, 2, "\x1BP") == 0) {
                i = sixel(bytes, i + 2);
            } else if (bytes.compare(i, 3, "\x1B_G") == 0) {
                i = kitty(bytes, i + 3);
            } else if (takes_text_ && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
                       bytes[i] != 0x7F) {
                i = character(bytes, i);
            } else {
                faults_.push_back("text written at byte " + std::to_string(i));
                ++i;
            }
        }
    }

  private:
    enum class Source : uint8_t { none, sixel, kitty, text };
    static bool is_image(Source source) {
        return source == Source::sixel || source == Source::kitty;
    }

    // Cells [from, to) blank, in the background colour.
    void erase_text(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) text_[i] = TextCell{" ", unpainted, background_};
    }

    // One UTF-8 character at the cursor, which moves on a cell.
    std::size_t character(const std::string& bytes, std::size_t i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) {
            faults_.push_back("a character off the screen");
            return i + length;
        }
        text_[static_cast<std::size_t>(row_ * columns_ + column_)] =
            TextCell{bytes.substr(i, length), foreground_, background_, true};
        for (int y = row_ * cell_.height; y < (row_ + 1) * cell_.height; ++y)
            for (int x = column_ * cell_.width; x < (column_ + 1) * cell_.width; ++x) {
                const auto p = static_cast<std::size_t>(y * width_ + x);
                if (sources_[p] == Source::kitty) continue;
                pixels_[p] = text_shown;
                sources_[p] = Source::text;
            }
        ++column_;
        return i + length;
    }

    std::size_t csi(const std::string& bytes, std::size_t i) {
        std::vector<int> parameters;
        const bool private_mode = i < bytes.size() && bytes[i] == '?';
        if (private_mode) ++i;
        while (i < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
            if (bytes[i] == ';') {
                ++i;
                continue;
            }
            parameters.push_back(number_at(bytes, i));
        }
        if (i >= bytes.size()) {
            faults_.push_back("an unfinished CSI");
            return i;
        }
        if (private_mode) {
            if (parameters == std::vector<int>{80} && (bytes[i] == 'h' || bytes[i] == 'l'))
                display_mode_ = bytes[i] == 'h';
            else if (parameters != std::vector<int>{8452})
                faults_.push_back("an unexpected private mode");
            return i + 1;
        }
        switch (bytes[i]) {
            case 'H':
                row_ = parameters.size() > 0 ? parameters[0] - 1 : 0;
                column_ = parameters.size() > 1 ? parameters[1] - 1 : 0;
                break;
            case 'J':
                // The terminal erases with the background colour, images' pixels too.
                erased_ = background_;
                std::fill(pixels_.begin(), pixels_.end(), erased_);
                std::fill(sources_.begin(), sources_.end(), Source::none);
                erase_text(0, text_.size());
                for (std::optional<Kept>& kept : kept_)
                    if (kept) std::fill(kept->pixels.begin(), kept->pixels.end(), std::nullopt);
                break;
            case 'S': {
                // Everything up, images too; new lines in the background colour.
                const int lines = parameters.empty() ? 1 : std::max(1, parameters[0]);
                const int shift = std::min(rows_, lines) * cell_.height * width_;
                std::rotate(pixels_.begin(), pixels_.begin() + shift, pixels_.end());
                std::fill(pixels_.end() - shift, pixels_.end(), background_);
                std::rotate(sources_.begin(), sources_.begin() + shift, sources_.end());
                std::fill(sources_.end() - shift, sources_.end(), Source::none);
                const auto cells = static_cast<std::size_t>(std::min(rows_, lines) * columns_);
                std::rotate(text_.begin(), text_.begin() + static_cast<long>(cells), text_.end());
                erase_text(text_.size() - cells, text_.size());
                for (std::optional<Kept>& kept : kept_)
                    if (kept) kept->row -= lines;
                break;
            }
            case 'm':
                // Direct colours only: an erased line shows the background, a character both.
                if (parameters.empty()) background_ = foreground_ = unpainted;
                for (std::size_t p = 0; p < parameters.size(); ++p) {
                    if (parameters[p] == 0) {
                        background_ = foreground_ = unpainted;
                    } else if ((parameters[p] == 38 || parameters[p] == 48) &&
                               p + 4 < parameters.size() && parameters[p + 1] == 2) {
                        (parameters[p] == 38 ? foreground_ : background_) =
                            Rgb{static_cast<uint8_t>(parameters[p + 2]),
                                static_cast<uint8_t>(parameters[p + 3]),
                                static_cast<uint8_t>(parameters[p + 4])};
                        p += 4;
                    } else if (takes_text_) {
                        faults_.push_back("a colour not given directly");
                    }
                }
                break;
            case 'K':
                if (parameters != std::vector<int>{2} || row_ < 0 || row_ >= rows_) {
                    faults_.push_back("an erase in line other than a whole one on the screen");
                    break;
                }
                std::fill(pixels_.begin() + row_ * cell_.height * width_,
                          pixels_.begin() + (row_ + 1) * cell_.height * width_, background_);
                std::fill(sources_.begin() + row_ * cell_.height * width_,
                          sources_.begin() + (row_ + 1) * cell_.height * width_, Source::none);
                erase_text(static_cast<std::size_t>(row_ * columns_),
                           static_cast<std::size_t>((row_ + 1) * columns_));
                break;
            default:
                faults_.push_back(std::string("an unexpected CSI ") + bytes[i]);
        }
        return i + 1;
    }

    void paint(int x, int y, Rgb rgb) {
        const int screen_x = column_ * cell_.width + x;
        const int screen_y = row_ * cell_.height + y;
        if (screen_x >= width_ || screen_y >= height_) {
            faults_.push_back("a pixel outside the screen");
            return;
        }
        pixels_[static_cast<std::size_t>(screen_y * width_ + screen_x)] = rgb;
        sources_[static_cast<std::size_t>(screen_y * width_ + screen_x)] = painting_;
        painted_.insert({screen_y / cell_.height, screen_x / cell_.width});
        if (x < image_width_ && y < image_height_)
            image_pixels_[static_cast<std::size_t>(y * image_width_ + x)] = rgb;
    }

    // A sixel image kept: in the first free place, else in that of the one nearest the top.
    void keep(int row, int column) {
        std::optional<Kept>* place = nullptr;
        for (std::optional<Kept>& kept : kept_)
            if (!kept) {
                place = &kept;
                break;
            }
        if (place == nullptr)
            for (std::optional<Kept>& kept : kept_)
                if (place == nullptr || kept->row < (*place)->row) place = &kept;
        *place = Kept{row, column, image_width_, image_height_, serial_++, image_pixels_};
    }

    std::size_t sixel(const std::string& bytes, std::size_t i) {
        std::vector<int> parameters;
        while (i < bytes.size() && bytes[i] != 'q') {
            if (bytes[i] == ';') ++i;
            if (i < bytes.size() && !std::isdigit(static_cast<unsigned char>(bytes[i])) &&
                bytes[i] != 'q' && bytes[i] != ';') {
                faults_.push_back("a sixel introducer with a stray byte");
                return i;
            }
            parameters.push_back(number_at(bytes, i));
        }
        // Only on the last line does an image paint the rest of what it declares: xterm takes
        // no more than its first band there.
        const bool fills = parameters.size() >= 2 && parameters[1] == 0;
        if (parameters.size() < 2 || (parameters[1] != 1 && !(fills && row_ == rows_ - 1)))
            faults_.push_back("a sixel image that paints its background");
        ++i;
        // In display mode an image starts at the screen's corner.
        if (display_mode_) row_ = column_ = 0;
        painting_ = Source::sixel;
        Image image{row_, column_};
        image_width_ = image_height_ = 0;
        image_pixels_.clear();
        bool filled = false;
        painted_.clear();
        std::map<int, Rgb> registers;
        int colour = -1, x = 0, y = 0;  // none selected yet
        const std::size_t end = bytes.find("\x1B\\", i);
        if (end == std::string::npos) {
            faults_.push_back("an unfinished sixel image");
            return bytes.size();
        }
        while (i < end) {
            const char c = bytes[i++];
            int repeat = 1;
            if (c == '"') {
                // Aspect, and the size where it is declared.
                std::vector<int> raster{number_at(bytes, i)};
                while (i < end && bytes[i] == ';') {
                    ++i;
                    raster.push_back(number_at(bytes, i));
                }
                if (raster.size() == 4) {
                    image.width = raster[2];
                    image.height = raster[3];
                    image_width_ = image.width;
                    image_height_ = image.height;
                    image_pixels_.assign(static_cast<std::size_t>(image_width_ * image_height_),
                                         std::nullopt);
                } else if (raster.size() != 2) {
                    faults_.push_back("raster attributes of neither two nor four numbers");
                }
                continue;
            }
            if (c == '#') {
                // A register alone selects it; with a colour it is defined and, as in xterm,
                // not selected.
                const int named = number_at(bytes, i);
                if (i >= end || bytes[i] != ';') colour = named;
                if (i < end && bytes[i] == ';') {
                    int values[4] = {};
                    for (int& value : values) {
                        ++i;
                        value = number_at(bytes, i);
                    }
                    if (values[0] != 2) faults_.push_back("a colour that is not RGB");
                    const auto level = [](int percent) {
                        return static_cast<uint8_t>((percent * 255 + 50) / 100);
                    };
                    registers[named] = {level(values[1]), level(values[2]), level(values[3])};
                }
                continue;
            }
            if (c == '$') {
                x = 0;
                continue;
            }
            if (c == '-') {
                x = 0;
                y += 6;
                continue;
            }
            char sixel_char = c;
            if (c == '!') {
                repeat = number_at(bytes, i);
                sixel_char = bytes[i++];
            }
            if (sixel_char < '?' || sixel_char > '~') {
                faults_.push_back("a byte that is no sixel");
                continue;
            }
            const int bits = sixel_char - '?';
            if (bits != 0 && colour < 0) faults_.push_back("pixels before a register is selected");
            if (bits != 0 && colour >= 0 && registers.count(colour) == 0)
                faults_.push_back("a colour used before it was defined");
            if (fills && !filled) {
                // The declared size in register 0, first.
                filled = true;
                for (int fy = 0; fy < image.height; ++fy)
                    for (int fx = 0; fx < image.width; ++fx) paint(fx, fy, registers[0]);
            }
            for (int n = 0; n < repeat; ++n, ++x) {
                for (int bit = 0; bit < 6; ++bit) {
                    if ((bits >> bit & 1) == 0) continue;
                    if (image.width > 0 && (x >= image.width || y + bit >= image.height))
                        faults_.push_back("a pixel outside the image's own size");
                    paint(x, y + bit, registers[colour]);
                }
            }
        }
        // At the cursor, xterm scrolls once a band would start below the last line's first
        // pixel row.
        if (!display_mode_ && row_ * cell_.height + y > (rows_ - 1) * cell_.height)
            faults_.push_back("a sixel image that scrolls the screen");
        // Beside an image on the last line that reaches the right edge, the cursor wraps to a
        // line below it: a scroll.
        if (!display_mode_ && row_ == rows_ - 1 &&
            column_ + (image.width + cell_.width - 1) / cell_.width >= columns_)
            faults_.push_back("a sixel image that wraps the cursor off the last line");
        if (image_width_ == 0) faults_.push_back("a sixel image of no declared size");
        keep(row_, column_);
        image.cells.swap(painted_);
        images_.push_back(image);
        return end + 2;
    }

    std::size_t kitty(const std::string& bytes, std::size_t i) {
        const std::size_t end = bytes.find("\x1B\\", i);
        if (end == std::string::npos) {
            faults_.push_back("an unfinished kitty command");
            return bytes.size();
        }
        const std::string command = bytes.substr(i, end - i);
        const std::size_t semicolon = command.find(';');
        const std::string control = command.substr(0, semicolon);
        const std::string payload =
            semicolon == std::string::npos ? "" : command.substr(semicolon + 1);
        std::map<std::string, std::string> keys;
        for (std::size_t start = 0; start <= control.size();) {
            std::size_t comma = control.find(',', start);
            if (comma == std::string::npos) comma = control.size();
            const std::string pair = control.substr(start, comma - start);
            const std::size_t equals = pair.find('=');
            if (equals != std::string::npos) keys[pair.substr(0, equals)] = pair.substr(equals + 1);
            start = comma + 1;
        }
        if (keys["a"] == "d") {
            // The images go; the erased screen, or the characters, under them show.
            if (keys["d"] == "A")
                for (std::size_t p = 0; p < pixels_.size(); ++p) {
                    if (sources_[p] != Source::kitty) continue;
                    const int x = static_cast<int>(p) % width_, y = static_cast<int>(p) / width_;
                    const bool written = text_[static_cast<std::size_t>(
                                                   y / cell_.height * columns_ + x / cell_.width)]
                                             .written;
                    pixels_[p] = written ? text_shown : erased_;
                    sources_[p] = written ? Source::text : Source::none;
                }
            if (keys["q"] != "2") faults_.push_back("a delete the terminal answers");
            return end + 2;
        }
        if (!receiving_) {
            // Placed over as many cells as it is wide, one row high.
            const int width = std::atoi(keys["s"].c_str());
            if (keys["a"] != "T" || keys["f"] != "24" || keys["C"] != "1" || keys["q"] != "2" ||
                std::atoi(keys["c"].c_str()) * cell_.width != width || keys["r"] != "1")
                faults_.push_back("an image command with keys " + control);
            pending_ =
                Image{row_, column_, std::atoi(keys["s"].c_str()), std::atoi(keys["v"].c_str()),
                      static_cast<uint32_t>(std::atoll(keys["i"].c_str()))};
            compressed_ = keys["o"] == "z";
            payload_.clear();
        } else if (keys.size() != 1 || keys.count("m") == 0) {
            faults_.push_back("a chunk with more than m: " + control);
        }
        payload_ += payload;
        ++pending_.chunks;
        receiving_ = keys["m"] == "1";
        if (!receiving_) finish_kitty_image();
        return end + 2;
    }

    void finish_kitty_image() {
        std::string data = base64_decoded(payload_);
        const std::size_t size = static_cast<std::size_t>(pending_.width * pending_.height * 3);
        if (compressed_) {
            std::string inflated(size, '\0');
            uLongf inflated_size = static_cast<uLongf>(size);
            if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflated_size,
                           reinterpret_cast<const Bytef*>(data.data()),
                           static_cast<uLong>(data.size())) != Z_OK)
                inflated_size = 0;
            inflated.resize(inflated_size);
            data = inflated;
        }
        if (data.size() != size) {
            faults_.push_back("a kitty image of the wrong size");
            return;
        }
        const int saved_row = row_, saved_column = column_;
        painted_.clear();
        painting_ = Source::kitty;
        row_ = pending_.row;
        column_ = pending_.column;
        for (int y = 0; y < pending_.height; ++y)
            for (int x = 0; x < pending_.width; ++x) {
                const auto* rgb =
                    reinterpret_cast<const uint8_t*>(data.data()) + (y * pending_.width + x) * 3;
                paint(x, y, {rgb[0], rgb[1], rgb[2]});
            }
        row_ = saved_row;
        column_ = saved_column;
        pending_.cells.swap(painted_);
        images_.push_back(pending_);
    }

    // A sixel image as the terminal keeps it; nothing where the image paints nothing.
    struct Kept {
        int row, column, width, height;
        long serial;
        std::vector<std::optional<Rgb>> pixels;
    };

    CellSize cell_;
    int rows_, columns_;
    int width_, height_;
    bool display_mode_ = false;
    std::vector<std::optional<Kept>> kept_ =
        std::vector<std::optional<Kept>>(host::terminal::sixel_images_kept);
    long serial_ = 0;
    int image_width_ = 0, image_height_ = 0;
    std::vector<std::optional<Rgb>> image_pixels_;
    std::vector<Rgb> pixels_;
    std::vector<Source> sources_;  // what each pixel shows
    Source painting_ = Source::none;
    std::vector<TextCell> text_;
    bool takes_text_ = false;
    int row_ = 0, column_ = 0;
    Rgb background_ = unpainted;
    Rgb foreground_ = unpainted;
    // The colour left by the last erase of the screen. The marker colour stands here until there
    // has been one.
    Rgb erased_ = unpainted;
    std::vector<Image> images_;
    std::set<std::pair<int, int>> painted_;  // by the image being read
    std::vector<std::string> faults_;
    // True between the chunks of a kitty image. The next command is then read as a continuation
    // and not as the start of a new image.
    bool receiving_ = false;
    bool compressed_ = false;
    Image pending_;
    std::string payload_;
};

using host::terminal::ScreenMapping;

// Sixel colours are percentages: a level comes back within one step of 255/200.
int tolerance_of(GraphicsMode mode) {
    // One percent is 2.55 levels. A level rounded to the nearest percent is off by at most 1.28,
    // and rounding it back adds no more than a half, so 2 is enough. Kitty images carry the levels
    // themselves and have to match exactly.
    return mode == GraphicsMode::sixel ? 2 : 0;
}

Rgb rgb_of(uint32_t pixel) {
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
            static_cast<uint8_t>(pixel)};
}

// Empty when every screen pixel shows what the picture scaler draws for it under the mapping,
// and the picture's black outside the picture; else how many do not and where.
std::string canvas_difference(const Canvas& canvas, const Picture& picture, const ScreenMapping& m,
                              GraphicsMode mode) {
    const std::vector<uint32_t> want =
        host::terminal::screen_pixels(picture, m, 0, 0, canvas.width(), canvas.height(), mode);
    const int tolerance = tolerance_of(mode);
    int differing = 0;
    std::string first;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            if (same(canvas.at(x, y),
                     rgb_of(want[static_cast<std::size_t>(y) * canvas.width() + x]), tolerance))
                continue;
            if (differing++ == 0)
                first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ;" + first;
}

// The cells an image covers.
std::vector<std::pair<int, int>> cells_of(const Image& image, CellSize cell) {
    // Taken from the declared size and not from painted pixels. The division drops a part of a
    // cell, so callers check first that the size is a whole number of cells.
    std::vector<std::pair<int, int>> cells;
    for (int row = image.row; row < image.row + image.height / cell.height; ++row)
        for (int column = image.column; column < image.column + image.width / cell.width; ++column)
            cells.emplace_back(row, column);
    return cells;
}

// Joined into one string, so that comparing it with "" shows all the faults when a test fails.
std::string faults_of(const Canvas& canvas) {
    std::string all;
    for (const std::string& fault : canvas.faults()) all += fault + "; ";
    return all;
}

// The terminal's size in cells, its cell size and the text row asked for at the top -> the
// scale, the rows shown and the picture's place (centred, in whole cells).
TEST(ScreenMapping, OneScaleForTheWholeScreenCentred) {
    struct Case {
        CellSize cell;
        int columns, rows, asked_first_row;
        int numerator, denominator, first_row, x, y;
    } cases[] = {
        {{8, 16}, 80, 25, 0, 1, 1, 0, 0, 0},     // exactly the picture
        {{8, 16}, 80, 25, 1, 1, 1, 0, 0, 0},     // every row shown: from the first
        {{8, 16}, 80, 24, 0, 1, 1, 0, 0, 0},     // a line short: 24 rows, cell for cell
        {{8, 16}, 80, 24, 1, 1, 1, 1, 0, 0},     // the 25th row holds something
        {{8, 16}, 80, 24, 5, 1, 1, 1, 0, 0},     // no further than the last row
        {{12, 24}, 80, 25, 0, 3, 2, 0, 0, 0},    // 1.5, much more than 1: the fraction
        {{12, 24}, 80, 24, 0, 3, 2, 0, 0, 0},    // 640 x 384 at 1.5 in 960 x 576
        {{9, 18}, 80, 25, 0, 1, 1, 0, 36, 18},   // 1.125: not much more than 1, centred
        {{16, 32}, 80, 25, 0, 2, 1, 0, 0, 0},    // twice, exactly
        {{16, 32}, 81, 25, 0, 2, 1, 0, 0, 0},    // half a cell to spare: none to the left
        {{10, 20}, 80, 25, 0, 5, 4, 0, 0, 0},    // 1.25
        {{16, 32}, 120, 40, 0, 3, 1, 0, 0, 32},  // 1920 x 1280: three times
        {{7, 15}, 80, 25, 0, 7, 8, 0, 0, 0},     // smaller: 560 x 350 in 560 x 375
        {{6, 13}, 80, 25, 0, 3, 4, 0, 0, 0},     // 480 x 300 in 480 x 325
        {{2, 2}, 80, 24, 0, 1, 8, 0, 40, 0},     // the smallest cells: an eighth
        {{128, 128}, 1000, 500, 0, 8, 1, 0, 61440, 30336},  // no more than eight times
    };
    for (const Case& c : cases) {
        const ScreenMapping m =
            host::terminal::screen_mapping(c.cell, c.columns, c.rows, c.asked_first_row);
        const std::string name = std::to_string(c.cell.width) + "x" +
                                 std::to_string(c.cell.height) + " at " +
                                 std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                                 " from row " + std::to_string(c.asked_first_row);
        const int shown_rows = std::min(c.rows, rows);
        EXPECT_EQ(m.numerator, c.numerator) << name;
        EXPECT_EQ(m.denominator, c.denominator) << name;
        EXPECT_EQ(m.first_row, c.first_row) << name;
        EXPECT_EQ(m.shown_rows, shown_rows) << name;
        EXPECT_EQ(m.x, c.x) << name;
        EXPECT_EQ(m.y, c.y) << name;
        EXPECT_EQ(m.width, host::picture_width * c.numerator / c.denominator) << name;
        EXPECT_EQ(m.height, shown_rows * host::text_cell_height * c.numerator / c.denominator)
            << name;
        EXPECT_LE(m.x + m.width, c.columns * c.cell.width) << name;
        EXPECT_LE(m.y + m.height, c.rows * c.cell.height) << name;
    }
}

// A picture of known pixels lands at its place, black around it: at a whole scale each pixel a
// block of its colour, at a fraction as the scaler draws that part of the picture.
TEST(ScreenMapping, PicturePixelsLandAtTheirScaledPlaces) {
    Picture picture;
    for (int y = 0; y < host::picture_height; ++y)
        for (int x = 0; x < host::picture_width; ++x)
            picture.row(y)[x] = static_cast<uint8_t>(1 + (x * 7 + y * 3) % 15);
    for (const auto& [cell, columns_, rows_, first_row] :
         {std::tuple{CellSize{12, 24}, 80, 25, 0}, std::tuple{CellSize{16, 32}, 80, 25, 0},
          std::tuple{CellSize{8, 16}, 80, 25, 0}, std::tuple{CellSize{16, 32}, 120, 40, 0},
          std::tuple{CellSize{8, 16}, 80, 24, 1}, std::tuple{CellSize{12, 24}, 80, 24, 1},
          std::tuple{CellSize{9, 18}, 80, 25, 0}}) {
        const ScreenMapping m = host::terminal::screen_mapping(cell, columns_, rows_, first_row);
        const std::vector<uint32_t> pixels =
            host::terminal::screen_pixels(picture, m, 0, 0, m.screen_width, m.screen_height);
        host::PictureScaler scaler;
        scaler.set_size(m.width, m.height,
                        {0, first_row * host::text_cell_height, host::picture_width,
                         m.shown_rows * host::text_cell_height});
        std::vector<uint32_t> scaled(static_cast<std::size_t>(m.width) * m.height);
        scaler.render(picture, {0, 0, m.width, m.height}, scaled.data(), m.width);
        const bool whole = m.denominator == 1;
        int wrong = 0;
        for (int y = 0; y < m.screen_height; ++y)
            for (int x = 0; x < m.screen_width; ++x) {
                const bool inside = x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height;
                uint32_t want = rupa_test::displayed(0);
                if (inside && whole)
                    want = rupa_test::displayed(
                        picture.at((x - m.x) / m.numerator,
                                   first_row * host::text_cell_height + (y - m.y) / m.numerator));
                else if (inside)
                    want =
                        scaled[static_cast<std::size_t>(y - m.y) * m.width + (x - m.x)] & 0xFFFFFF;
                if (pixels[static_cast<std::size_t>(y) * m.screen_width + x] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << cell.width << "x" << cell.height << " at " << columns_ << "x"
                            << rows_;
    }
}

struct PixelCase {
    GraphicsMode mode;
    CellSize cell;
    // Left out in a case, the screen has the PC-98's own 80 columns and 25 rows.
    int screen_columns = columns;
    int screen_rows = rows;
    std::string name() const {
        return std::string(host::terminal::graphics_mode_name(mode)) + " at " +
               std::to_string(cell.width) + "x" + std::to_string(cell.height) + ", " +
               std::to_string(screen_columns) + "x" + std::to_string(screen_rows);
    }
};
// Both protocols at the native cell size, a line short, with room around the picture and made
// smaller. The sizes differ between the modes in places, so each row is a case of its own.
const PixelCase pixel_cases[] = {
    {GraphicsMode::sixel, {8, 16}},          {GraphicsMode::kitty, {8, 16}},
    {GraphicsMode::sixel, {8, 16}, 80, 24},  {GraphicsMode::kitty, {8, 16}, 80, 24},
    {GraphicsMode::sixel, {12, 24}},         {GraphicsMode::kitty, {12, 24}, 82, 26},
    {GraphicsMode::sixel, {10, 21}, 80, 26}, {GraphicsMode::kitty, {7, 15}},
    {GraphicsMode::sixel, {6, 13}, 80, 26},  {GraphicsMode::sixel, {16, 32}, 81, 25},
};

class PixelScreenTest : public rupa_test::MachineTest {
  protected:
    // The fonts are made once for the whole suite and not for each test. Googletest calls this
    // before it builds the first fixture object.
    static void SetUpTestSuite() { fonts_ = std::make_unique<host::Fonts>(); }
    static void TearDownTestSuite() { fonts_.reset(); }
    void SetUp() override {
        rupa_test::MachineTest::SetUp();
        scratch_ = std::make_unique<rupa_test::ScratchDirectory>();
        scratch_->write("SAMPLE.RUR", rupa_test::sample_puzzle());
    }
    void TearDown() override { scratch_.reset(); }

    // The machine as the program leaves it after these keys, from a fresh start.
    static void play(const std::string& keys) {
        // A failed ASSERT leaves this function alone and not the test that called it, so callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        const rupa_test::RunResult result = rupa_test::run_program_with_keys({colours}, keys);
        ASSERT_TRUE(result.keys_ran_out) << keys;
    }
    // The picture of the machine now, composed apart from the screen under test.
    const Picture& expected() {
        // Returns a reference into reference_, and the next call brings that same picture up to
        // date. A test that needs the earlier state has to copy it first.
        const platform::Machine& machine = platform::machine();
        reference_.update(machine.text, machine.graphics);
        return reference_.picture();
    }

    static std::unique_ptr<host::Fonts> fonts_;
    std::unique_ptr<rupa_test::ScratchDirectory> scratch_;
    // Dereferences fonts_ while the fixture object is built. That works because the suite's set-up
    // has already filled the pointer.
    host::Compositor reference_{*fonts_};
};

std::unique_ptr<host::Fonts> PixelScreenTest::fonts_;

// The cells [first, end) the picture reaches along one axis, its edges where the mapping says.
std::pair<int, int> picture_cells(int offset, int shown, int cell) {
    // The start is rounded down and the end up, so cells the picture only partly fills are
    // included. For offset 156, 640 shown pixels and cells 12 wide the cells are 13 up to 67:
    // pixel 795 still lies in cell 66.
    return {offset / cell, (offset + shown + cell - 1) / cell};
}

// The whole screen: the picture at its one scale, black around it, the last line too, and no
// image that scrolls (the canvas notes one as a fault). Every cell the picture reaches comes in
// exactly one image, and no cell of the black around it (but for the rest of a kitty tile); in
// kitty, a tile only where it shows more than the black the screen was cleared to; in sixel,
// the cells of the last line only where they show more than black, and the frame is whole again
// when xterm draws what it kept.
TEST_F(PixelScreenTest, AFullFrameCoversTheWholeScreenAtOneScale) {
    ASSERT_NO_FATAL_FAILURE(play("RETURN z RIGHT x RIGHT"));
    for (const PixelCase& c : pixel_cases) {
        host::terminal::PixelScreen screen(c.mode, c.cell);
        screen.set_screen_size(c.screen_columns, c.screen_rows);
        const ScreenMapping m =
            host::terminal::screen_mapping(c.cell, c.screen_columns, c.screen_rows);
        EXPECT_EQ(screen.mapping(), m) << c.name();
        Canvas canvas(c.cell, c.screen_columns, c.screen_rows);
        canvas.apply(screen.update(platform::machine(), true));
        EXPECT_EQ(faults_of(canvas), "") << c.name();
        EXPECT_EQ(canvas_difference(canvas, expected(), m, c.mode), "") << c.name();

        const auto [first_column, end_column] = picture_cells(m.x, m.width, c.cell.width);
        const auto [first_row, end_row] = picture_cells(m.y, m.height, c.cell.height);
        const int last_line = c.screen_rows - 1;
        std::set<std::pair<int, int>> wanted;
        const std::vector<uint32_t> shown =
            host::terminal::screen_pixels(expected(), m, 0, 0, m.screen_width, m.screen_height);
        const platform::Rgb black = host::picture_colour(0);
        const uint32_t black_pixel = static_cast<uint32_t>(black.red) << 16 |
                                     static_cast<uint32_t>(black.green) << 8 | black.blue;
        // Whether the screen's cells [from, to) of a row show nothing but the picture's black.
        const auto only_black = [&](int row, int from, int to) {
            for (int y = row * c.cell.height; y < (row + 1) * c.cell.height; ++y)
                for (int x = from * c.cell.width; x < to * c.cell.width; ++x)
                    if (shown[static_cast<std::size_t>(y * m.screen_width + x)] != black_pixel)
                        return false;
            return true;
        };
        int black_tiles = 0;
        for (int row = first_row; row < end_row; ++row) {
            if (c.mode == GraphicsMode::sixel && row == last_line) continue;
            if (c.mode == GraphicsMode::kitty) {
                const int end = std::min(c.screen_columns,
                                         (end_column + kitty_tile - 1) / kitty_tile * kitty_tile);
                for (int from = first_column / kitty_tile * kitty_tile; from < end;
                     from += kitty_tile) {
                    const int to = std::min(from + kitty_tile, c.screen_columns);
                    if (only_black(row, from, to)) {
                        ++black_tiles;
                        continue;
                    }
                    for (int column = from; column < to; ++column) wanted.insert({row, column});
                }
                continue;
            }
            for (int column = first_column; column < end_column; ++column)
                wanted.insert({row, column});
        }
        // The screen has black tiles to leave out (blank rows), and shows something.
        if (c.mode == GraphicsMode::kitty) {
            EXPECT_GT(black_tiles, 0) << c.name();
            EXPECT_FALSE(wanted.empty()) << c.name();
        }
        std::set<std::pair<int, int>> covered, last_line_cells;
        std::set<uint32_t> ids;
        for (const Image& image : canvas.images()) {
            ASSERT_GE(image.row, 0) << c.name();
            for (const auto& cell : image.cells) {
                EXPECT_TRUE(covered.insert(cell).second)
                    << c.name() << ": cell " << cell.first << "," << cell.second << " twice";
                if (c.mode == GraphicsMode::sixel && cell.first == last_line) {
                    covered.erase(cell);
                    last_line_cells.insert(cell);
                }
            }
            if (c.mode == GraphicsMode::kitty) {
                EXPECT_EQ(image.height, c.cell.height) << c.name();
                EXPECT_EQ(image.width,
                          c.cell.width * std::min(kitty_tile, c.screen_columns - image.column))
                    << c.name() << ": one tile";
                EXPECT_EQ(image.column % kitty_tile, 0) << c.name();
                EXPECT_EQ(image.id,
                          host::terminal::kitty_image_id(image.row, image.column, c.screen_columns))
                    << c.name();
                EXPECT_TRUE(ids.insert(image.id).second) << c.name() << ": id " << image.id;
            } else {
                // A tile at the cursor: whole cells, within the largest image, and nothing else.
                const host::terminal::SixelPlan& plan = screen.sixel_plan();
                EXPECT_EQ(image.height % c.cell.height, 0) << c.name();
                EXPECT_EQ(image.width % c.cell.width, 0) << c.name();
                EXPECT_LE(image.width, plan.tile_columns * c.cell.width) << c.name();
                EXPECT_LE(image.height, plan.tile_rows * c.cell.height) << c.name();
                const std::vector<std::pair<int, int>> cells = cells_of(image, c.cell);
                const std::set<std::pair<int, int>> declared(cells.begin(), cells.end());
                EXPECT_EQ(image.cells, declared)
                    << c.name() << ": tile at " << image.row << "," << image.column;
            }
        }
        EXPECT_EQ(covered, wanted) << c.name();
        for (const auto& [row, column] : last_line_cells)
            EXPECT_TRUE(column >= first_column && column < std::min(end_column, columns - 1))
                << c.name() << ": the last line's cell " << column;
        if (c.mode == GraphicsMode::sixel) {
            EXPECT_LE(canvas.images().size(), std::size_t{host::terminal::sixel_images_kept})
                << c.name();
            canvas.expose();
            EXPECT_EQ(canvas_difference(canvas, expected(), m, c.mode), "")
                << c.name() << ", exposed";
        }
    }
}

// On 24 lines the picture shows 24 text rows cell for cell, the last line too; from row 1 on
// (the last row holds something) every picture row moves up a line, all sent again.
TEST_F(PixelScreenTest, TwentyFourLinesShowTwentyFourRowsCellForCell) {
    ASSERT_NO_FATAL_FAILURE(play("RETURN"));
    constexpr int lines = rows - 1;
    const CellSize cell = host::terminal::native_cell_size;
    for (const GraphicsMode mode : {GraphicsMode::sixel, GraphicsMode::kitty}) {
        host::terminal::PixelScreen screen(mode, cell);
        screen.set_screen_size(columns, lines);
        Canvas canvas(cell, columns, lines);
        canvas.apply(screen.update(platform::machine(), true));
        for (const int first_row : {0, 1}) {
            SCOPED_TRACE(std::string(graphics_mode_name(mode)) + " from row " +
                         std::to_string(first_row));
            if (first_row > 0) {
                // No full frame asked for: the new first row is reason enough.
                screen.set_first_row(first_row);
                canvas.apply(screen.update(platform::machine(), false));
            }
            EXPECT_EQ(faults_of(canvas), "");
            const ScreenMapping m = screen.mapping();
            EXPECT_EQ(m.numerator, 1);
            EXPECT_EQ(m.denominator, 1);
            EXPECT_EQ(m.x, 0);
            EXPECT_EQ(m.y, 0);
            const Picture& picture = expected();
            int differing = 0;
            for (int y = 0; y < lines * cell.height; ++y)
                for (int x = 0; x < host::picture_width; ++x)
                    if (!same(canvas.at(x, y),
                              host::picture_colour(
                                  picture.at(x, y + first_row * host::text_cell_height)),
                              tolerance_of(mode)))
                        ++differing;
            EXPECT_EQ(differing, 0);
            // Every line that shows more than black: a whole frame leaves out only what the
            // cleared screen shows already.
            std::set<int> lines_drawn, lines_showing;
            for (const Image& image : canvas.images())
                for (const auto& [row, column] : image.cells) lines_drawn.insert(row);
            for (int y = 0; y < lines * cell.height; ++y)
                for (int x = 0; x < host::picture_width; ++x)
                    if (picture.at(x, y + first_row * host::text_cell_height) != 0)
                        lines_showing.insert(y / cell.height);
            EXPECT_TRUE(std::includes(lines_drawn.begin(), lines_drawn.end(), lines_showing.begin(),
                                      lines_showing.end()));
        }
    }
}

// Board cell (1, 1) filled, the cursor on (2, 1); the clock's face below the time.
TEST_F(PixelScreenTest, KnownPixelsHaveTheirColours) {
    ASSERT_NO_FATAL_FAILURE(play("RETURN z RIGHT"));
    // Places are picture pixels, which are screen pixels at the native size. (132, 94) lies in
    // text cell 16 of row 5 and (140, 94) in the cell to its right.
    struct Point {
        const char* name;
        int x, y;
        int index;
    } points[] = {
        {"filled board cell (1, 1)", 132, 94, 7},
        {"the cursor on (2, 1)", 140, 94, 1},
        {"empty board cell (3, 1)", 148, 94, 0},
        {"the clock's face", 30, 150, 14},
    };
    for (const GraphicsMode mode : {GraphicsMode::sixel, GraphicsMode::kitty}) {
        host::terminal::PixelScreen screen(mode, host::terminal::native_cell_size);
        Canvas canvas(host::terminal::native_cell_size);
        canvas.apply(screen.update(platform::machine(), true));
        for (const Point& point : points) {
            // The composed picture is checked before the terminal's. If this fails, the picture
            // itself is different and the sending is not to blame.
            ASSERT_EQ(expected().at(point.x, point.y), point.index) << point.name;
            EXPECT_TRUE(same(canvas.at(point.x, point.y), platform::palette_rgb(point.index),
                             tolerance_of(mode)))
                << graphics_mode_name(mode) << ": " << point.name;
        }
    }
}

// Kitty tiles drawn only from the picture's black are told from the picture and packed once a
// frame: a dot drawn on either side of a tile's edge, and at fractions where a screen pixel
// blends picture pixels across it, shows in the tiles it reaches, and once cleared again every
// one of them is black.
TEST_F(PixelScreenTest, KittyTilesShowADotAtATileEdgeAndBlackOnceItIsCleared) {
    struct Case {
        CellSize cell;
        int screen_columns, screen_rows;
    } cases[] = {{{8, 16}, 80, 25}, {{9, 18}, 80, 25}, {{6, 13}, 80, 25}, {{11, 23}, 81, 26}};
    constexpr int dot_colour = 1;  // the blue plane alone
    for (const Case& c : cases) {
        rupa_test::switch_on_machine();
        platform::GraphicsMemory& graphics = platform::machine().graphics;
        graphics.set_display_on(true);
        host::terminal::PixelScreen screen(GraphicsMode::kitty, c.cell);
        screen.set_screen_size(c.screen_columns, c.screen_rows);
        const ScreenMapping m = screen.mapping();
        Canvas canvas(c.cell, c.screen_columns, c.screen_rows);
        canvas.apply(screen.update(platform::machine(), true));
        const std::string size = std::to_string(c.cell.width) + "x" + std::to_string(c.cell.height);
        ASSERT_EQ(canvas_difference(canvas, expected(), m, GraphicsMode::kitty), "") << size;
        // The picture pixels on either side of the edge between the first two tiles of a row.
        const int edge = (m.x / c.cell.width / kitty_tile + 1) * kitty_tile * c.cell.width - m.x;
        const int picture_edge = edge * m.denominator / m.numerator;
        for (const int x : {picture_edge - 1, picture_edge, picture_edge + 1})
            for (const int y : {0, 17}) {
                const std::string name =
                    size + ": dot at " + std::to_string(x) + "," + std::to_string(y);
                const auto address =
                    static_cast<uint16_t>(y * platform::plane_bytes_per_row + x / 8);
                graphics.write_byte(address, static_cast<uint8_t>(0x80 >> x % 8));
                ASSERT_EQ(expected().at(x, y), dot_colour) << name;
                canvas.apply(screen.update(platform::machine(), false));
                EXPECT_EQ(faults_of(canvas), "") << name;
                EXPECT_EQ(canvas_difference(canvas, expected(), m, GraphicsMode::kitty), "")
                    << name << " drawn";
                graphics.write_byte(address, 0);
                canvas.apply(screen.update(platform::machine(), false));
                EXPECT_EQ(canvas_difference(canvas, expected(), m, GraphicsMode::kitty), "")
                    << name << " cleared";
                int lit = 0;
                for (int sy = 0; sy < canvas.height(); ++sy)
                    for (int sx = 0; sx < canvas.width(); ++sx)
                        if (!same(canvas.at(sx, sy), host::picture_colour(0), 0)) ++lit;
                EXPECT_EQ(lit, 0) << name << " cleared";
            }
    }
}

// Made smaller, a cell keeps its one-pixel strokes: where picture pixels merge, the stroke is
// fainter but never gone.
TEST_F(PixelScreenTest, ThinStrokesSurviveASmallerCell) {
    constexpr CellSize small{5, 11};
    constexpr int line_colour = 1;  // the blue plane alone
    const Rgb ink = platform::palette_rgb(line_colour);
    for (int stroke = 0; stroke < host::text_cell_width; ++stroke) {
        rupa_test::switch_on_machine();
        platform::GraphicsMemory& graphics = platform::machine().graphics;
        graphics.set_display_on(true);
        // A vertical line down cell (0, 0) at pixel column `stroke`, a horizontal one across
        // cell (0, 1) at pixel row 2 * stroke.
        for (int y = 0; y < host::text_cell_height; ++y)
            graphics.write_byte(static_cast<uint16_t>(y * platform::plane_bytes_per_row),
                                static_cast<uint8_t>(0x80 >> stroke));
        graphics.write_byte(static_cast<uint16_t>(2 * stroke * platform::plane_bytes_per_row + 1),
                            0xFF);
        for (const GraphicsMode mode : {GraphicsMode::sixel, GraphicsMode::kitty}) {
            host::terminal::PixelScreen screen(mode, small);
            Canvas canvas(small);
            canvas.apply(screen.update(platform::machine(), true));
            // Made smaller the line is a blend: it stands out by a quarter of its blue at least.
            const auto inked = [&](int x, int y) { return 4 * canvas.at(x, y).blue >= ink.blue; };
            // 400 x 275 pixels: the picture at 5/8, from screen row 12; a text cell is 5 x 10.
            const ScreenMapping m = screen.mapping();
            ASSERT_EQ(m.numerator * 8, m.denominator * 5);
            const int text_width = 5, text_height = 10;
            for (int y = m.y; y < m.y + text_height; ++y) {
                bool seen = false;
                for (int x = 0; x < text_width; ++x) seen = seen || inked(x, y);
                EXPECT_TRUE(seen) << graphics_mode_name(mode) << ": vertical line at " << stroke
                                  << " gone from screen row " << y;
            }
            for (int x = text_width; x < 2 * text_width; ++x) {
                bool seen = false;
                for (int y = m.y; y < m.y + text_height; ++y) seen = seen || inked(x, y);
                EXPECT_TRUE(seen) << graphics_mode_name(mode) << ": horizontal line at "
                                  << 2 * stroke << " gone from screen column " << x;
            }
        }
    }
}

// At xterm's VT340 font (6 x 13 cells: 480 x 325 pixels for 80 x 25, the picture at 3/4) and at
// fractions above 1, every 1-pixel line and the crossed cell's X of the golden screen survive
// in both protocols, with no register or pixel lost on the way. Half the picture's size is the
// least that keeps them; below it the terminal is to show its characters instead.
TEST_F(PixelScreenTest, LinesAndCrossesSurviveAtFractionalScales) {
    ASSERT_NO_FATAL_FAILURE(play("RETURN z RIGHT x RIGHT"));
    struct Case {
        CellSize cell;
        int columns, rows;
        bool pixels;
    } cases[] = {
        {{6, 13}, 80, 25, true},   // 3/4
        {{6, 13}, 80, 26, true},   // 3/4 with a line below
        {{12, 24}, 80, 25, true},  // 1.5
        {{14, 28}, 80, 25, true},  // 1.75
        {{11, 23}, 81, 26, true},  // 1.39
        {{4, 8}, 80, 25, true},    // 1/2, the least
        {{3, 7}, 80, 25, false},   // 3/8: characters
        {{4, 7}, 80, 25, false},   // too short
    };
    for (const Case& c : cases)
        for (const GraphicsMode mode : {GraphicsMode::sixel, GraphicsMode::kitty}) {
            const std::string name = std::string(graphics_mode_name(mode)) + " at " +
                                     std::to_string(c.cell.width) + "x" +
                                     std::to_string(c.cell.height) + ", " +
                                     std::to_string(c.columns) + "x" + std::to_string(c.rows);
            host::terminal::PixelScreen screen(mode, c.cell);
            screen.set_screen_size(c.columns, c.rows);
            EXPECT_EQ(screen.keeps_lines(), c.pixels) << name;
            if (!c.pixels) continue;
            Canvas canvas(c.cell, c.columns, c.rows);
            canvas.apply(screen.update(platform::machine(), true));
            EXPECT_EQ(faults_of(canvas), "") << name;
            const ScreenMapping m = screen.mapping();
            EXPECT_EQ(canvas_difference(canvas, expected(), m, mode), "") << name;
            const rupa_test::ShownPicture shown{
                [&canvas](int x, int y) {
                    const Rgb rgb = canvas.at(x, y);
                    return static_cast<uint32_t>(rgb.red) << 16 |
                           static_cast<uint32_t>(rgb.green) << 8 | rgb.blue;
                },
                m.x,
                m.y,
                m.width,
                m.height,
                {0, m.first_row * host::text_cell_height, host::picture_width,
                 m.shown_rows * host::text_cell_height}};
            EXPECT_EQ(rupa_test::lost_lines(expected(), shown), "") << name;
            EXPECT_EQ(rupa_test::cross_fault(expected(), shown, 137, 91, 7, 7), "") << name;
        }
}

// The cells whose pixels differ between two pictures.
std::set<std::pair<int, int>> differing_cells(const Picture& a, const Picture& b) {
    // Compares the pictures before they are scaled, so the cells are text cells of 8 x 16 and not
    // terminal cells.
    std::set<std::pair<int, int>> cells;
    for (int y = 0; y < host::picture_height; ++y)
        for (int x = 0; x < host::picture_width; ++x)
            if (a.at(x, y) != b.at(x, y))
                cells.insert({y / host::text_cell_height, x / host::text_cell_width});
    return cells;
}

TEST_F(PixelScreenTest, ACursorMoveSendsOnlyTheCellsAroundIt) {
    for (const PixelCase& c : pixel_cases) {
        ASSERT_NO_FATAL_FAILURE(play("RETURN"));
        const Picture before = expected();
        host::terminal::PixelScreen screen(c.mode, c.cell);
        screen.set_screen_size(c.screen_columns, c.screen_rows);
        const ScreenMapping m = screen.mapping();
        Canvas canvas(c.cell, c.screen_columns, c.screen_rows);
        const std::string full = screen.update(platform::machine(), true);
        canvas.apply(full);
        const Canvas shown_before = canvas;
        ASSERT_NO_FATAL_FAILURE(play("RETURN RIGHT"));
        const std::string moved = screen.update(platform::machine(), false);
        canvas.apply(moved);
        EXPECT_EQ(faults_of(canvas), "") << c.name();
        EXPECT_EQ(canvas_difference(canvas, expected(), m, c.mode), "") << c.name();

        // What changed: the two board cells (terminal cells 16 and 17 of rows 5 and 6), the
        // clues of the cursor's column on row 3 and its column number on row 12.
        const std::set<std::pair<int, int>> changed = differing_cells(before, expected());
        ASSERT_FALSE(changed.empty());
        for (const auto& [row, column] : changed)
            EXPECT_TRUE(((row == 5 || row == 6) && (column == 16 || column == 17)) || row == 3 ||
                        row == 12)
                << c.name() << ": cell " << row << "," << column;
        // The terminal cells whose pixels differ between a full frame before and one after.
        Canvas after(c.cell, c.screen_columns, c.screen_rows);
        {
            host::terminal::PixelScreen fresh(c.mode, c.cell);
            fresh.set_screen_size(c.screen_columns, c.screen_rows);
            after.apply(fresh.update(platform::machine(), true));
        }
        std::set<std::pair<int, int>> wanted;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (!same(after.at(x, y), shown_before.at(x, y), 0))
                    wanted.insert({y / c.cell.height, x / c.cell.width});
        ASSERT_FALSE(wanted.empty()) << c.name();
        // Each of them shows a changed text cell under the mapping.
        // (A screen pixel is drawn from the picture pixels it covers, any part of them.)
        const int shown_height = m.shown_rows * host::text_cell_height;
        for (const auto& [row, column] : wanted) {
            const int x = column * c.cell.width - m.x, y = row * c.cell.height - m.y;
            const int text_column = x * host::picture_width / m.width / host::text_cell_width;
            const int text_row = m.first_row + y * shown_height / m.height / host::text_cell_height;
            const int text_end_column =
                (((x + c.cell.width) * host::picture_width + m.width - 1) / m.width - 1) /
                host::text_cell_width;
            const int text_end_row =
                m.first_row + (((y + c.cell.height) * shown_height + m.height - 1) / m.height - 1) /
                                  host::text_cell_height;
            bool shows_change = false;
            for (const auto& [changed_row, changed_column] : changed)
                shows_change = shows_change ||
                               (changed_row >= text_row && changed_row <= text_end_row &&
                                changed_column >= text_column && changed_column <= text_end_column);
            EXPECT_TRUE(shows_change) << c.name() << ": cell " << row << "," << column;
        }
        std::set<std::pair<int, int>> sent;
        for (const Image& image : canvas.images())
            sent.insert(image.cells.begin(), image.cells.end());
        std::set<std::pair<int, int>> must;
        for (const auto& [row, column] : wanted) {
            if (c.mode == GraphicsMode::kitty) {
                // Exactly the tiles with a changed cell.
                const int first = column - column % kitty_tile;
                for (int i = first; i < std::min(first + kitty_tile, c.screen_columns); ++i)
                    must.insert({row, i});
            } else {
                must.insert({row, column});
            }
        }
        if (c.mode == GraphicsMode::kitty) {
            EXPECT_EQ(sent, must) << c.name();
        } else {
            // Sixel rectangles take the few unchanged cells between changed ones along, but
            // each has one changed cell at least, and they are few: each takes one of the
            // places xterm keeps.
            EXPECT_TRUE(std::includes(sent.begin(), sent.end(), must.begin(), must.end()))
                << c.name();
            for (const Image& image : canvas.images()) {
                bool any = false;
                for (const auto& cell : image.cells) any = any || must.count(cell) != 0;
                EXPECT_TRUE(any) << c.name() << ": an image at " << image.row << "," << image.column
                                 << " with no change in it";
            }
            EXPECT_LE(canvas.images().size(), 4u) << c.name();
        }
        EXPECT_LT(moved.size() * 8, full.size())
            << c.name() << ": " << moved.size() << " of " << full.size() << " bytes";
    }
}

// What the terminal says it takes -> the sixel tiles: the largest image in whole cells, the
// registers, or characters with a reason where not one cell (or not the picture's colours)
// fits. Unknown limits are xterm's default.
TEST(SixelPlan, TheLimitsGiveTilesOfWholeCellsOrARefusal) {
    using host::terminal::SixelLimits;
    struct Case {
        const char* name;
        SixelLimits limits;
        CellSize cell;
        int tile_columns, tile_rows, last_line_height, registers;
        const char* refusal;  // a part of it; empty: it fits
    } cases[] = {
        {"nothing said: 1000 x 1000", {}, {13, 26}, 76, 38, 6, 256, ""},
        {"xterm at its default font", {480, 325, 1024}, {6, 13}, 80, 25, 6, 256, ""},
        {"xterm at 13 x 26, wider than it takes", {1000, 650, 1024}, {13, 26}, 76, 25, 6, 256, ""},
        {"mlterm: registers only",
         {std::nullopt, std::nullopt, 1024},
         {10, 19},
         100,
         52,
         6,
         256,
         ""},
        {"a small area: tiles of a few cells", {100, 60, {}}, {8, 16}, 12, 3, 6, 256, ""},
        {"exactly one cell", {8, 16, {}}, {8, 16}, 1, 1, 6, 256, ""},
        {"short cells keep their height in the last line", {}, {4, 5}, 250, 200, 5, 256, ""},
        {"64 registers: used as they are",
         {std::nullopt, std::nullopt, 64},
         {8, 16},
         125,
         62,
         6,
         64,
         ""},
        {"narrower than a cell", {7, 1000, {}}, {8, 16}, 0, 62, 6, 256, "at most 7 x 1000 pixels"},
        {"lower than a cell", {1000, 15, {}}, {8, 16}, 125, 0, 6, 256, "less than its 8 x 16 cell"},
        {"a VT340's 16 registers",
         {std::nullopt, std::nullopt, 16},
         {8, 16},
         125,
         62,
         6,
         16,
         "16 sixel colour registers"},
    };
    for (const Case& c : cases) {
        const host::terminal::SixelPlan plan = host::terminal::sixel_plan(c.limits, c.cell);
        EXPECT_EQ(plan.tile_columns, c.tile_columns) << c.name;
        EXPECT_EQ(plan.tile_rows, c.tile_rows) << c.name;
        EXPECT_EQ(plan.last_line_height, c.last_line_height) << c.name;
        EXPECT_EQ(plan.registers, c.registers) << c.name;
        EXPECT_EQ(plan.fits(), std::string(c.refusal).empty()) << c.name;
        EXPECT_NE(plan.refusal.find(c.refusal), std::string::npos)
            << c.name << ": " << plan.refusal;
    }
}

// A whole frame within the terminal's limits: every image no larger than it takes, the screen
// the picture, and the same again from what xterm keeps. Where no image of a cell fits, nothing
// is sent in sixel (the characters are shown instead).
TEST_F(PixelScreenTest, AWholeFrameKeepsWithinTheLargestImage) {
    ASSERT_NO_FATAL_FAILURE(play("RETURN z RIGHT x RIGHT"));
    using host::terminal::SixelLimits;
    struct Case {
        CellSize cell;
        int screen_columns, screen_rows;
        SixelLimits limits;
    } cases[] = {
        {{13, 26}, 80, 25, {1000, 650, 1024}},  // xterm -fa Monospace -fs 14 elsewhere
        {{13, 25}, 80, 25, {1000, 625, 1024}},  // -fs 15 here
        {{13, 26}, 80, 25, {}},                 // the same, the terminal silent
        {{12, 24}, 80, 25, {960, 600, 1024}},   // -fs 14 here: one tile
        {{6, 13}, 80, 25, {480, 325, 1024}},    // the default font
        {{8, 16}, 80, 24, {300, 200, 256}},     // many small tiles, the last line drawn
        {{10, 19}, 80, 25, {std::nullopt, std::nullopt, 1024}},  // mlterm
    };
    for (const Case& c : cases) {
        const std::string name =
            std::to_string(c.cell.width) + "x" + std::to_string(c.cell.height) + " at " +
            std::to_string(c.screen_columns) + "x" + std::to_string(c.screen_rows) + " within " +
            std::to_string(c.limits.width.value_or(0)) + "x" +
            std::to_string(c.limits.height.value_or(0));
        host::terminal::PixelScreen screen(GraphicsMode::sixel, c.cell);
        screen.set_screen_size(c.screen_columns, c.screen_rows);
        screen.set_sixel_limits(c.limits);
        ASSERT_TRUE(screen.fits()) << name;
        Canvas canvas(c.cell, c.screen_columns, c.screen_rows);
        canvas.apply(screen.update(platform::machine(), true));
        EXPECT_EQ(faults_of(canvas), "") << name;
        EXPECT_EQ(canvas_difference(canvas, expected(), screen.mapping(), GraphicsMode::sixel), "")
            << name;
        for (const Image& image : canvas.images()) {
            EXPECT_LE(image.width, c.limits.width.value_or(host::terminal::assumed_sixel_side))
                << name;
            EXPECT_LE(image.height, c.limits.height.value_or(host::terminal::assumed_sixel_side))
                << name;
        }
        canvas.expose();
        if (canvas.images().size() <= std::size_t{host::terminal::sixel_images_kept}) {
            EXPECT_EQ(canvas_difference(canvas, expected(), screen.mapping(), GraphicsMode::sixel),
                      "")
                << name << ", exposed";
        }
    }
    host::terminal::PixelScreen tiny(GraphicsMode::sixel, {8, 16});
    tiny.set_sixel_limits({4, 4, 256});
    EXPECT_FALSE(tiny.fits());
    EXPECT_EQ(tiny.update(platform::machine(), true), "");
}

// Whatever the order of whole frames, changes and clock seconds, what xterm keeps of the images
// is the picture at every step: when its window is exposed then (at its start, uncovered), it
// draws the picture whole. And the screen is the picture too, with never an image that scrolls.
TEST_F(PixelScreenTest, WhatXtermKeepsIsThePictureAfterEveryFrame) {
    struct Case {
        CellSize cell;
        int screen_columns, screen_rows;
        host::terminal::SixelLimits limits;
    } cases[] = {
        {{6, 13}, 80, 25, {480, 325, 1024}},
        {{13, 25}, 80, 25, {1000, 625, 1024}},
        {{8, 16}, 80, 24, {}},
    };
    const char* steps[] = {"RETURN",
                           "RETURN RIGHT",
                           "RETURN RIGHT DOWN",
                           "RETURN RIGHT DOWN z",
                           "RETURN RIGHT DOWN z RIGHT",
                           "RETURN RIGHT DOWN z RIGHT x",
                           "RETURN RIGHT DOWN z RIGHT x DOWN",
                           "RETURN RIGHT DOWN z RIGHT x DOWN z",
                           "RETURN RIGHT DOWN z RIGHT x DOWN z LEFT",
                           "RETURN RIGHT DOWN z RIGHT x DOWN z LEFT x",
                           "RETURN RIGHT DOWN z RIGHT x DOWN z LEFT x UP",
                           "RETURN RIGHT DOWN z RIGHT x DOWN z LEFT x UP z",
                           "RETURN RIGHT DOWN z RIGHT x DOWN z LEFT x UP z RIGHT",
                           "RETURN RIGHT DOWN z RIGHT x DOWN z LEFT x UP z RIGHT RIGHT",
                           "RETURN RIGHT DOWN z RIGHT x DOWN z LEFT x UP z RIGHT RIGHT z"};
    for (const Case& c : cases) {
        const std::string size =
            std::to_string(c.cell.width) + "x" + std::to_string(c.cell.height) + " at " +
            std::to_string(c.screen_columns) + "x" + std::to_string(c.screen_rows);
        ASSERT_NO_FATAL_FAILURE(play(""));
        host::terminal::PixelScreen screen(GraphicsMode::sixel, c.cell);
        screen.set_screen_size(c.screen_columns, c.screen_rows);
        screen.set_sixel_limits(c.limits);
        Canvas canvas(c.cell, c.screen_columns, c.screen_rows);
        // A character frame first, as where the answers come after it: the picture clears it.
        canvas.apply(screen.update(platform::machine(), true));
        std::size_t whole_frames = 0;
        for (const char* keys : steps) {
            ASSERT_NO_FATAL_FAILURE(play(keys));
            const std::string bytes = screen.update(platform::machine(), false);
            whole_frames += bytes.find("\x1B[2J") != std::string::npos;
            canvas.apply(bytes);
            const std::string name = size + " after " + keys;
            ASSERT_EQ(faults_of(canvas), "") << name;
            EXPECT_EQ(canvas_difference(canvas, expected(), screen.mapping(), GraphicsMode::sixel),
                      "")
                << name;
            Canvas exposed = canvas;
            exposed.expose();
            EXPECT_EQ(canvas_difference(exposed, expected(), screen.mapping(), GraphicsMode::sixel),
                      "")
                << name << ", exposed";
        }
        // The file list to the board is a whole frame; the moves after it mostly are not.
        EXPECT_LT(whole_frames, std::size(steps) / 2) << size;
    }
}

TEST_F(PixelScreenTest, NothingChangedSendsNothingAndANewCellSizeSendsAll) {
    ASSERT_NO_FATAL_FAILURE(play("RETURN"));
    for (const GraphicsMode mode : {GraphicsMode::sixel, GraphicsMode::kitty}) {
        host::terminal::PixelScreen screen(mode, host::terminal::native_cell_size);
        const std::string first = screen.update(platform::machine(), false);
        EXPECT_FALSE(first.empty()) << "the first update is a full one";
        EXPECT_EQ(screen.update(platform::machine(), false), "") << graphics_mode_name(mode);
        const CellSize larger{12, 24};
        screen.set_cell_size(larger);
        EXPECT_EQ(screen.cell_size(), larger);
        Canvas canvas(larger);
        canvas.apply(screen.update(platform::machine(), false));
        EXPECT_EQ(faults_of(canvas), "") << graphics_mode_name(mode);
        EXPECT_EQ(canvas_difference(canvas, expected(), screen.mapping(), mode), "")
            << graphics_mode_name(mode);
        const std::size_t full = screen.update(platform::machine(), true).size();
        screen.invalidate();
        EXPECT_EQ(screen.update(platform::machine(), false).size(), full)
            << graphics_mode_name(mode) << ": invalidated, the next update is a full one";
    }
}

// Empty when the two screens hold the same characters in the same colours; else how many
// cells differ and where.
std::string text_difference(const Canvas& shown, const Canvas& wanted) {
    int differing = 0;
    std::string first;
    for (std::size_t i = 0; i < shown.text().size(); ++i) {
        if (shown.text()[i] == wanted.text()[i]) continue;
        if (differing++ == 0)
            first = " first at cell " + std::to_string(i) + ": '" + shown.text()[i].glyph +
                    "' for '" + wanted.text()[i].glyph + "'";
    }
    return differing == 0 ? "" : std::to_string(differing) + " cells differ;" + first;
}

// The picture gives way to the characters and comes back, twice, told with no resize (as late
// answers tell it): the cells shrink past what keeps the picture's lines and grow again, or a
// sixel terminal takes too few colours and then enough. After each switch the screen shows
// the whole of the one picture: no image left over the characters, no character left around
// the picture.
TEST_F(PixelScreenTest, PictureAndCharactersTakeTurnsLeavingNothingBehind) {
    using host::terminal::CharacterOutput;
    using host::terminal::ColourMode;
    ASSERT_NO_FATAL_FAILURE(play("RETURN z RIGHT x RIGHT"));
    platform::Machine& machine = platform::machine();
    const Picture& picture = expected();
    constexpr CellSize small{3, 7};
    const host::terminal::SixelLimits enough{1000, 1000, 256}, too_few{1000, 1000, 16};
    // The characters as on a terminal that showed nothing before.
    Canvas characters(small);
    characters.take_text(true);
    characters.apply(CharacterOutput(ColourMode::direct).update(machine, true, rows, columns));
    ASSERT_EQ(faults_of(characters), "");
    const struct {
        GraphicsMode mode;
        CellSize cell;
        bool by_colours;  // else by the cells
    } cases[] = {{GraphicsMode::sixel, {6, 13}, false},
                 {GraphicsMode::kitty, {7, 15}, false},
                 {GraphicsMode::sixel, {6, 13}, true}};
    for (const auto& c : cases) {
        host::terminal::PixelOutputs outputs;
        const std::unique_ptr<host::terminal::TerminalOutput> output =
            outputs.make(c.mode, c.cell, std::make_unique<CharacterOutput>(ColourMode::direct));
        ASSERT_EQ(output->mode(), c.mode);
        output->set_screen_size(columns, rows);
        output->set_sixel_limits(enough);
        Canvas canvas(c.cell);
        const char* steps[] = {"picture", "characters", "picture again", "characters again"};
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(std::string(graphics_mode_name(c.mode)) +
                         (c.by_colours ? " by colours, " : " by cells, ") + steps[step]);
            const bool shows_picture = step % 2 == 0;
            const CellSize cell = shows_picture || c.by_colours ? c.cell : small;
            if (step > 0 && c.by_colours) {
                output->set_sixel_limits(shows_picture ? enough : too_few);
            } else if (step > 0) {
                output->set_cell_size(cell);
                canvas = canvas.with_cell(cell);
            }
            canvas.take_text(!shows_picture);
            canvas.apply(output->update(machine, step == 0, rows, columns));
            // As the host does after each frame: nothing changes until the terminal does.
            machine.text.clear_dirty();
            machine.graphics.clear_dirty();
            ASSERT_EQ(faults_of(canvas), "");
            if (shows_picture) {
                EXPECT_EQ(
                    canvas_difference(canvas, picture,
                                      host::terminal::screen_mapping(cell, columns, rows), c.mode),
                    "");
            } else {
                EXPECT_EQ(canvas.image_pixels(), 0) << "an image left over the characters";
                EXPECT_EQ(text_difference(canvas, characters), "");
            }
        }
    }
}

// The pair is taken or refused as a whole. A width of -8 makes the size useless even though the
// height of 16 is fine by itself.
TEST(PixelCellSize, UnusableSizesFallBackToTheNativeOne) {
    struct Case {
        const char* name;
        CellSize given;
        CellSize want;
    } cases[] = {
        {"usable", {9, 18}, {9, 18}},
        {"zero", {0, 0}, host::terminal::native_cell_size},
        {"negative", {-8, 16}, host::terminal::native_cell_size},
        {"huge", {100000, 200000}, host::terminal::native_cell_size},
    };
    for (const Case& c : cases) {
        host::terminal::PixelScreen screen(GraphicsMode::kitty, c.given);
        EXPECT_EQ(screen.cell_size(), c.want) << c.name;
    }
}

// The kitty protocol allows 4096 bytes of payload in a command. 4096 therefore still fits in one,
// 4097 needs a second for a single byte, and 10000 goes out as 4096, 4096 and 1808.
TEST(KittyCommand, LongPayloadsAreSentInChunks) {
    struct Case {
        std::size_t size;
        int commands;
    } cases[] = {{0, 1}, {10, 1}, {4096, 1}, {4097, 2}, {10000, 3}};
    for (const Case& c : cases) {
        std::string payload;
        // The letters repeat every 26 bytes, and 4096 is no multiple of 26: the second chunk
        // starts with 'O' and not with 'A'. Swapped or repeated chunks thus change the joined
        // text.
        for (std::size_t i = 0; i < c.size; ++i) payload += static_cast<char>('A' + i % 26);
        const std::string bytes = host::terminal::kitty_command("a=T,f=24,s=1,v=1", payload);
        std::vector<std::string> commands;
        std::string joined;
        for (std::size_t i = 0; i < bytes.size();) {
            // A command has to start right where the last one ended, so stray bytes between two of
            // them fail here.
            ASSERT_EQ(bytes.compare(i, 3, "\x1B_G"), 0) << c.size;
            const std::size_t end = bytes.find("\x1B\\", i);
            ASSERT_NE(end, std::string::npos) << c.size;
            const std::string command = bytes.substr(i + 3, end - i - 3);
            const std::size_t semicolon = command.find(';');
            // The separator is there even for an empty payload.
            ASSERT_NE(semicolon, std::string::npos) << c.size;
            EXPECT_LE(command.size() - semicolon - 1, 4096u) << c.size;
            commands.push_back(command.substr(0, semicolon));
            joined += command.substr(semicolon + 1);
            i = end + 2;
        }
        ASSERT_EQ(static_cast<int>(commands.size()), c.commands) << c.size;
        EXPECT_EQ(joined, payload) << c.size;
        // The keys that describe the image stand in the first command. The later ones are compared
        // below with "m=1" or "m=0" as a whole, so they cannot carry anything else.
        EXPECT_EQ(commands.front().rfind("a=T,f=24,s=1,v=1", 0), 0u) << c.size;
        if (c.commands == 1) {
            // A command without m is complete, so an image that fits in one has no need to say so.
            EXPECT_EQ(commands.front().find("m="), std::string::npos) << c.size;
            continue;
        }
        EXPECT_NE(commands.front().find(",m=1"), std::string::npos) << c.size;
        for (std::size_t i = 1; i + 1 < commands.size(); ++i) EXPECT_EQ(commands[i], "m=1");
        EXPECT_EQ(commands.back(), "m=0") << c.size;
    }
}

#ifdef RUPA_TERMINAL_BIN

// The reply to a kitty graphics query with image id 31. The id matters: the same OK under id 7
// must not count as an answer.
constexpr const char* kitty_ok = "\x1B_Gi=31;OK\x1B\\";
// A primary device attributes (DA1) reply. Attribute 4 in the list stands for sixel graphics; the
// plain reply below lacks it.
constexpr const char* da1_sixel = "\x1B[?62;4c";
constexpr const char* da1_plain = "\x1B[?1;2c";
// Kitty graphics commands begin with these bytes, so finding them in what was sent shows that the
// kitty question was asked.
constexpr const char* kitty_query_start = "\x1B_G";
constexpr const char* da1_query = "\x1B[c";

// The real rupa on a pseudo-terminal that this test plays the terminal for: it answers the
// questions as a terminal of some kind would, and reads back what rupa draws.
// kitty_late: kitty's answers, but only once rupa has drawn characters. kitty_split: the same
// with rupa told to take answers for long, in pieces a little apart, each ending inside a
// sequence.
// kitty_moment: the kitty answers a moment after the questions were read (a terminal busy, or
// waiting for the processor rupa starts on).
enum class Answers { none, plain, sixel, sixel_tiny, kitty, kitty_moment, kitty_late, kitty_split };

// A limit for each wait and not for a whole test. A wait ends as soon as its condition holds, so a
// generous value costs time in failing tests alone.
constexpr auto patience = std::chrono::seconds(10);
constexpr const char* character_frame_start = "\x1B[0m\x1B[H\x1B[2J";  // a full frame begins so
// A full picture frame begins so: the screen erased in the picture's black.
const std::string frame_start = [] {
    // Built from the picture's own black, so it follows a change of that colour. The background
    // comes directly behind the first reset, so neither start sequence contains the other and the
    // two can be counted apart.
    const Rgb black = host::picture_colour(0);
    return "\x1B[0m\x1B[48;2;" + std::to_string(black.red) + ";" + std::to_string(black.green) +
           ";" + std::to_string(black.blue) + "m\x1B[H\x1B[2J\x1B[0m";
}();
constexpr const char* kitty_delete_all = "\x1B_Ga=d,d=A,q=2\x1B\\";

class PtyPlayer {
  public:
    PtyPlayer(const std::string& directory, const char* setting, Answers answers, int lines = rows)
        : answers_(answers), lines_(lines) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(lines);
        size.ws_col = columns;
        size.ws_xpixel = static_cast<unsigned short>(columns * 8);
        size.ws_ypixel = static_cast<unsigned short>(lines * 16);
        std::fflush(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            unsetenv("TMUX");
            unsetenv("KITTY_WINDOW_ID");  // which would lengthen the first frame's wait
            // A terminal that answers at once is given all the time a loaded machine may need
            // to get the answers across; the others show the usual wait.
            if (answers == Answers::kitty || answers == Answers::sixel ||
                answers == Answers::plain || answers == Answers::kitty_split ||
                answers == Answers::kitty_moment) {
                setenv(host::terminal::graphics_wait_variable, "10000", 1);
            } else {
                unsetenv(host::terminal::graphics_wait_variable);
            }
            // The first frame waits for the answers of a terminal that answers them when it
            // reads them, for as long as a loaded machine may take to let it; the others see
            // the usual wait.
            if (answers == Answers::kitty || answers == Answers::sixel ||
                answers == Answers::plain || answers == Answers::sixel_tiny ||
                answers == Answers::kitty_moment) {
                setenv(host::terminal::first_frame_wait_variable, "1000", 1);
            } else {
                unsetenv(host::terminal::first_frame_wait_variable);
            }
            if (setting != nullptr) {
                setenv(host::terminal::graphics_variable, setting, 1);
            } else {
                unsetenv(host::terminal::graphics_variable);
            }
            execl(RUPA_TERMINAL_BIN, RUPA_TERMINAL_BIN, colours, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PtyPlayer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    PtyPlayer(const PtyPlayer&) = delete;
    PtyPlayer& operator=(const PtyPlayer&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }
    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

    // Reads what rupa writes until the condition holds of it, or patience runs out.
    bool wait_for(const std::function<bool(const std::string&)>& shown) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        // What has been read already is tested before more is awaited, so a condition that holds
        // now costs no time. After the deadline or a closed terminal it is asked one last time.
        while (!shown(output_)) {
            if (std::chrono::steady_clock::now() > deadline || !pump()) return shown(output_);
        }
        return true;
    }
    // Waits for rupa to end; its exit status, or -1.
    int wait_for_exit() {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        // Everything it wrote is read once the terminal reads as closed.
        while (std::chrono::steady_clock::now() < deadline) {
            // pump() is also true when it was merely quiet for a moment, so the loop goes on
            // reading until the terminal closes. A program that blocks on a full terminal could
            // otherwise never end.
            if (pump()) continue;
            if (exited()) return status_;
            poll(nullptr, 0, 10);  // closed, but the process is still on its way out
        }
        return -1;
    }
    void send(const std::string& bytes) const {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "cannot type into the terminal";
    }
    void set_pixel_size(int width, int height) const {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(lines_);
        size.ws_col = columns;
        size.ws_xpixel = static_cast<unsigned short>(width);
        size.ws_ypixel = static_cast<unsigned short>(height);
        ioctl(master_, TIOCSWINSZ, &size);  // the kernel tells rupa with SIGWINCH
    }

  private:
    bool exited() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return true;
    }
    // False when the terminal is gone.
    bool pump() {
        pollfd input{master_, POLLIN, 0};
        if (poll(&input, 1, 50) < 0) return false;
        if ((input.revents & POLLIN) == 0) return (input.revents & (POLLHUP | POLLERR)) == 0;
        char buffer[65536];
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(count));
        const std::size_t asked = output_.find(da1_query);
        const bool drawn =
            asked != std::string::npos && output_.find("SAMPLE.RUR", asked) != std::string::npos;
        const bool after_frame =
            answers_ == Answers::kitty_late || answers_ == Answers::kitty_split;
        if (!answered_ && asked != std::string::npos && (!after_frame || drawn)) {
            answered_ = true;
            switch (answers_) {
                case Answers::kitty_split:
                    for (const char* piece :
                         {"\x1B_Gi=31;O", "K\x1B", "\\\x1B[6;1", "6;8t\x1B", "[?62;4", "c"}) {
                        send(piece);
                        poll(nullptr, 0, 10);
                    }
                    break;
                case Answers::kitty_moment:
                    poll(nullptr, 0, 30);
                    send(std::string(kitty_ok) + "\x1B[6;16;8t" + da1_sixel);
                    break;
                case Answers::kitty_late:
                case Answers::kitty:
                    send(std::string(kitty_ok) + "\x1B[6;16;8t" + da1_sixel);
                    break;
                case Answers::sixel:
                    send(da1_sixel);
                    break;
                case Answers::sixel_tiny:
                    send(std::string("\x1B[?2;0;4;4S") + da1_sixel);
                    break;
                case Answers::plain:
                    send(da1_plain);
                    break;
                case Answers::none:
                    break;
            }
        }
        return true;
    }

    Answers answers_;
    int lines_;
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    bool answered_ = false;
    std::string output_;
};

// The canvas of a terminal of `lines` lines painted by the output from the first full picture
// frame on; nothing while that is still coming or an image is half written.
std::optional<Canvas> painted(const std::string& output, CellSize cell, std::size_t from = 0,
                              int lines = rows) {
    // Characters drawn before the first picture would be faults for the canvas, so decoding begins
    // at the picture's own start sequence and runs to the end of what has arrived.
    const std::size_t start = output.find(frame_start, from);
    if (start == std::string::npos) return std::nullopt;
    Canvas canvas(cell, columns, lines);
    canvas.apply(output.substr(start));
    // Half an image or half a sequence at the end leaves a fault. The caller's wait then reads on
    // and decodes everything again from the start.
    if (!canvas.faults().empty()) return std::nullopt;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (same(canvas.at(x, y), unpainted, 0)) return std::nullopt;
    return canvas;
}

bool shows_images(const std::string& output) {
    // The kitty question begins with the same bytes as an image, so a=T is part of the search: it
    // marks a command that shows something.
    return output.find("\x1B_Ga=T") != std::string::npos ||
           output.find("\x1BP0;1;0q") != std::string::npos;
}

// A suite of its own that inherits the scratch directory, the fonts and the reference picture. The
// inherited set-up of the suite runs again for it.
class TerminalGraphicsPty : public PixelScreenTest {};

TEST_F(TerminalGraphicsPty, AKittyTerminalIsShownThePictureAndKeepsItsKeys) {
    // The file list as the program shows it here, but for the clock, which shows the time of
    // day: text cells 2..11 of rows 6..11 (the digital time on row 6 appears as soon as a
    // second has passed, which a loaded machine may well take before the picture is read).
    ASSERT_NO_FATAL_FAILURE(play(""));
    const Picture& list = expected();
    const auto differing_from_list = [&](const Canvas& canvas) {
        int differing = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const bool clock = y / 16 >= 6 && y / 16 <= 11 && x / 8 >= 2 && x / 8 <= 11;
                if (!clock && !same(canvas.at(x, y), host::picture_colour(list.at(x, y)), 0))
                    ++differing;
            }
        return differing;
    };

    std::optional<Canvas> canvas;
    PtyPlayer player(scratch_->path(), nullptr, Answers::kitty);
    ASSERT_TRUE(player.started());
    // The answers come when the questions are read: the first frame waits for them and is the
    // picture. A loaded machine may have shown the picture before the program drew all of the
    // list: the rest follows as changed cells.
    ASSERT_TRUE(player.wait_for([&](const std::string& output) {
        const std::size_t last = output.rfind(frame_start);
        return last != std::string::npos &&
               (canvas = painted(output, host::terminal::native_cell_size, last)).has_value() &&
               differing_from_list(*canvas) == 0;
    })) << "no whole picture of the file list in "
        << player.output().size() << " bytes"
        << (canvas ? ", " + std::to_string(differing_from_list(*canvas)) + " pixels differ" : "");
    const std::size_t pictures = player.output().rfind(frame_start);
    EXPECT_EQ(player.output().find("SAMPLE.RUR", pictures), std::string::npos)
        << "text in kitty mode";
    EXPECT_EQ(count_of(player.output(), character_frame_start), 0u) << "characters first";
    EXPECT_EQ(count_of(player.output(), frame_start), 1u) << "one repaint for the pictures";

    // RETURN opens the game: the cursor's colour on board cell (1, 1).
    player.send("\r");
    const Rgb cursor = platform::palette_rgb(1);
    EXPECT_TRUE(player.wait_for([&](const std::string& output) {
        canvas = painted(output, host::terminal::native_cell_size, output.rfind(frame_start));
        return canvas && same(canvas->at(132, 94), cursor, 0);
    })) << "the game did not open";

    // Continued after a stop, everything is sent again.
    const std::size_t frames = count_of(player.output(), frame_start);
    kill(player.pid(), SIGCONT);
    EXPECT_TRUE(player.wait_for([&](const std::string& output) {
        return count_of(output, frame_start) > frames &&
               painted(output, host::terminal::native_cell_size, output.rfind(frame_start));
    })) << "no new frame after SIGCONT";

    // A larger font: every cell again, at the new size.
    const std::size_t before_resize = player.output().size();
    player.set_pixel_size(columns * 10, rows * 20);
    EXPECT_TRUE(player.wait_for([&](const std::string& output) {
        const std::size_t start = output.find(frame_start, before_resize);
        return start != std::string::npos && painted(output, {10, 20}, start);
    })) << "no frame at 10 x 20";

    player.send("q");
    EXPECT_EQ(player.wait_for_exit(), 1);
    const std::string& output = player.output();
    ASSERT_NE(output.rfind(kitty_delete_all), std::string::npos);
    EXPECT_GT(output.rfind(kitty_delete_all), output.rfind("\x1B_Ga=T"))
        << "the images were not taken away at the end";
}

// Answers that come after the first frame: a terminal still opening its window answers after
// the wait, another in pieces. The first frame does not wait for them, the picture turns into
// images then, and none of their bytes reaches the game as keys (an ESC would end it).
TEST_F(TerminalGraphicsPty, AnswersAfterTheFirstFrameBringTheImagesAndAreNoKeys) {
    struct Case {
        const char* name;
        Answers answers;
    } cases[] = {
        {"late answers", Answers::kitty_late},
        {"answers in pieces", Answers::kitty_split},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPlayer player(scratch_->path(), nullptr, c.answers);
        ASSERT_TRUE(player.started());
        EXPECT_TRUE(player.wait_for([](const std::string& output) {
            const std::size_t start = output.rfind(frame_start);
            return start != std::string::npos &&
                   painted(output, host::terminal::native_cell_size, start).has_value();
        })) << "no images after the answers";
        EXPECT_NE(player.output().find("SAMPLE.RUR"), std::string::npos) << "characters first";
        player.send("\r");
        EXPECT_TRUE(player.wait_for([](const std::string& output) {
            const auto canvas =
                painted(output, host::terminal::native_cell_size, output.rfind(frame_start));
            return canvas && same(canvas->at(132, 94), platform::palette_rgb(1), 0);
        })) << "the game did not open";
        player.send("q");
        EXPECT_EQ(player.wait_for_exit(), 1);
    }
}

// A terminal that answers the questions as it reads them is shown the picture as the first
// frame, with no character frame before it, also where it needs the processor rupa starts on
// to answer, or a moment more: the first frame waits for the answers, up to DA1's.
TEST_F(TerminalGraphicsPty, ATerminalThatAnswersAtOnceSeesThePictureFirst) {
    struct Case {
        const char* name;
        Answers answers;
    } cases[] = {
        {"kitty", Answers::kitty},
        {"sixel", Answers::sixel},
        {"kitty a moment later", Answers::kitty_moment},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPlayer player(scratch_->path(), nullptr, c.answers);
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(player.wait_for([](const std::string& output) {
            return output.find(frame_start) != std::string::npos;
        })) << "no picture in "
            << player.output().size() << " bytes";
        const std::string before = player.output().substr(0, player.output().find(frame_start));
        EXPECT_EQ(before.find("SAMPLE.RUR"), std::string::npos) << "the file list in characters";
        EXPECT_EQ(before.find(character_frame_start), std::string::npos) << "a character frame";
        EXPECT_NE(before.find(da1_query), std::string::npos) << "the picture came unasked";
        EXPECT_TRUE(player.wait_for([](const std::string& output) {
            const std::size_t start = output.find(frame_start);
            return painted(output, host::terminal::native_cell_size, start).has_value();
        })) << "no whole picture";
        EXPECT_EQ(count_of(player.output(), character_frame_start), 0u) << "characters later";
        player.send("\r");
        player.send("q");
        EXPECT_EQ(player.wait_for_exit(), 1);
    }
}

// A sixel terminal whose largest image is smaller than a cell gets the characters, and one line
// on standard error at the end says why.
TEST_F(TerminalGraphicsPty, ASixelTerminalThatTakesNoCellGetsCharactersAndANote) {
    PtyPlayer player(scratch_->path(), nullptr, Answers::sixel_tiny);
    ASSERT_TRUE(player.started());
    player.set_pixel_size(columns * 8, rows * 16);
    EXPECT_TRUE(player.wait_for(
        [](const std::string& output) { return output.find("SAMPLE.RUR") != std::string::npos; }));
    player.send("\r");
    EXPECT_TRUE(player.wait_for([](const std::string& output) {
        return output.find("Sample") != std::string::npos;
    })) << "the game did not open";
    EXPECT_FALSE(shows_images(player.output()));
    player.send("q");
    EXPECT_EQ(player.wait_for_exit(), 1);
    EXPECT_NE(player.output().find("rupa: the terminal takes sixel images of at most 4 x 4 "
                                   "pixels, less than its 8 x 16 cell; the picture was drawn in "
                                   "characters\r\n"),
              std::string::npos);
}

TEST_F(TerminalGraphicsPty, TerminalsWithoutImagesGetCharacters) {
    // The column asked tells the first two cases from the third: with cells set, neither question
    // may go out, even to a terminal that would have answered both.
    struct Case {
        const char* name;
        const char* setting;
        Answers answers;
        bool asked;
    } cases[] = {
        {"a terminal that answers nothing", nullptr, Answers::none, true},
        {"a terminal without sixel (tmux)", nullptr, Answers::plain, true},
        {"cells set, a kitty terminal", "cells", Answers::kitty, false},
    };
    for (const Case& c : cases) {
        PtyPlayer player(scratch_->path(), c.setting, c.answers);
        ASSERT_TRUE(player.started()) << c.name;
        EXPECT_TRUE(player.wait_for([](const std::string& output) {
            return output.find("SAMPLE.RUR") != std::string::npos;
        })) << c.name;
        player.send("\r");
        // The title in mixed case belongs to the opened puzzle. The search respects case, so the
        // file name SAMPLE.RUR in the list does not satisfy it.
        EXPECT_TRUE(player.wait_for([](const std::string& output) {
            return output.find("Sample") != std::string::npos;
        })) << c.name
            << ": the game did not open";
        // Looked at after the game has opened, so that images sent late would be seen as well.
        EXPECT_FALSE(shows_images(player.output())) << c.name;
        EXPECT_EQ(player.output().find(da1_query) != std::string::npos, c.asked) << c.name;
        EXPECT_EQ(player.output().find(kitty_query_start) != std::string::npos, c.asked) << c.name;
        player.send("q");
        EXPECT_EQ(player.wait_for_exit(), 1) << c.name;
    }
}

TEST_F(TerminalGraphicsPty, SixelSetForATerminalThatDoesNotAnswer) {
    // A line below the picture: a sixel image at the cursor on the last line would scroll the
    // screen.
    constexpr int lines = rows + 1;
    PtyPlayer player(scratch_->path(), "sixel", Answers::none, lines);
    ASSERT_TRUE(player.started());
    EXPECT_TRUE(player.wait_for([](const std::string& output) {
        return painted(output, host::terminal::native_cell_size, 0, lines).has_value();
    })) << "no whole sixel picture in "
        << player.output().size() << " bytes";
    EXPECT_NE(player.output().find("\x1B[?8452h"), std::string::npos);
    EXPECT_EQ(player.output().find(kitty_query_start), std::string::npos)
        << "the protocol was set, not asked";
    player.send("\r");
    EXPECT_TRUE(player.wait_for([](const std::string& output) {
        const auto canvas =
            painted(output, host::terminal::native_cell_size, output.rfind(frame_start), lines);
        return canvas && same(canvas->at(132, 94), platform::palette_rgb(1), 2);
    })) << "the game did not open";
    player.send("q");
    EXPECT_EQ(player.wait_for_exit(), 1);
    EXPECT_GT(player.output().rfind("\x1B[?8452l"), player.output().rfind("\x1BP0;1;0q"));
}

// Cells too small to keep the picture's lines (3 x 7) show the character picture, and no
// image; back at 6 x 13 the picture comes back, whole.
TEST_F(TerminalGraphicsPty, CellsTooSmallForThePictureShowCharacters) {
    constexpr int lines = rows + 1;
    PtyPlayer player(scratch_->path(), "sixel", Answers::none, lines);
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(player.wait_for([](const std::string& output) {
        return painted(output, host::terminal::native_cell_size, 0, lines).has_value();
    })) << "no whole sixel picture";
    const std::size_t small = player.output().size();
    player.set_pixel_size(columns * 3, lines * 7);
    EXPECT_TRUE(player.wait_for([small](const std::string& output) {
        const std::size_t frame = output.find(character_frame_start, small);
        return frame != std::string::npos && output.find("SAMPLE.RUR", frame) != std::string::npos;
    })) << "no character frame";
    // From the character frame on, no image (before it, the clock's second may still have
    // come as one).
    const std::size_t characters = player.output().find(character_frame_start, small);
    const std::size_t back = player.output().size();
    EXPECT_EQ(player.output().find("\x1BP0;1;0q", characters), std::string::npos) << "an image";
    constexpr CellSize vt340{6, 13};
    player.set_pixel_size(columns * vt340.width, lines * vt340.height);
    EXPECT_TRUE(player.wait_for([back](const std::string& output) {
        return painted(output, vt340, back, lines).has_value();
    })) << "the picture did not come back";
    player.send("\r");
    player.send("q");
    EXPECT_EQ(player.wait_for_exit(), 1);
}

#endif  // RUPA_TERMINAL_BIN

#endif  // RUPA_HAVE_PICTURE

}  // namespace
