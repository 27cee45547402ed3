// The PC-98 picture at any size, for every host that shows pixels.
//
// Where it goes: fit_picture() picks the largest whole scale that fits an area, the picture
// centred with black around it. Where no whole scale fits, or the area is much larger than the
// last whole scale that does (a maximised window, full screen, a phone), the picture fills the
// area along one axis at a fractional scale.
//
// How it is drawn: every screen pixel is the average of the picture pixels it covers, weighted
// by how much of each it covers (area averaging). At a whole scale that is plain pixel
// replication. Enlarged by a fraction, only a pixel where two picture pixels meet is a blend,
// so edges stay sharp and cells differ in size by one pixel at most. Made smaller, no picture
// pixel is dropped: a 1-pixel line is a fainter line, never a gap, and an X stays an X.
//
// Plain C++ with no window system, so that the window, the page and the terminal share it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "host/picture/compositor.h"

namespace host {

// Enlarged by a fraction this much more than the largest whole scale, the fraction is used.
constexpr int fraction_threshold_numerator = 9, fraction_threshold_denominator = 8;
// Down to half its size each way the scaled picture keeps every 1-pixel line and every cross;
// smaller, lines begin to fade into their neighbours.
bool keeps_lines(int scaled_width, int scaled_height, int source_width = picture_width,
                 int source_height = picture_height);

// Down to 1 / largest_reduction every picture pixel counts in the scaled one it lies under.
constexpr int largest_reduction = 4;
constexpr int largest_scaled_size = 16384;

// Where the picture lies in an area of area_width x area_height pixels, and its size there.
struct PictureLayout {
    int area_width = 0, area_height = 0;
    int x = 0, y = 0;           // the picture's top-left corner in the area
    int width = 0, height = 0;  // the picture's size in the area
    int whole_scale = 0;        // the whole scale, 0 when the scale is a fraction
    double scale() const;       // width / source width
    friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};

// The layout of a source_width x source_height picture (the whole picture unless told) in an
// area, by the rule above; an area of no pixels gets a picture of none.
PictureLayout fit_picture(int area_width, int area_height, int source_width = picture_width,
                          int source_height = picture_height);

// How a colour is packed into 32 bits: four 8-bit channels; the scaler blends each channel on
// its own, so any order works.
enum class ChannelOrder : uint8_t {
    argb,  // 0xAARRGGBB: SDL's ARGB8888, and 0x00RRGGBB with the alpha byte ignored
    rgba,  // R, G, B, A in memory on a little-endian machine: a canvas's ImageData
};
// The picture's colour indices in that packing, alpha opaque.
std::array<uint32_t, picture_colour_count> picture_palette(ChannelOrder order);

class PictureScaler {
  public:
    explicit PictureScaler(ChannelOrder order = ChannelOrder::argb);

    // The part of the picture to show (the whole of it unless told) and the size to show it
    // at, 1 to largest_scaled_size pixels a side; the part is kept within the picture. Made
    // smaller than 1 / largest_reduction, a scaled pixel averages evenly spaced samples of
    // what it covers.
    void set_size(int width, int height,
                  const PictureRect& source = {0, 0, picture_width, picture_height});
    // Blend weights along each axis rounded to multiples of 1 / steps (0, the default: as
    // exact as they come), so that an output of few colours (sixel's registers) meets fewer
    // blends. Takes effect at the next set_size.
    void set_weight_steps(int steps) { weight_steps_ = std::clamp(steps, 0, 64); }
    int width() const { return width_; }
    int height() const { return height_; }
    const PictureRect& source() const { return source_; }

    // The scaled pixels whose colour may depend on the picture pixels of changed (in picture
    // coordinates); empty when they lie outside the part shown.
    PictureRect scaled_rect(const PictureRect& changed) const;
    // The picture pixels (in picture coordinates) that the scaled pixels of rect are drawn
    // from; empty for a rect outside the scaled size.
    PictureRect source_rect(const PictureRect& scaled) const;
    // Draws the scaled pixels of rect (in scaled coordinates, cut to the scaled size) into out,
    // whose first pixel stands for rect's top-left corner and whose rows are stride pixels apart.
    void render(const Picture& picture, const PictureRect& rect, uint32_t* out, int stride) const;

  private:
    // What one scaled pixel covers along an axis: count source pixels, step apart from first,
    // by weights that add up to weight_total.
    static constexpr int max_taps = largest_reduction + 1;
    static constexpr uint32_t weight_total = 256;
    struct Taps {
        int16_t first = 0;
        uint8_t count = 0;
        uint8_t step = 1;
        std::array<uint16_t, max_taps> weight{};
    };
    // Along an axis, for each source pixel, the scaled pixels it reaches: [first, last].
    struct Reach {
        int first = 0, last = 0;
    };
    static void make_axis(int source_size, int scaled_size, int steps, std::vector<Taps>& taps,
                          std::vector<Reach>& reach);

    std::array<uint32_t, picture_colour_count> palette_;
    PictureRect source_{0, 0, picture_width, picture_height};
    int width_ = picture_width, height_ = picture_height;
    int weight_steps_ = 0;
    std::vector<Taps> column_taps_, row_taps_;
    std::vector<Reach> column_reach_, row_reach_;
};

}  // namespace host
