/*
 * Turns a grey image into a board picture: the image is averaged down to one grey per cell, a
 * threshold is picked from those averages, and cells at or below it are filled. As the threshold
 * comes from the averages and not from the source pixels, the averaging has to run first. Greys
 * lie row by row, at r * width + c, and the source must have at least one pixel, since its area is
 * a divisor.
 */
#include "rurtool/picture_scale.h"

#include <array>
#include <cstddef>

namespace rurtool {

namespace {

constexpr int white = 255;
constexpr int greys = 256;
constexpr int middle_grey = 127;

}  // namespace

GreyImage greys_of(const Picture& picture) {
    GreyImage image;
    image.width = picture.width();
    image.height = picture.height();
    image.grey.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c)
            image.grey.push_back(picture.filled(r, c) ? 0 : white);
    return image;
}

GreyImage area_average(const GreyImage& image, int width, int height) {
    // In units of 1/width of a pixel across and 1/height down, pixel x spans
    // [x * width, (x + 1) * width) and cell c spans [c * image.width, (c + 1) * image.width):
    // every overlap is a whole number.
    GreyImage cells;
    cells.width = width;
    cells.height = height;
    cells.grey.resize(static_cast<std::size_t>(width) * height);
    const auto overlap = [](long a0, long a1, long b0, long b1) {
        const long low = a0 > b0 ? a0 : b0;
        const long high = a1 < b1 ? a1 : b1;
        return high > low ? high - low : 0;
    };
    // A cell is image.width units wide and image.height units high, so the weights of its pixels
    // add up to this area.
    const long area = static_cast<long>(image.width) * image.height;
    for (int r = 0; r < height; ++r) {
        const long top = static_cast<long>(r) * image.height;
        const long bottom = top + image.height;
        for (int c = 0; c < width; ++c) {
            const long left = static_cast<long>(c) * image.width;
            const long right = left + image.width;
            double sum = 0;
            // Starts at the pixel holding the cell's first unit. Across, 5 pixels onto 2 cells:
            // cell 0 spans [0, 5) and weighs pixels 0, 1, 2 by 2, 2, 1; cell 1 spans [5, 10) and
            // weighs pixels 2, 3, 4 by 1, 2, 2.
            for (long y = top / height; y * height < bottom && y < image.height; ++y) {
                const long down = overlap(top, bottom, y * height, (y + 1) * height);
                for (long x = left / width; x * width < right && x < image.width; ++x) {
                    const long across = overlap(left, right, x * width, (x + 1) * width);
                    sum += static_cast<double>(down * across) *
                           image.grey[static_cast<std::size_t>(y * image.width + x)];
                }
            }
            // Adding 0.5 before the cast rounds; an average is at most 255, and 255.5 still
            // truncates to 255.
            cells.grey[static_cast<std::size_t>(r) * width + c] =
                static_cast<uint8_t>(sum / static_cast<double>(area) + 0.5);
        }
    }
    return cells;
}

int otsu_threshold(const GreyImage& image) {
    std::array<double, greys> histogram{};
    for (uint8_t grey : image.grey) ++histogram[grey];
    const auto total = static_cast<double>(image.grey.size());
    double sum_all = 0;
    for (int g = 0; g < greys; ++g) sum_all += static_cast<double>(g) * histogram[g];
    double dark_count = 0;
    double dark_sum = 0;
    double best = 0;
    int threshold = middle_grey;
    for (int g = 0; g < greys - 1; ++g) {
        dark_count += histogram[g];
        dark_sum += static_cast<double>(g) * histogram[g];
        const double light_count = total - dark_count;
        // A split with an empty class has no mean to compare and would divide by zero.
        if (dark_count == 0 || light_count == 0) continue;
        const double dark_mean = dark_sum / dark_count;
        const double light_mean = (sum_all - dark_sum) / light_count;
        const double between =
            dark_count * light_count * (dark_mean - light_mean) * (dark_mean - light_mean);
        // The strict comparison keeps the lowest of equal splits: with greys 0 and 255 alone, each
        // g from 0 to 254 scores the same and 0 stays.
        if (between > best) {
            best = between;
            threshold = g;
        }
    }
    return threshold;
}

ScaledPicture scale_picture(const GreyImage& image, int width, int height) {
    const GreyImage cells = area_average(image, width, height);
    ScaledPicture scaled;
    scaled.threshold = otsu_threshold(cells);
    scaled.picture = Picture(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            scaled.picture.set(
                r, c, cells.grey[static_cast<std::size_t>(r) * width + c] <= scaled.threshold);
    return scaled;
}

}  // namespace rurtool
