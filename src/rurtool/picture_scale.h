// Any picture down to a board: each cell the average grey of the pixels it covers, then filled
// when darker than a threshold found from those greys (Otsu's method).
#pragma once

#include <cstdint>
#include <vector>

#include "rurtool/solver_names.h"

namespace rurtool {

// Greys from 0 (black) to 255 (white), row by row; transparent pixels count as white.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> grey;
};

GreyImage greys_of(const Picture& picture);

// The average grey of each of width x height cells laid over the image, each pixel counted by
// the part of it a cell covers, rounded to the nearest grey.
GreyImage area_average(const GreyImage& image, int width, int height);

// The grey that best splits the greys into a dark and a light class (the largest variance
// between them); greys at or below it are dark. With one grey alone: 127.
int otsu_threshold(const GreyImage& image);

struct ScaledPicture {
    Picture picture;
    int threshold = 0;
};

ScaledPicture scale_picture(const GreyImage& image, int width, int height);

}  // namespace rurtool
