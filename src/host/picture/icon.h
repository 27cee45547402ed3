// Desktop icons cut from the PC-98 picture: a part of it enlarged by the largest whole factor
// that fits the icon, pixel for pixel, centred on a transparent square.
#pragma once

#include <string>

#include "host/picture/compositor.h"
#include "host/picture/png_writer.h"

namespace host {

// The palette index of the icon's transparent margin; the picture's colours keep theirs.
constexpr int icon_transparent_index = picture_colour_count;

// The part of the picture inside crop, each pixel made a block of n x n where n is the largest
// whole number with n * max(crop width, crop height) <= size. Throws std::invalid_argument when
// crop is empty, reaches outside the picture or is larger than size.
IndexedImage icon_from_picture(const Picture& picture, const PictureRect& crop, int size);

// Writes the icon as a palette PNG whose entry icon_transparent_index is fully transparent.
// False when it cannot.
bool write_icon_png(const std::string& path, const IndexedImage& icon);

}  // namespace host
