// Screenshots: indexed PNG files of the composed picture, and golden pictures of whole
// sessions from the headless runner, compared by colour index pixel for pixel.
// RUPA_UPDATE_GOLDEN=1 writes the golden files instead of comparing with them.
#ifdef RUPA_HAVE_PICTURE

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/png_writer.h"
#include "pc98/graphics.h"
#include "platform/machine.h"
#include "support/disk_files.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using rupa_test::read_all;

// Goes on the runner's command line after "--" in the golden and snapshot runs; the runs without
// fonts leave it out.
constexpr const char* colours = "75640006304";

// Built on the source directory, because the runs leave their own files in the current directory
// and a relative path would look there.
std::string golden_path(const std::string& name) {
    return std::string(RUPA_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

// Exactly "1" turns updating on; unset, empty, "0" or "true" all leave the tests comparing.
bool updating_goldens() {
    const char* update = std::getenv("RUPA_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

// Runs the headless runner in the current directory; its exit status, -1 when it died.
int run_headless(const std::string& options, const std::string& environment = {}) {
    // The environment text stands before the program name, so the shell sets it for this one run.
    // Callers must quote options that contain spaces, such as key scripts. Each run overwrites
    // stderr.txt, so a test has to read it before starting the next run.
    const std::string command = environment + " " + RUPA_HEADLESS_BIN + " " + options +
                                " </dev/null >/dev/null 2>stderr.txt";
    // std::system returns a wait status, not the exit code: on Linux an exit with 124 arrives as
    // 31744, and WEXITSTATUS takes the 124 back out.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kept in index order, since a pixel's index means a colour only by its place in this list.
std::vector<platform::Rgb> picture_palette() {
    std::vector<platform::Rgb> palette;
    for (int index = 0; index < host::picture_colour_count; ++index)
        palette.push_back(host::picture_colour(index));
    return palette;
}

// Order counts: the same colours at other indices are a different palette. The size check comes
// first so that b[i] stays in range.
bool same_palette(const std::vector<platform::Rgb>& a, const std::vector<platform::Rgb>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue)
            return false;
    return true;
}

// Empty when both pictures hold the same indices; else how many pixels differ and where.
std::string picture_difference(const host::IndexedImage& got, const host::IndexedImage& want) {
    // Without this early return the loops below could read outside the smaller picture.
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
               " instead of " + std::to_string(want.width) + "x" + std::to_string(want.height);
    int differing = 0;
    std::string first;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (got.at(x, y) != want.at(x, y)) {
                // The postfix increment makes this true for the first difference alone. The scan
                // goes row by row, so differences at (3, 4) and (5, 2) report "2 pixels differ;
                // first at (5, 2): ..." with the two indices found there.
                if (differing++ == 0)
                    first = " first at (" + std::to_string(x) + ", " + std::to_string(y) +
                            "): " + std::to_string(got.at(x, y)) + " instead of " +
                            std::to_string(want.at(x, y));
            }
    if (differing == 0) return {};
    return std::to_string(differing) + " pixels differ;" + first;
}

// A plain test fixture is enough, because the program runs as a separate process and the tests see
// just its exit status and the files it leaves.
class GoldenPictureTest : public ::testing::Test {
  protected:
    rupa_test::ScratchDirectory directory_;
};

TEST_F(GoldenPictureTest, WholeScreensMatchTheirGoldenPictures) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* time;
        const char* keys;
        // Joined directly to "--time", so a value given here needs its trailing space.
        const char* options = "";
    } cases[] = {
        // Filled (1,1), crossed (2,1), empty (3,1), the cursor on (4,1), the clock a second on.
        {"picture-play", {"SAMPLE.RUR"}, "10:10:40", "RETURN z RIGHT x RIGHT RIGHT TICK"},
        {"picture-help", {"SAMPLE.RUR"}, "10:10:40", "RETURN HELP"},
        // The highlight bar on the second of three names.
        {"picture-file-list", {"ALPHA.RUR", "BRAVO.RUR", "CHARLIE.RUR"}, "10:10:40", "DOWN"},
        // The same screens in English.
        {"picture-en-play",
         {"SAMPLE.RUR"},
         "10:10:40",
         "RETURN z RIGHT x RIGHT RIGHT TICK",
         "--lang en "},
        {"picture-en-help", {"SAMPLE.RUR"}, "10:10:40", "RETURN HELP", "--lang en "},
        {"picture-en-file-list",
         {"ALPHA.RUR", "BRAVO.RUR", "CHARLIE.RUR"},
         "10:10:40",
         "DOWN",
         "--lang en "},
    };
    for (const Case& c : cases) {
        // Emptying the directory keeps an earlier case's puzzles out of the file list, and keeps
        // an old screen.png from passing for this run's picture.
        for (const auto& entry : std::filesystem::directory_iterator(directory_.path()))
            std::filesystem::remove(entry.path());
        for (const std::string& file : c.files) directory_.write(file, rupa_test::sample_puzzle());
        // The time is fixed so that the clock in the picture matches the golden file at whatever
        // hour the test runs.
        const int status = run_headless(std::string(c.options) + "--time " + c.time + " --keys '" +
                                        c.keys + "' --png screen.png -- " + colours);
        // None of these scripts has a quit key, so the run is expected to end with 124, not with
        // the status 1 of a quit.
        EXPECT_EQ(status, 124) << c.name << ": " << read_all("stderr.txt");
        const auto got = host::read_indexed_png("screen.png");
        // Must stop the test, since got is dereferenced below.
        ASSERT_TRUE(got) << c.name << ": no picture written";
        // picture_difference compares indices alone, so a changed colour behind an unchanged index
        // has to be caught here.
        EXPECT_TRUE(same_palette(got->palette, picture_palette())) << c.name;
        // Updating does not skip the comparison: the copied file is read back below like any other
        // golden picture. Without overwrite_existing the copy would fail on a file that already
        // exists.
        if (updating_goldens()) {
            std::filesystem::copy_file("screen.png", golden_path(c.name),
                                       std::filesystem::copy_options::overwrite_existing);
            std::printf("wrote %s\n", golden_path(c.name).c_str());
        }
        const auto want = host::read_indexed_png(golden_path(c.name));
        ASSERT_TRUE(want) << c.name << ": no golden picture " << golden_path(c.name)
                          << " (RUPA_UPDATE_GOLDEN=1 writes it)";
        EXPECT_EQ(picture_difference(*got, *want), "") << c.name;
    }
}

// Each snapshot is matched with a picture written at the end of a run: "before" with a second run
// that stops after RETURN, "after" with the end of its own run.
TEST_F(GoldenPictureTest, SnapWritesThePictureOfThatMoment) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    EXPECT_EQ(run_headless(
                  std::string("--keys 'RETURN SNAP:before z RIGHT SNAP:after' --png end.png -- ") +
                  colours),
              124);
    EXPECT_EQ(run_headless(std::string("--keys 'RETURN' --png start.png -- ") + colours), 124);
    const auto before = host::read_indexed_png("before.png");
    const auto after = host::read_indexed_png("after.png");
    const auto end = host::read_indexed_png("end.png");
    const auto start = host::read_indexed_png("start.png");
    ASSERT_TRUE(before && after && end && start);
    EXPECT_TRUE(std::filesystem::exists("before.txt"));
    EXPECT_EQ(picture_difference(*before, *start), "");
    EXPECT_EQ(picture_difference(*after, *end), "");
    // Guards the two equalities above, which would also hold if the keys changed nothing on the
    // screen.
    EXPECT_NE(picture_difference(*before, *after), "");
    // Cell (1,1) under the cursor's colour 1 before, filled in colour 7 after; the cursor
    // then on (2,1), empty before.
    EXPECT_EQ(before->at(132, 94), 1);
    // Cells are 8 pixels wide and cell (1,1) starts at (128, 90), so (132, 94) is its centre and
    // (140, 94) the centre of its right neighbour.
    EXPECT_EQ(after->at(132, 94), 7);
    EXPECT_EQ(before->at(140, 94), 0);
    EXPECT_EQ(after->at(140, 94), 1);
}

TEST_F(GoldenPictureTest, MissingFontsAreNamedNeverABlankPicture) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    const std::string no_fonts = "RUPA_FONT_DIR=/nonexistent/fonts";
    // Asked for by --png: the run does not start.
    EXPECT_EQ(run_headless("--keys 'RETURN' --png end.png", no_fonts), 3);
    // The message has to name the font package, so that the user knows what to install.
    EXPECT_NE(read_all("stderr.txt").find("xfonts-shinonome"), std::string::npos)
        << read_all("stderr.txt");
    EXPECT_FALSE(std::filesystem::exists("end.png"));
    // Only snapshots: the text dumps are still written, the pictures are not.
    EXPECT_EQ(run_headless("--keys 'SNAP:one RETURN SNAP:two'", no_fonts), 124);
    const std::string message = read_all("stderr.txt");
    EXPECT_NE(message.find("xfonts-shinonome"), std::string::npos) << message;
    // The first and last occurrence coincide only when there is one, so two snapshots must not
    // repeat the message.
    EXPECT_EQ(message.find("xfonts-shinonome"), message.rfind("xfonts-shinonome")) << "said once";
    EXPECT_TRUE(std::filesystem::exists("one.txt"));
    EXPECT_TRUE(std::filesystem::exists("two.txt"));
    EXPECT_FALSE(std::filesystem::exists("one.png"));
}

// Draws on the emulated machine inside the test process, hence the machine fixture.
class PngFileTest : public rupa_test::MachineTest {
  protected:
    rupa_test::ScratchDirectory directory_;
};

TEST_F(PngFileTest, APictureReadsBackIndexForIndex) {
    // Every graphics colour in stripes, every text colour over them, one a cell.
    setup_graphics_display();
    // Stripes are 40 pixels wide and the full 400 lines high; colour 3 covers x from 120 to 159.
    for (int colour = 0; colour < host::graphics_colour_count; ++colour)
        fill_box(static_cast<int16_t>(colour * 40), 0, static_cast<int16_t>(colour * 40 + 39), 399,
                 static_cast<int16_t>(colour));
    platform::TextScreen& text = platform::machine().text;
    for (int colour = 0; colour < 8; ++colour) {
        // The text colour sits in the top three bits: colour 6 gives 0xC0, to which the visible
        // bit is added.
        text.set_attribute(static_cast<uint8_t>(colour << 5 | platform::attribute_visible));
        text.set_position(colour, colour * 9);
        text.write(reinterpret_cast<const uint8_t*>("W#@"), 3);
    }
    // Declared before the compositor built from it, so it is destroyed after it.
    const host::Fonts fonts;
    host::Compositor compositor(fonts);
    compositor.update(text, platform::machine().graphics);
    ASSERT_TRUE(host::write_png("picture.png", compositor.picture()));
    const auto back = host::read_indexed_png("picture.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, host::picture_width);
    EXPECT_EQ(back->height, host::picture_height);
    EXPECT_TRUE(same_palette(back->palette, picture_palette()));
    EXPECT_EQ(back->indices, compositor.picture().pixels());
    // Equal indices would prove little about a colour the picture never uses, so every palette
    // index must occur at least once.
    std::vector<bool> seen(host::picture_colour_count, false);
    for (uint8_t index : back->indices) seen[index] = true;
    for (int index = 0; index < host::picture_colour_count; ++index)
        EXPECT_TRUE(seen[index]) << index;
}

TEST_F(PngFileTest, WhatIsNoIndexedPngIsRefused) {
    const host::Fonts fonts;
    host::Compositor compositor(fonts);
    compositor.update(platform::machine().text, platform::machine().graphics);
    // A good file is needed first, because the truncated one is cut from it.
    ASSERT_TRUE(host::write_png("good.png", compositor.picture()));
    const std::string good = read_all("good.png");
    directory_.write("text.png", "not a picture at all");
    // Half the file still begins like a real PNG, so checking the signature alone would not refuse
    // it.
    directory_.write("truncated.png", good.substr(0, good.size() / 2));
    directory_.write("empty.png", "");
    for (const char* name : {"missing.png", "text.png", "truncated.png", "empty.png"})
        EXPECT_FALSE(host::read_indexed_png(name)) << name;
    // The folder does not exist; the failure has to come back as false.
    EXPECT_FALSE(host::write_png("no/such/folder/x.png", compositor.picture()));
}

}  // namespace

#endif  // RUPA_HAVE_PICTURE
