// The picture at any size: where it goes in an area, and that made larger or smaller by a
// fraction it keeps every 1-pixel line and every cross, its cells alike to a pixel.
#ifdef RUPA_HAVE_PICTURE

#include "host/picture/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "platform/machine.h"
#include "support/puzzle_files.h"
#include "support/scaled_picture_checks.h"
#include "support/test_machine.h"

namespace {

using host::Picture;

constexpr const char* colours = "75640006304";

// The area's size -> the picture's place and size: whole scales where one fits and the fraction
// is not much larger, else the fraction that fills one axis.
TEST(FitPicture, WholeScalesWhereTheyFitAndAFractionBeyond) {
    struct Case {
        const char* name;
        int area_width, area_height;
        int x, y, width, height, whole;
    } cases[] = {
        {"the picture's own size", 640, 400, 0, 0, 640, 400, 1},
        {"a laptop's usable area under a title bar", 1366, 728, 101, 0, 1164, 728, 0},
        {"twice, exactly", 1280, 800, 0, 0, 1280, 800, 2},
        {"a little more than twice: twice, centred", 1300, 810, 10, 5, 1280, 800, 2},
        {"full HD", 1920, 1080, 96, 0, 1728, 1080, 0},
        {"4K: five times, the fraction is not much more", 3840, 2160, 320, 80, 3200, 2000, 5},
        {"just at the threshold: still whole", 1440, 900, 80, 50, 1280, 800, 2},
        {"just past it: the fraction", 1441, 901, 0, 0, 1441, 900, 0},
        {"xterm's 6 x 13 cells, 80 x 25", 480, 325, 0, 12, 480, 300, 0},
        {"a phone, portrait", 390, 844, 0, 300, 390, 243, 0},
        {"a phone, landscape", 844, 390, 110, 0, 624, 390, 0},
        {"no area", 0, 0, 0, 0, 0, 0, 0},
        {"a sliver", 1000, 1, 499, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const host::PictureLayout layout = host::fit_picture(c.area_width, c.area_height);
        EXPECT_EQ(layout.x, c.x) << c.name;
        EXPECT_EQ(layout.y, c.y) << c.name;
        EXPECT_EQ(layout.width, c.width) << c.name;
        EXPECT_EQ(layout.height, c.height) << c.name;
        EXPECT_EQ(layout.whole_scale, c.whole) << c.name;
        EXPECT_LE(layout.x + layout.width, std::max(0, c.area_width)) << c.name;
        EXPECT_LE(layout.y + layout.height, std::max(0, c.area_height)) << c.name;
    }
    // The sizes the tests below hold to every line and cross: half the picture's size and more.
    EXPECT_TRUE(host::keeps_lines(320, 200));
    EXPECT_FALSE(host::keeps_lines(319, 200));
    EXPECT_FALSE(host::keeps_lines(320, 199));
}

using rupa_test::colour_distance;

class PictureScalerTest : public rupa_test::MachineTest {
  protected:
    static void SetUpTestSuite() { fonts_ = std::make_unique<host::Fonts>(); }
    static void TearDownTestSuite() { fonts_.reset(); }

    // The crossed cell's inside, and its ink.
    static constexpr int crossed_left = 137, crossed_top = 91, crossed_side = 7, crossed_ink = 7;

    // The play screen with board cell (1, 1) filled and (2, 1) crossed, the cursor on (3, 1).
    const Picture& golden() {
        rupa_test::ScratchDirectory scratch;
        scratch.write("SAMPLE.RUR", rupa_test::sample_puzzle());
        const rupa_test::RunResult result =
            rupa_test::run_program_with_keys({colours}, "RETURN z RIGHT x RIGHT");
        EXPECT_TRUE(result.keys_ran_out);
        const platform::Machine& machine = platform::machine();
        compositor_.update(machine.text, machine.graphics);
        return compositor_.picture();
    }

    static std::unique_ptr<host::Fonts> fonts_;
    host::Compositor compositor_{*fonts_};
};
std::unique_ptr<host::Fonts> PictureScalerTest::fonts_;

// A scaled picture, whole.
struct Scaled {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Scaled scale(const host::PictureScaler& scaler, const Picture& picture) {
    Scaled out{scaler.width(), scaler.height(), {}};
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    scaler.render(picture, {0, 0, out.width, out.height}, out.pixels.data(), out.width);
    return out;
}

// The sizes at which the picture is not shown pixel for pixel.
struct SizeCase {
    const char* name;
    int width, height;
};
const SizeCase fractional_sizes[] = {
    {"3/4 (xterm's 6 x 13 cells)", 480, 300},
    {"1.8 (a 1366 x 768 laptop)", 1152, 720},
    {"full HD", 1728, 1080},
    {"a phone", 390, 243},
    {"0.6", 384, 240},
    {"1/2, the smallest that keeps its lines", 320, 200},
};

rupa_test::ShownPicture shown(const Scaled& scaled) {
    return {[&scaled](int x, int y) { return scaled.at(x, y) & 0xFFFFFF; }, 0, 0, scaled.width,
            scaled.height};
}

// Every pixel of a 1-pixel line still stands out from both its sides: no row or column of the
// picture is dropped.
TEST_F(PictureScalerTest, EveryOnePixelLineSurvives) {
    const Picture& picture = golden();
    for (const SizeCase& size : fractional_sizes) {
        host::PictureScaler scaler;
        scaler.set_size(size.width, size.height);
        const Scaled scaled = scale(scaler, picture);
        int lines = 0;
        EXPECT_EQ(rupa_test::lost_lines(picture, shown(scaled), &lines), "") << size.name;
        EXPECT_GT(lines, 1000) << "the golden picture has its lines";
    }
}

// The crossed cell's X stays an X: not an L, a blot or an empty cell.
TEST_F(PictureScalerTest, ACrossStaysAnX) {
    const Picture& picture = golden();
    for (const SizeCase& size : fractional_sizes) {
        host::PictureScaler scaler;
        scaler.set_size(size.width, size.height);
        const Scaled scaled = scale(scaler, picture);
        EXPECT_EQ(rupa_test::cross_fault(picture, shown(scaled), crossed_left, crossed_top,
                                         crossed_side, crossed_ink),
                  "")
            << size.name;
    }
}

// The board's vertical grid lines: each as heavy as a picture pixel is wide, and the cells
// between them alike to within a pixel.
TEST_F(PictureScalerTest, CellsAreAlikeToAPixel) {
    const Picture& picture = golden();
    constexpr int first_line = 128, pitch = 8, lines = 6, row = 100;
    const auto palette = host::picture_palette(host::ChannelOrder::argb);
    const int full = colour_distance(palette[1], palette[0]);
    for (const SizeCase& size : fractional_sizes) {
        host::PictureScaler scaler;
        scaler.set_size(size.width, size.height);
        const Scaled scaled = scale(scaler, picture);
        const double s = static_cast<double>(size.width) / host::picture_width;
        const int sy = rupa_test::middle_of(row, host::picture_height, size.height);
        std::vector<double> centres;
        for (int k = 0; k < lines; ++k) {
            const int x = first_line + k * pitch;
            ASSERT_EQ(picture.at(x, row), 1);
            const host::PictureRect reach = scaler.scaled_rect({x - 1, row, 3, 1});
            double mass = 0, moment = 0;
            for (int sx = reach.x; sx < reach.x + reach.width; ++sx) {
                const double ink =
                    static_cast<double>(colour_distance(scaled.at(sx, sy), palette[0])) / full;
                mass += ink;
                moment += ink * (sx + 0.5);
            }
            EXPECT_NEAR(mass, s, 0.15 * s) << size.name << ": line " << k;
            centres.push_back(moment / mass);
        }
        for (int k = 1; k < lines; ++k)
            EXPECT_NEAR(centres[k] - centres[k - 1], pitch * s, 1.0) << size.name << ": cell " << k;
    }
}

// At a whole scale every picture pixel is a block of screen pixels, unblended.
TEST_F(PictureScalerTest, WholeScalesRepeatPixels) {
    const Picture& picture = golden();
    const auto palette = host::picture_palette(host::ChannelOrder::argb);
    for (const int whole : {1, 2, 3}) {
        host::PictureScaler scaler;
        scaler.set_size(host::picture_width * whole, host::picture_height * whole);
        const Scaled scaled = scale(scaler, picture);
        int wrong = 0;
        for (int y = 0; y < scaled.height; ++y)
            for (int x = 0; x < scaled.width; ++x)
                wrong += scaled.at(x, y) != palette[picture.at(x / whole, y / whole)];
        EXPECT_EQ(wrong, 0) << whole;
    }
}

// A change redrawn in the scaled rectangle it reaches leaves the picture as a full redraw
// would: nothing outside that rectangle depends on it. Also for part of the picture (24 text
// rows from the second) and in the canvas's byte order.
TEST_F(PictureScalerTest, AChangeReachesNoFurtherThanItsRectangle) {
    Picture before = golden();
    struct Case {
        int width, height;
        host::PictureRect source;
    } cases[] = {
        {480, 300, {0, 0, host::picture_width, host::picture_height}},
        {1152, 720, {0, 0, host::picture_width, host::picture_height}},
        {1728, 1080, {0, 0, host::picture_width, host::picture_height}},
        {1280, 768, {0, 16, host::picture_width, 384}},
        {100, 60, {0, 0, host::picture_width, host::picture_height}},
    };
    const host::PictureRect changes[] = {
        {137, 91, 7, 7}, {0, 0, 1, 1}, {639, 399, 1, 1}, {300, 17, 40, 33}};
    for (const Case& c : cases)
        for (const host::PictureRect& change : changes)
            for (const auto order : {host::ChannelOrder::argb, host::ChannelOrder::rgba}) {
                host::PictureScaler scaler(order);
                scaler.set_size(c.width, c.height, c.source);
                Scaled shown = scale(scaler, before);
                Picture after = before;
                for (int y = change.y; y < change.y + change.height; ++y)
                    for (int x = change.x; x < change.x + change.width; ++x)
                        after.row(y)[x] = static_cast<uint8_t>((after.at(x, y) + 5) % 24);
                const host::PictureRect reach = scaler.scaled_rect(change);
                if (reach.width > 0)
                    scaler.render(after, reach,
                                  shown.pixels.data() + reach.y * shown.width + reach.x,
                                  shown.width);
                const Scaled whole = scale(scaler, after);
                EXPECT_TRUE(shown.pixels == whole.pixels)
                    << c.width << "x" << c.height << " change at " << change.x << "," << change.y;
            }
}

}  // namespace

#endif
