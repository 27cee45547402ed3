// What must stay readable when the picture is shown at another size: every 1-pixel line, and
// a crossed cell's X. The shown picture is read through a function from screen pixel to
// 0xRRGGBB, so that the scaler's own output and a terminal's decoded images are held to the
// same checks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/picture/compositor.h"
#include "host/picture/picture_scaler.h"

namespace rupa_test {

struct ShownPicture {
    std::function<uint32_t(int x, int y)> at;  // a screen pixel, 0xRRGGBB
    int x = 0, y = 0, width = 0, height = 0;   // the picture's place and size on the screen
    host::PictureRect source{0, 0, host::picture_width, host::picture_height};  // the part shown
};

// The largest difference of one channel.
inline int colour_distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) -
                                       static_cast<int>(b >> shift & 0xFF)));
    return most;
}

inline uint32_t displayed(int index) {
    return host::picture_palette(host::ChannelOrder::argb)[static_cast<std::size_t>(index)] &
           0xFFFFFF;
}

// Along one axis of size source -> scaled: the screen pixels [first, last) picture pixel p
// reaches, and the one at its middle.
inline std::pair<int, int> reached(int p, int source, int scaled) {
    const long first = static_cast<long>(p) * scaled / source;
    const long last = (static_cast<long>(p + 1) * scaled + source - 1) / source;
    return {static_cast<int>(first), static_cast<int>(std::max(last, first + 1))};
}
inline int middle_of(int p, int source, int scaled) {
    return static_cast<int>((2L * p + 1) * scaled / (2L * source));
}

// Empty when every pixel of a 1-pixel line (a run of one colour with other colours on both
// sides across it) still stands out from both sides, by a quarter of its own difference from
// each, somewhere across the line where it is shown; else how many do not, and the first.
// lines_seen counts the pixels checked.
inline std::string lost_lines(const host::Picture& picture, const ShownPicture& shown,
                              int* lines_seen = nullptr) {
    const host::PictureRect& part = shown.source;
    int gone = 0, seen = 0;
    std::string first;
    for (int y = part.y + 1; y + 1 < part.y + part.height; ++y)
        for (int x = part.x + 1; x + 1 < part.x + part.width; ++x) {
            const uint8_t c = picture.at(x, y);
            // Across a horizontal line (dy = 1) or a vertical one (dx = 1).
            for (const auto& [dx, dy] : {std::pair{0, 1}, std::pair{1, 0}}) {
                const uint8_t before = picture.at(x - dx, y - dy);
                const uint8_t after = picture.at(x + dx, y + dy);
                const bool on_line = before != c && after != c && picture.at(x - dy, y - dx) == c &&
                                     picture.at(x + dy, y + dx) == c;
                if (!on_line) continue;
                ++seen;
                const int px = x - part.x, py = y - part.y;
                const auto [from, to] = dy == 1 ? reached(py, part.height, shown.height)
                                                : reached(px, part.width, shown.width);
                bool stands_out = false;
                for (int across = from; across < to && !stands_out; ++across) {
                    const int sx = dy == 1 ? middle_of(px, part.width, shown.width) : across;
                    const int sy = dy == 1 ? across : middle_of(py, part.height, shown.height);
                    const uint32_t pixel = shown.at(shown.x + sx, shown.y + sy);
                    stands_out = 4 * colour_distance(pixel, displayed(before)) >=
                                     colour_distance(displayed(c), displayed(before)) &&
                                 4 * colour_distance(pixel, displayed(after)) >=
                                     colour_distance(displayed(c), displayed(after));
                }
                if (!stands_out && gone++ == 0)
                    first = std::string(dy == 1 ? "horizontal" : "vertical") + " line at " +
                            std::to_string(x) + "," + std::to_string(y);
            }
        }
    if (lines_seen != nullptr) *lines_seen = seen;
    return gone == 0 ? "" : std::to_string(gone) + " line pixels lost, the first a " + first;
}

// Empty when the X of ink colour inside the crossed cell whose inside is side x side from
// (left, top) reads as an X: measured by the ink's red (of which the board's blue lines have
// none), the pixels along both diagonals, in each of the four arms, have a quarter of the ink
// or more on average, and those away from the diagonals a third of the faintest arm's at most.
// An L, a blot or an empty cell fails.
inline std::string cross_fault(const host::Picture& picture, const ShownPicture& shown, int left,
                               int top, int side, int ink) {
    for (int i = 0; i < side; ++i)
        if (picture.at(left + i, top + i) != ink || picture.at(left + side - 1 - i, top + i) != ink)
            return "no cross in the picture at " + std::to_string(left) + "," + std::to_string(top);
    const host::PictureRect& part = shown.source;
    const double full = static_cast<double>(displayed(ink) >> 16 & 0xFF);
    const double x_scale = static_cast<double>(shown.width) / part.width;
    const double y_scale = static_cast<double>(shown.height) / part.height;
    double arm_ink[4] = {}, off_ink = 0;
    int arm_count[4] = {}, off_count = 0;
    const int x0 = reached(left - part.x, part.width, shown.width).first;
    const int x1 = reached(left - part.x + side - 1, part.width, shown.width).second;
    const int y0 = reached(top - part.y, part.height, shown.height).first;
    const int y1 = reached(top - part.y + side - 1, part.height, shown.height).second;
    for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
            // The pixel's middle in the cell's inside, in picture pixels.
            const double u = (sx + 0.5) / x_scale - (left - part.x);
            const double v = (sy + 0.5) / y_scale - (top - part.y);
            if (u < 0 || v < 0 || u >= side || v >= side) continue;
            const double amount =
                static_cast<double>(shown.at(shown.x + sx, shown.y + sy) >> 16 & 0xFF) / full;
            const double to_diagonal =
                std::min(std::abs(u - v), std::abs(u + v - side)) / std::sqrt(2.0);
            const double to_middle = std::hypot(u - side / 2.0, v - side / 2.0);
            if (to_diagonal <= 0.75 && to_middle >= 1.0) {
                const int arm = (u < side / 2.0 ? 0 : 1) + (v < side / 2.0 ? 0 : 2);
                arm_ink[arm] += amount;
                ++arm_count[arm];
            } else if (to_diagonal >= 1.5) {
                off_ink += amount;
                ++off_count;
            }
        }
    double faintest = 1;
    for (int arm = 0; arm < 4; ++arm) {
        if (arm_count[arm] == 0) return "arm " + std::to_string(arm) + " has no pixel";
        faintest = std::min(faintest, arm_ink[arm] / arm_count[arm]);
    }
    if (faintest < 0.25) return "an arm of the X fades to " + std::to_string(faintest);
    if (off_count == 0) return "no pixel away from the diagonals";
    if (off_ink / off_count > faintest / 3)
        return "the space between the arms is inked: " + std::to_string(off_ink / off_count);
    return "";
}

}  // namespace rupa_test
