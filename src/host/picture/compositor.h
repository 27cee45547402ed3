// The picture a PC-98 shows: the graphics screen's four planes through the palette, the text
// screen drawn over it from the character generator. Pixels are colour indices: 0..15 the
// graphics palette, 16..23 the eight digital text colours.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/fonts.h"
#include "platform/graphics_memory.h"
#include "platform/text_screen.h"

namespace host {

constexpr int picture_width = platform::graphics_width;    // 640
constexpr int picture_height = platform::graphics_height;  // 400
constexpr int text_cell_width = 8;
constexpr int text_cell_height = 16;
constexpr int graphics_colour_count = 16;
constexpr int text_colour_base = graphics_colour_count;
constexpr int picture_colour_count = text_colour_base + 8;

// The displayed colour of a picture index.
platform::Rgb picture_colour(int index);

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

class Picture {
  public:
    Picture() : pixels_(static_cast<std::size_t>(picture_width * picture_height), 0) {}
    uint8_t at(int x, int y) const { return pixels_[y * picture_width + x]; }
    const uint8_t* row(int y) const { return pixels_.data() + y * picture_width; }
    uint8_t* row(int y) { return pixels_.data() + y * picture_width; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

  private:
    std::vector<uint8_t> pixels_;
};

// Keeps its own copy of the text cells and plane bytes it last composed and recomposes only
// the pixels whose cell or plane bytes differ from that copy. It neither reads nor clears the
// platform's dirty marks, so whoever else takes those marks cannot make it miss a change; the
// comparison costs far less than composing even one text row.
class Compositor {
  public:
    explicit Compositor(const Fonts& fonts);

    // Brings the picture up to date. Returns the rectangles that changed, top to bottom, none
    // when the picture is as it was; the first call returns the whole picture.
    const std::vector<PictureRect>& update(const platform::TextScreen& text,
                                           const platform::GraphicsMemory& graphics);
    // The next update recomposes everything.
    void invalidate() { everything_stale_ = true; }

    const Picture& picture() const { return picture_; }

  private:
    // Columns of 8 pixels, [first, last), still to compose in one pixel row.
    struct Span {
        int first = 0, last = 0;
        bool empty() const { return first >= last; }
        void add(int from, int to);
    };

    void find_text_changes(const platform::TextScreen& text);
    void find_graphics_changes(const platform::GraphicsMemory& graphics);
    // From the copies, which hold the state being composed.
    void compose_row(int y, const Span& span);
    uint8_t glyph_row(const platform::TextCell& cell, int glyph_line) const;
    void collect_rectangles();

    const Fonts& fonts_;
    Picture picture_;
    std::vector<platform::TextCell> composed_cells_;
    std::vector<uint8_t> composed_planes_;  // plane_count planes of plane_size bytes
    bool composed_display_on_ = false;
    bool everything_stale_ = true;
    std::vector<Span> stale_;  // one a pixel row
    std::vector<PictureRect> changed_;
};

}  // namespace host
