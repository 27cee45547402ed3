/*
 * Fits the picture into an area and resamples it there by area averaging, one axis at a time.
 * Setting a size builds two tables an axis: the source pixels and weights behind each scaled
 * pixel, and the reverse, the scaled pixels each source pixel reaches. Drawing reads the first
 * table, and the rectangle conversions use one each, so a caller can turn a changed part of the
 * picture into the scaled part to redraw. The tables hold positions relative to the shown part,
 * whose corner is added back wherever picture coordinates are needed.
 */
#include "host/picture/picture_scaler.h"

#include <algorithm>

namespace host {

double PictureLayout::scale() const {
    return whole_scale != 0 ? whole_scale : static_cast<double>(width) / picture_width;
}

// A 640 x 400 source in 1920 x 1080 has whole scale 2, but 1080 / 400 = 2.7 is more than 9/8 of
// it, so the picture becomes 1728 x 1080 at x = 96. In 1300 x 850 the fraction is about 2.03, so
// scale 2 stays: 1280 x 800 at (10, 25).
PictureLayout fit_picture(int area_width, int area_height, int source_width, int source_height) {
    PictureLayout layout;
    layout.area_width = std::max(0, area_width);
    layout.area_height = std::max(0, area_height);
    source_width = std::max(1, source_width);
    source_height = std::max(1, source_height);
    // Without this return an area of width 0 would still get a picture one pixel high from the
    // lower limit of 1 below.
    if (layout.area_width == 0 || layout.area_height == 0) return layout;
    const long aw = layout.area_width, ah = layout.area_height;
    const int whole = static_cast<int>(std::min(aw / source_width, ah / source_height));
    // The fraction that fills one axis: the width when the area is the narrower for its height.
    const bool width_bound = aw * source_height <= ah * source_width;
    const long fraction_numerator = width_bound ? aw : ah;
    const long fraction_denominator = width_bound ? source_width : source_height;
    // The ratio is compared by cross-multiplying, so no rounding enters. With whole at 0 the right
    // side is 0 and the fraction is chosen.
    const bool fraction_larger = fraction_numerator * fraction_threshold_denominator >
                                 fraction_denominator * whole * fraction_threshold_numerator;
    if (whole >= 1 && !fraction_larger) {
        layout.whole_scale = whole;
        layout.width = source_width * whole;
        layout.height = source_height * whole;
    } else if (width_bound) {
        layout.width = layout.area_width;
        // The limit of 1 keeps a picture in an area so narrow that the division gives 0.
        layout.height = static_cast<int>(std::max(1L, aw * source_height / source_width));
    } else {
        layout.height = layout.area_height;
        layout.width = static_cast<int>(std::max(1L, ah * source_width / source_height));
    }
    layout.x = (layout.area_width - layout.width) / 2;
    layout.y = (layout.area_height - layout.height) / 2;
    return layout;
}

bool keeps_lines(int scaled_width, int scaled_height, int source_width, int source_height) {
    // The scaled size is doubled rather than the source halved, so an odd source is not rounded
    // down: 401 pixels need 201, since 2 * 200 falls short.
    return 2L * scaled_width >= source_width && 2L * scaled_height >= source_height;
}

std::array<uint32_t, picture_colour_count> picture_palette(ChannelOrder order) {
    std::array<uint32_t, picture_colour_count> palette{};
    for (int index = 0; index < picture_colour_count; ++index) {
        const platform::Rgb rgb = picture_colour(index);
        const uint32_t r = rgb.red, g = rgb.green, b = rgb.blue, a = 0xFF;
        // Red 12h, green 34h, blue 56h give 0xFF123456 for argb and 0xFF563412 otherwise, which a
        // little-endian machine stores as 12 34 56 FF.
        palette[static_cast<std::size_t>(index)] = order == ChannelOrder::argb
                                                       ? a << 24 | r << 16 | g << 8 | b
                                                       : a << 24 | b << 16 | g << 8 | r;
    }
    return palette;
}

// Setting a size here fills the tap and reach tables, which the other methods index without
// checking that they exist.
PictureScaler::PictureScaler(ChannelOrder order) : palette_(picture_palette(order)) {
    set_size(picture_width, picture_height);
}

// Source pixel p covers [p * scaled, (p + 1) * scaled) and scaled pixel o covers
// [o * source, (o + 1) * source), in units of 1 / (source * scaled) of the picture's side,
// so every overlap is a whole number.
void PictureScaler::make_axis(int source_size, int scaled_size, int steps, std::vector<Taps>& taps,
                              std::vector<Reach>& reach) {
    const long s = source_size, t = scaled_size;
    taps.assign(static_cast<std::size_t>(scaled_size), {});
    for (int o = 0; o < scaled_size; ++o) {
        const long start = o * s, end = (o + 1) * s;
        // The end is exclusive, hence end - 1: otherwise a scaled pixel ending on a source
        // boundary would take in a neighbour it does not overlap, and the last one would point
        // past the source. From 2 pixels to 3, scaled pixel 1 covers [2, 4) and so source pixels 0
        // and 1.
        const long first = start / t, last = (end - 1) / t;
        Taps& tap = taps[static_cast<std::size_t>(o)];
        tap.first = static_cast<int16_t>(first);
        const long span = last - first + 1;
        if (span > max_taps) {
            // Far smaller than the picture: evenly spaced samples, evenly weighted.
            tap.count = max_taps;
            // A span of 12 gives step 2 and samples at 0, 2, 4, 6 and 8 from first. Rounding down
            // keeps the last sample inside the span, and the cap makes the step fit its byte.
            tap.step = static_cast<uint8_t>(std::min<long>(span / max_taps, 255));
            tap.weight.fill(static_cast<uint16_t>(weight_total / max_taps));
            // 256 / 5 leaves 1 over, so the weights are 52, 51, 51, 51, 51 and still add up to
            // 256.
            tap.weight[0] = static_cast<uint16_t>(tap.weight[0] + weight_total % max_taps);
            continue;
        }
        tap.count = static_cast<uint8_t>(span);
        long weight[max_taps] = {}, given = 0;
        for (long p = first; p <= last; ++p) {
            const long overlap = std::min((p + 1) * t, end) - std::max(p * t, start);
            long& w = weight[p - first];
            // A scaled pixel is s units long, so its overlaps add up to s and the weights to 256
            // or a little less. Three equal overlaps give 85 each, 255 in all.
            w = overlap * weight_total / s;
            // Rounds to the nearest multiple of 1 / steps: with 4 steps a weight of 100 becomes
            // 128 and one of 85 becomes 64.
            if (steps > 0) w = (w * steps + weight_total / 2) / weight_total * weight_total / steps;
            given += w;
        }
        // What rounding left over or took too much goes to or comes from the heaviest.
        for (long missing = static_cast<long>(weight_total) - given; missing != 0;) {
            long* heaviest = std::max_element(weight, weight + span);
            // A weight may give up no more than it has, or it would turn negative and wrap in the
            // unsigned table. Four weights of 64 at 2 steps round to 128 each, 256 too much: two
            // passes empty the first two and leave 0, 0, 128, 128.
            const long change = std::max(missing, -*heaviest);
            *heaviest += change;
            missing -= change;
        }
        for (long i = 0; i < span; ++i)
            tap.weight[static_cast<std::size_t>(i)] = static_cast<uint16_t>(weight[i]);
    }
    reach.assign(static_cast<std::size_t>(source_size), {});
    for (int p = 0; p < source_size; ++p) {
        const long first = p * t / s;
        // The end is rounded up, so a scaled pixel touched in part counts. From 2 pixels to 3,
        // source pixel 0 reaches 0 to 1 and source pixel 1 reaches 1 to 2, both including the
        // blended middle one.
        const long last = ((p + 1) * t + s - 1) / s - 1;
        reach[static_cast<std::size_t>(p)] = {static_cast<int>(first),
                                              static_cast<int>(std::clamp(last, first, t - 1))};
    }
}

void PictureScaler::set_size(int width, int height, const PictureRect& source) {
    // The corner is clamped before the size, so at least one pixel remains to its right and below
    // and the size limits below never cross.
    source_.x = std::clamp(source.x, 0, picture_width - 1);
    source_.y = std::clamp(source.y, 0, picture_height - 1);
    source_.width = std::clamp(source.width, 1, picture_width - source_.x);
    source_.height = std::clamp(source.height, 1, picture_height - source_.y);
    width_ = std::clamp(width, 1, largest_scaled_size);
    height_ = std::clamp(height, 1, largest_scaled_size);
    // The weight steps are read here and nowhere else in drawing, which is why a change to them
    // waits for this call.
    make_axis(source_.width, width_, weight_steps_, column_taps_, column_reach_);
    make_axis(source_.height, height_, weight_steps_, row_taps_, row_reach_);
}

PictureRect PictureScaler::scaled_rect(const PictureRect& changed) const {
    const int left = std::max(changed.x, source_.x) - source_.x;
    const int top = std::max(changed.y, source_.y) - source_.y;
    const int right = std::min(changed.x + changed.width, source_.x + source_.width) - source_.x;
    const int bottom = std::min(changed.y + changed.height, source_.y + source_.height) - source_.y;
    if (left >= right || top >= bottom) return {};
    // Reaches move forward along the axis with the source pixel, so the first pixel's start and
    // the last one's end bound all between them.
    const int x0 = column_reach_[static_cast<std::size_t>(left)].first;
    const int x1 = column_reach_[static_cast<std::size_t>(right - 1)].last + 1;
    const int y0 = row_reach_[static_cast<std::size_t>(top)].first;
    const int y1 = row_reach_[static_cast<std::size_t>(bottom - 1)].last + 1;
    return {x0, y0, x1 - x0, y1 - y0};
}

PictureRect PictureScaler::source_rect(const PictureRect& scaled) const {
    const int x0 = std::max(0, scaled.x), y0 = std::max(0, scaled.y);
    const int x1 = std::min(width_, scaled.x + scaled.width);
    const int y1 = std::min(height_, scaled.y + scaled.height);
    if (x0 >= x1 || y0 >= y1) return {};
    // One past the last sample, not past the whole span: first 0, count 5 and step 2 end at 9.
    const auto end = [](const Taps& taps) { return taps.first + (taps.count - 1) * taps.step + 1; };
    const Taps& left = column_taps_[static_cast<std::size_t>(x0)];
    const Taps& right = column_taps_[static_cast<std::size_t>(x1 - 1)];
    const Taps& top = row_taps_[static_cast<std::size_t>(y0)];
    const Taps& bottom = row_taps_[static_cast<std::size_t>(y1 - 1)];
    return {source_.x + left.first, source_.y + top.first, end(right) - left.first,
            end(bottom) - top.first};
}

namespace {

// Weighted sums of packed colours, two channels at a time in the even and odd bytes: with the
// weights adding up to 256 no channel's sum reaches into the next.
constexpr uint32_t even_bytes = 0x00FF00FF;
// Half of 256 in each 16-bit lane, so dropping the low byte rounds to nearest. The largest sum,
// 255 * 256 + 128 = 65408, still fits its lane.
constexpr uint32_t rounding = 0x00800080;

struct PackedSum {
    uint32_t even = rounding, odd = rounding;
    void add(uint32_t colour, uint32_t weight) {
        even += (colour & even_bytes) * weight;
        odd += (colour >> 8 & even_bytes) * weight;
    }
    // The even sums move down a byte, while the odd ones already have their high bytes where those
    // channels belong.
    uint32_t colour() const { return (even >> 8 & even_bytes) | (odd & ~even_bytes); }
};

// a weighted first_weight, b the rest of 256.
inline uint32_t blend_two(uint32_t a, uint32_t b, uint32_t first_weight) {
    // The first weight must not exceed 256, or this subtraction wraps.
    const uint32_t second_weight = 256 - first_weight;
    const uint32_t even =
        (a & even_bytes) * first_weight + (b & even_bytes) * second_weight + rounding;
    const uint32_t odd =
        (a >> 8 & even_bytes) * first_weight + (b >> 8 & even_bytes) * second_weight + rounding;
    return (even >> 8 & even_bytes) | (odd & ~even_bytes);
}

}  // namespace

// Separable: each source row a rect needs is first scaled along the row (once, however many
// scaled rows it serves), then the scaled rows are those rows or weighted sums of them.
void PictureScaler::render(const Picture& picture, const PictureRect& rect, uint32_t* out,
                           int stride) const {
    const int x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
    const int x1 = std::min(width_, rect.x + rect.width);
    const int y1 = std::min(height_, rect.y + rect.height);
    if (x0 >= x1 || y0 >= y1) return;
    const int columns = x1 - x0;
    const PictureRect from = source_rect({x0, y0, columns, y1 - y0});
    // The source rows scaled along, from.y on; a row is made when first needed.
    std::vector<uint32_t> rows(static_cast<std::size_t>(from.height) * columns);
    std::vector<bool> made(static_cast<std::size_t>(from.height), false);
    const auto scaled_row = [&](int source_y) -> const uint32_t* {
        const auto at = static_cast<std::size_t>(source_y - from.y);
        // The buffer has its full size from the start and is never resized, so row pointers handed
        // out earlier stay valid while later rows are made.
        uint32_t* row = rows.data() + at * columns;
        if (made[at]) return row;
        made[at] = true;
        const uint8_t* line = picture.row(source_y) + source_.x;
        for (int x = x0; x < x1; ++x) {
            const Taps& xs = column_taps_[static_cast<std::size_t>(x)];
            // A lone tap carries the full weight of 256, so its colour is copied without blending.
            if (xs.count == 1) {
                row[x - x0] = palette_[line[xs.first]];
                continue;
            }
            if (xs.count == 2) {
                row[x - x0] = blend_two(palette_[line[xs.first]],
                                        palette_[line[xs.first + xs.step]], xs.weight[0]);
                continue;
            }
            PackedSum sum;
            for (int i = 0; i < xs.count; ++i)
                sum.add(palette_[line[xs.first + i * xs.step]],
                        xs.weight[static_cast<std::size_t>(i)]);
            row[x - x0] = sum.colour();
        }
        return row;
    };
    for (int y = y0; y < y1; ++y) {
        const Taps& ys = row_taps_[static_cast<std::size_t>(y)];
        // Offsets count from the rect as asked for, not as cut: with rect.x at -3 drawing starts
        // at the fourth pixel of the row, and the pixels cut off are left untouched.
        uint32_t* line = out + static_cast<std::ptrdiff_t>(y - rect.y) * stride + (x0 - rect.x);
        if (ys.count == 1) {
            std::copy_n(scaled_row(source_.y + ys.first), columns, line);
            continue;
        }
        if (ys.count == 2) {
            // The common case enlarged: two rows, one weight for the whole row.
            const uint32_t* upper = scaled_row(source_.y + ys.first);
            const uint32_t* lower = scaled_row(source_.y + ys.first + ys.step);
            const uint32_t weight = ys.weight[0];
            for (int x = 0; x < columns; ++x) line[x] = blend_two(upper[x], lower[x], weight);
            continue;
        }
        // Rows are gathered before the column loop, so each is looked up once a scaled row and not
        // once a pixel.
        const uint32_t* sources[max_taps] = {};
        for (int j = 0; j < ys.count; ++j)
            sources[j] = scaled_row(source_.y + ys.first + j * ys.step);
        for (int x = 0; x < columns; ++x) {
            PackedSum sum;
            for (int j = 0; j < ys.count; ++j)
                sum.add(sources[j][x], ys.weight[static_cast<std::size_t>(j)]);
            line[x] = sum.colour();
        }
    }
}

}  // namespace host
