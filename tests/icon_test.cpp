// Desktop icons cut from the picture: the part enlarged by the largest whole factor that fits,
// centred on a transparent square, and written as a palette PNG with that transparency.
#ifdef RUPA_HAVE_PICTURE

#include "host/picture/icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/picture/compositor.h"
#include "host/picture/png_writer.h"
#include "support/test_machine.h"

namespace {

// Every pixel its own colour pattern, so that a pixel taken from the wrong place shows.
host::Picture patterned_picture() {
    // Stepping one pixel right adds 7 to the colour number and one down adds 3, wrapped by the
    // modulo to stay a valid colour, so a shift or a swap of axes shows up as a mismatch.
    host::Picture picture;
    for (int y = 0; y < host::picture_height; ++y)
        for (int x = 0; x < host::picture_width; ++x)
            picture.row(y)[x] = static_cast<uint8_t>((x * 7 + y * 3) % host::picture_colour_count);
    return picture;
}

// A crop and icon size, with the factor and the top-left margin they must give.
struct Case {
    host::PictureRect crop;
    int size;
    int scale, left, top;
};

TEST(Icon, EnlargesThePartByTheLargestWholeFactorAndCentresIt) {
    const host::Picture picture = patterned_picture();
    // The factor is the icon size over the crop's longer side, rounded down, and an odd remainder
    // leaves the extra pixel right and below. For 41 in 128 that is 3, giving 123 pixels, 5 spare,
    // so 2 before and 3 after.
    const Case cases[] = {
        {{128, 90, 41, 41}, 48, 1, 3, 3},  // the board as the icon tool cuts it
        {{128, 90, 41, 41}, 64, 1, 11, 11}, {{128, 90, 41, 41}, 128, 3, 2, 2},
        {{0, 0, 32, 16}, 64, 2, 0, 16},      // wider than high
        {{600, 380, 40, 20}, 40, 1, 0, 10},  // the picture's far corner, exactly the size
        {{5, 7, 1, 1}, 16, 16, 0, 0},
    };
    for (const Case& c : cases) {
        const host::IndexedImage icon = host::icon_from_picture(picture, c.crop, c.size);
        ASSERT_EQ(icon.width, c.size);
        ASSERT_EQ(icon.height, c.size);
        // The transparent entry is the last in the palette, after the picture's colours.
        ASSERT_EQ(icon.palette.size(), static_cast<std::size_t>(host::icon_transparent_index + 1));
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                // Negative offsets must be ruled out before dividing: -1 / 3 is 0 in C++, which
                // would pass a margin pixel off as the crop's first column. At size 128, x = 124
                // gives px = 122 and crop column 40, the last; x = 125 is margin.
                const int px = x - c.left, py = y - c.top;
                const bool inside = px >= 0 && py >= 0 && px < c.crop.width * c.scale &&
                                    py < c.crop.height * c.scale;
                const int want = inside
                                     ? picture.at(c.crop.x + px / c.scale, c.crop.y + py / c.scale)
                                     : host::icon_transparent_index;
                ASSERT_EQ(icon.at(x, y), want) << "size " << c.size << " at " << x << "," << y;
            }
    }
}

TEST(Icon, RefusesAPartOutsideThePictureOrLargerThanTheIcon) {
    const host::Picture picture;
    // Empty in one axis, starting before the picture, or ending one past it: 631 + 10 is 641 of
    // 640 columns, 391 + 10 is 401 of 400 rows.
    const host::PictureRect bad[] = {
        {0, 0, 0, 10},   {0, 0, 10, 0},    {-1, 0, 10, 10},
        {0, -1, 10, 10}, {631, 0, 10, 10}, {0, 391, 10, 10},
    };
    for (const host::PictureRect& crop : bad)
        EXPECT_THROW(host::icon_from_picture(picture, crop, 48), std::invalid_argument)
            << crop.x << "," << crop.y << " " << crop.width << "x" << crop.height;
    // These parts lie inside the picture but exceed the icon by one pixel on a single axis, so not
    // even a factor of 1 fits.
    EXPECT_THROW(host::icon_from_picture(picture, {0, 0, 49, 10}, 48), std::invalid_argument);
    EXPECT_THROW(host::icon_from_picture(picture, {0, 0, 10, 49}, 48), std::invalid_argument);
}

TEST(Icon, WritesAPalettePngWhoseMarginIsTransparent) {
    const rupa_test::ScratchDirectory directory;
    const host::Picture picture = patterned_picture();
    const host::IndexedImage icon = host::icon_from_picture(picture, {128, 90, 41, 41}, 128);
    const std::string path = directory.path() + "/icon.png";
    ASSERT_TRUE(host::write_icon_png(path, icon));

    const auto indexed = host::read_indexed_png(path);
    ASSERT_TRUE(indexed.has_value());
    EXPECT_EQ(indexed->width, 128);
    // Indices are compared rather than colours, so the file must keep the palette's order too.
    EXPECT_EQ(indexed->indices, icon.indices);
    ASSERT_EQ(indexed->palette.size(), icon.palette.size());

    // Read again as RGBA, as a desktop would: the margin clear, the board opaque.
    png_image image{};
    // libpng wants the struct zeroed and the version set before the read begins. The format is
    // changed after the header is read and before the buffer is sized, because PNG_IMAGE_SIZE
    // depends on it.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    auto alpha = [&](int x, int y) {
        return rgba[static_cast<std::size_t>((y * 128 + x) * 4 + 3)];
    };
    // The board covers 2 to 124 on both axes, so these points sit on either side of its edges.
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(1, 64), 0);
    EXPECT_EQ(alpha(126, 127), 0);
    EXPECT_EQ(alpha(2, 2), 255);
    EXPECT_EQ(alpha(124, 124), 255);
    EXPECT_EQ(alpha(125, 125), 0);
}

TEST(Icon, WritingFailsCleanlyOnABadImageOrPath) {
    const rupa_test::ScratchDirectory directory;
    host::IndexedImage icon = host::icon_from_picture(host::Picture{}, {0, 0, 8, 8}, 8);
    EXPECT_FALSE(host::write_icon_png(directory.path() + "/no/such/folder/icon.png", icon));
    // Leaves 63 indices for an 8 x 8 image. The change stays in place for the zero-width check
    // that follows.
    icon.indices.pop_back();
    EXPECT_FALSE(host::write_icon_png(directory.path() + "/short.png", icon));
    icon.width = 0;
    EXPECT_FALSE(host::write_icon_png(directory.path() + "/empty.png", icon));
}

}  // namespace

#endif
