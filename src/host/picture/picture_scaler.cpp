#include "host/picture/picture_scaler.h"

#include <algorithm>

namespace host {

double PictureLayout::scale() const {
    return whole_scale != 0 ? whole_scale : static_cast<double>(width) / picture_width;
}

PictureLayout fit_picture(int area_width, int area_height, int source_width, int source_height) {
    PictureLayout layout;
    layout.area_width = std::max(0, area_width);
    layout.area_height = std::max(0, area_height);
    source_width = std::max(1, source_width);
    source_height = std::max(1, source_height);
    if (layout.area_width == 0 || layout.area_height == 0) return layout;
    const long aw = layout.area_width, ah = layout.area_height;
    const int whole = static_cast<int>(std::min(aw / source_width, ah / source_height));
    // The fraction that fills one axis: the width when the area is the narrower for its height.
    const bool width_bound = aw * source_height <= ah * source_width;
    const long fraction_numerator = width_bound ? aw : ah;
    const long fraction_denominator = width_bound ? source_width : source_height;
    const bool fraction_larger = fraction_numerator * fraction_threshold_denominator >
                                 fraction_denominator * whole * fraction_threshold_numerator;
    if (whole >= 1 && !fraction_larger) {
        layout.whole_scale = whole;
        layout.width = source_width * whole;
        layout.height = source_height * whole;
    } else if (width_bound) {
        layout.width = layout.area_width;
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
    return 2L * scaled_width >= source_width && 2L * scaled_height >= source_height;
}

std::array<uint32_t, picture_colour_count> picture_palette(ChannelOrder order) {
    std::array<uint32_t, picture_colour_count> palette{};
    for (int index = 0; index < picture_colour_count; ++index) {
        const platform::Rgb rgb = picture_colour(index);
        const uint32_t r = rgb.red, g = rgb.green, b = rgb.blue, a = 0xFF;
        palette[static_cast<std::size_t>(index)] = order == ChannelOrder::argb
                                                       ? a << 24 | r << 16 | g << 8 | b
                                                       : a << 24 | b << 16 | g << 8 | r;
    }
    return palette;
}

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
        const long first = start / t, last = (end - 1) / t;
        Taps& tap = taps[static_cast<std::size_t>(o)];
        tap.first = static_cast<int16_t>(first);
        const long span = last - first + 1;
        if (span > max_taps) {
            // Far smaller than the picture: evenly spaced samples, evenly weighted.
            tap.count = max_taps;
            tap.step = static_cast<uint8_t>(std::min<long>(span / max_taps, 255));
            tap.weight.fill(static_cast<uint16_t>(weight_total / max_taps));
            tap.weight[0] = static_cast<uint16_t>(tap.weight[0] + weight_total % max_taps);
            continue;
        }
        tap.count = static_cast<uint8_t>(span);
        long weight[max_taps] = {}, given = 0;
        for (long p = first; p <= last; ++p) {
            const long overlap = std::min((p + 1) * t, end) - std::max(p * t, start);
            long& w = weight[p - first];
            w = overlap * weight_total / s;
            if (steps > 0) w = (w * steps + weight_total / 2) / weight_total * weight_total / steps;
            given += w;
        }
        // What rounding left over or took too much goes to or comes from the heaviest.
        for (long missing = static_cast<long>(weight_total) - given; missing != 0;) {
            long* heaviest = std::max_element(weight, weight + span);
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
        const long last = ((p + 1) * t + s - 1) / s - 1;
        reach[static_cast<std::size_t>(p)] = {static_cast<int>(first),
                                              static_cast<int>(std::clamp(last, first, t - 1))};
    }
}

void PictureScaler::set_size(int width, int height, const PictureRect& source) {
    source_.x = std::clamp(source.x, 0, picture_width - 1);
    source_.y = std::clamp(source.y, 0, picture_height - 1);
    source_.width = std::clamp(source.width, 1, picture_width - source_.x);
    source_.height = std::clamp(source.height, 1, picture_height - source_.y);
    width_ = std::clamp(width, 1, largest_scaled_size);
    height_ = std::clamp(height, 1, largest_scaled_size);
    make_axis(source_.width, width_, weight_steps_, column_taps_, column_reach_);
    make_axis(source_.height, height_, weight_steps_, row_taps_, row_reach_);
}

PictureRect PictureScaler::scaled_rect(const PictureRect& changed) const {
    const int left = std::max(changed.x, source_.x) - source_.x;
    const int top = std::max(changed.y, source_.y) - source_.y;
    const int right = std::min(changed.x + changed.width, source_.x + source_.width) - source_.x;
    const int bottom = std::min(changed.y + changed.height, source_.y + source_.height) - source_.y;
    if (left >= right || top >= bottom) return {};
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
    const auto end = [](const Taps& taps) { return taps.first + (taps.count - 1) * taps.step + 1; };
    const Taps& left = column_taps_[static_cast<std::size_t>(x0)];
    const Taps& right = column_taps_[static_cast<std::size_t>(x1 - 1)];
    const Taps& top = row_taps_[static_cast<std::size_t>(y0)];
    const Taps& bottom = row_taps_[static_cast<std::size_t>(y1 - 1)];
    return {source_.x + left.first, source_.y + top.first, end(right) - left.first,
            end(bottom) - top.first};
}

uint32_t PictureScaler::blend(const uint8_t* const* rows, const Taps& xs, const Taps& ys) const {
    const uint8_t first = rows[0][xs.first];
    bool uniform = true;
    for (int j = 0; j < ys.count && uniform; ++j) {
        const uint8_t* line = rows[j] + xs.first;
        for (int i = 0; i < xs.count; ++i)
            if (line[i * xs.step] != first) {
                uniform = false;
                break;
            }
    }
    if (uniform) return palette_[first];
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < ys.count; ++j) {
        const uint8_t* line = rows[j] + xs.first;
        const uint32_t y_weight = ys.weight[static_cast<std::size_t>(j)];
        for (int i = 0; i < xs.count; ++i) {
            const uint32_t w = xs.weight[static_cast<std::size_t>(i)] * y_weight;
            const uint32_t c = palette_[line[i * xs.step]];
            sum[0] += (c & 0xFF) * w;
            sum[1] += (c >> 8 & 0xFF) * w;
            sum[2] += (c >> 16 & 0xFF) * w;
            sum[3] += (c >> 24) * w;
        }
    }
    // The weights add up to weight_total squared.
    constexpr uint32_t total = weight_total * weight_total;
    uint32_t out = 0;
    for (int lane = 0; lane < 4; ++lane) out |= ((sum[lane] + total / 2) / total) << (8 * lane);
    return out;
}

void PictureScaler::render(const Picture& picture, const PictureRect& rect, uint32_t* out,
                           int stride) const {
    const int x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
    const int x1 = std::min(width_, rect.x + rect.width);
    const int y1 = std::min(height_, rect.y + rect.height);
    const uint8_t* rows[max_taps] = {};
    for (int y = y0; y < y1; ++y) {
        const Taps& ys = row_taps_[static_cast<std::size_t>(y)];
        for (int j = 0; j < ys.count; ++j)
            rows[j] = picture.row(source_.y + ys.first + j * ys.step) + source_.x;
        uint32_t* line = out + static_cast<std::ptrdiff_t>(y - rect.y) * stride - rect.x;
        for (int x = x0; x < x1; ++x) {
            const Taps& xs = column_taps_[static_cast<std::size_t>(x)];
            if (xs.count == 1 && ys.count == 1)
                line[x] = palette_[rows[0][xs.first]];
            else
                line[x] = blend(rows, xs, ys);
        }
    }
}

}  // namespace host
