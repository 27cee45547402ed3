// What the terminal player draws with: the characters, or the picture's pixels, which give way
// to the characters while the picture is too small to keep its lines.
#include "host/terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

#ifdef RUPA_HAVE_PICTURE
#include "host/terminal/terminal_graphics.h"
#endif

namespace {

using host::terminal::CellSize;
using host::terminal::CharacterOutput;
using host::terminal::ColourMode;
using host::terminal::GraphicsMode;
using host::terminal::TerminalOutput;

// The file list of a folder with one puzzle.
class TerminalOutputTest : public rupa_test::MachineTest {
  protected:
    void SetUp() override {
        rupa_test::MachineTest::SetUp();
        scratch_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
        ASSERT_TRUE(rupa_test::run_program_with_keys({"77777777777"}, "").keys_ran_out);
    }
    rupa_test::ScratchDirectory scratch_;
};

// Reports in cells count the character cells; in pixels, the cell size the kernel knows, or
// none at all (then they cannot be placed).
TEST_F(TerminalOutputTest, TheCharactersPlaceReportsByTheirCells) {
    const CharacterOutput output(ColourMode::direct);
    EXPECT_EQ(output.mode(), GraphicsMode::cells);
    EXPECT_EQ(output.mouse_geometry(false, CellSize{9, 18}).cell, host::terminal::native_cell_size);
    EXPECT_EQ(output.mouse_geometry(true, CellSize{9, 18}).cell, (CellSize{9, 18}));
    EXPECT_EQ(output.mouse_geometry(true, std::nullopt).cell, CellSize{});
}

#ifdef RUPA_HAVE_PICTURE

constexpr int columns = platform::text_columns;
constexpr int rows = platform::text_rows;

bool same_geometry(const host::terminal::MouseGeometry& a, const host::terminal::MouseGeometry& b) {
    return a.cell == b.cell && a.pixel_reports == b.pixel_reports && a.origin_x == b.origin_x &&
           a.origin_y == b.origin_y && a.num_x == b.num_x && a.den_x == b.den_x &&
           a.num_y == b.num_y && a.den_y == b.den_y && a.first_y == b.first_y &&
           a.two_rows_a_cell == b.two_rows_a_cell;
}

// Too small to keep its lines, the picture gives way to the very frame the character output
// draws, once its images are cleared; nothing more while nothing changes; and the picture
// comes back whole when the cells grow again.
TEST_F(TerminalOutputTest, APictureTooSmallShowsTheCharactersUntilTheCellsGrow) {
    const platform::Machine& machine = platform::machine();
    constexpr CellSize small{3, 7};
    for (GraphicsMode mode : {GraphicsMode::sixel, GraphicsMode::kitty}) {
        SCOPED_TRACE(host::terminal::graphics_mode_name(mode));
        const std::string clear =
            host::terminal::PixelScreen(mode, host::terminal::native_cell_size).clear_bytes();
        const std::string image = mode == GraphicsMode::kitty ? "\x1B_G" : "\x1BP";
        host::terminal::PixelOutputs outputs;
        std::unique_ptr<TerminalOutput> output =
            outputs.make(mode, host::terminal::native_cell_size,
                         std::make_unique<CharacterOutput>(ColourMode::direct));
        ASSERT_EQ(output->mode(), mode);
        output->set_screen_size(columns, rows);
        const std::string picture = output->update(machine, true, rows, columns);
        EXPECT_EQ(picture.rfind(clear, 0), 0u);
        EXPECT_NE(picture.find(image), std::string::npos);
        EXPECT_EQ(picture.find("SAMPLE.RUR"), std::string::npos) << "characters over the picture";

        output->set_cell_size(small);
        CharacterOutput characters(ColourMode::direct);
        EXPECT_EQ(output->update(machine, false, rows, columns),
                  clear + characters.update(machine, true, rows, columns));
        EXPECT_EQ(output->update(machine, false, rows, columns), "");
        // The reports go by the characters, in pixels of the cell the picture was told.
        EXPECT_TRUE(same_geometry(
            output->mouse_geometry(false, std::nullopt),
            host::terminal::character_geometry(host::terminal::native_cell_size, false, {})));
        EXPECT_TRUE(same_geometry(output->mouse_geometry(true, std::nullopt),
                                  host::terminal::character_geometry(small, true, {})));

        output->set_cell_size(host::terminal::native_cell_size);
        const std::string back = output->update(machine, false, rows, columns);
        EXPECT_EQ(back.rfind(clear, 0), 0u) << "not sent whole";
        EXPECT_NE(back.find(image), std::string::npos);
        EXPECT_EQ(back.find("SAMPLE.RUR"), std::string::npos);

        EXPECT_EQ(output->set_aside(true), clear);
        EXPECT_EQ(output->set_aside(false), "");
    }
}

// The fonts read ahead on their thread (through the glyph cache, kept in the scratch folder)
// draw the same picture as fonts read when it is made.
TEST_F(TerminalOutputTest, FontsReadAheadDrawTheSamePicture) {
    const char* cache_was = std::getenv("XDG_CACHE_HOME");
    const std::optional<std::string> saved =
        cache_was ? std::optional<std::string>(cache_was) : std::nullopt;
    setenv("XDG_CACHE_HOME", (scratch_.path() + "/cache").c_str(), 1);
    const platform::Machine& machine = platform::machine();
    for (GraphicsMode mode : {GraphicsMode::sixel, GraphicsMode::kitty}) {
        SCOPED_TRACE(host::terminal::graphics_mode_name(mode));
        std::string pictures[2];
        for (bool ahead : {false, true}) {
            host::terminal::PixelOutputs outputs;
            if (ahead) outputs.read_fonts();
            std::unique_ptr<TerminalOutput> output = outputs.make(
                mode, CellSize{10, 20}, std::make_unique<CharacterOutput>(ColourMode::indexed_256));
            ASSERT_EQ(output->mode(), mode);
            output->set_screen_size(columns, rows);
            pictures[ahead] = output->update(machine, true, rows, columns);
        }
        EXPECT_FALSE(pictures[0].empty());
        EXPECT_EQ(pictures[0], pictures[1]);
    }
    if (saved)
        setenv("XDG_CACHE_HOME", saved->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

#endif  // RUPA_HAVE_PICTURE

}  // namespace
