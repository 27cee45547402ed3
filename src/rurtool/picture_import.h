// Pictures for rurtool make: a text of '#' (filled) and '.' (empty) rows, a PBM image (P1 or
// P4) or, where libpng was found, a PNG image whose dark pixels are filled.
#pragma once

#include <string>

#include "rurtool/solver_names.h"
#include "rurtool/picture_scale.h"

namespace rurtool {

struct PictureFile {
    Picture picture;
    GreyImage greys;    // for scaling: a PNG's own greys, the others black and white
    std::string title;  // UTF-8, from a first line "title: ..." of a text picture
    bool has_title = false;
};

// Throws ToolError for a file that is no picture of these kinds.
PictureFile read_picture_file(const std::string& path);

PictureFile parse_text_picture(const std::string& text);
Picture parse_pbm(const std::string& bytes);
// A PNG file from its bytes (path names it in messages): its dark, opaque pixels filled, and
// its greys over white. Throws ToolError when PNG support was not built in.
PictureFile read_png(const std::string& path, const std::string& bytes);

}  // namespace rurtool
