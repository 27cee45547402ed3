// The terminal host's picture: board cells, clock and text as terminal characters and colours,
// and the bytes of a frame.
#include "host/terminal/terminal_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/board_drawing.h"
#include "clock/clock.h"
#include "host/sjis_text.h"
#include "host/terminal/terminal_frame.h"
#include "host/terminal/terminal_host.h"
#include "pc98/exit_sequences.h"
#include "pc98/graphics.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/test_machine.h"
#include "text/sjis_literal.h"

namespace {

using host::terminal::cell_look;
using host::terminal::ColourMode;
using host::terminal::Frame;
using host::terminal::Look;
using host::terminal::terminal_colour;
using host::terminal::TerminalColour;

const ColourMode all_modes[] = {ColourMode::eight, ColourMode::indexed_256, ColourMode::direct};

const char* mode_name(ColourMode mode) {
    switch (mode) {
        case ColourMode::eight:
            return "8 colours";
        case ColourMode::indexed_256:
            return "256 colours";
        case ColourMode::direct:
            return "true colour";
    }
    return "?";
}

std::string describe(const Look& look) {
    char text[96];
    std::snprintf(text, sizeof text, "'%s' fg %06X bg %06X columns %d", look.glyph.c_str(),
                  look.foreground, look.background, look.columns);
    return text;
}

// The Braille dots empty board cells show: both halves, the upper one, the lower one; the
// cursor's four in the upper and the lower half, and with an empty cell's dot in the other.
const std::string grid_both = "\u2805", grid_upper = "\u2801", grid_lower = "\u2804";
const std::string cursor_upper = "\u281B", cursor_lower = "\u28E4", cursor_both = "\u28FF";
const std::string cursor_over_dot = "\u281F", dot_over_cursor = "\u28E5";
const std::string upper_half = "\u2580", lower_half = "\u2584";

// The board's own colours in the terminal, by mode: eight colours (8..15 the bright ones),
// 256, direct.
struct BoardColour {
    TerminalColour eight, indexed_256, direct;
    TerminalColour in(ColourMode mode) const {
        return mode == ColourMode::eight         ? eight
               : mode == ColourMode::indexed_256 ? indexed_256
                                                 : direct;
    }
};
constexpr BoardColour grid_dot{7, 67, 0x7080C0}, fill_colour{7, 243, 0x777777},
    second_fill{3, 239, 0x4E4E4E}, cross_colour{1, 160, 0xE02020}, second_cross{5, 88, 0x900000},
    cursor_colour{6, 189, 0xD7D7FF};
TerminalColour grid_dot_colour(ColourMode mode) {
    return grid_dot.in(mode);
}

bool is_braille(const std::string& glyph) {
    return glyph.size() == 3 && static_cast<unsigned char>(glyph[0]) == 0xE2 &&
           (static_cast<unsigned char>(glyph[1]) & 0xFC) == 0xA0;
}

// What a person sees of a graphics cell: the colour of each quarter (upper left, upper right,
// lower left, lower right), whatever characters make it, or the grid's dots.
std::string seen(const Look& look) {
    if (is_braille(look.glyph))
        return "dots '" + look.glyph + "' " + std::to_string(look.foreground) + " on " +
               std::to_string(look.background);
    struct Quadrants {
        const char* glyph;
        bool foreground[4];
    };
    const Quadrants glyphs[] = {
        {" ", {false, false, false, false}},     {"\u2598", {true, false, false, false}},
        {"\u259D", {false, true, false, false}}, {"\u2580", {true, true, false, false}},
        {"\u2596", {false, false, true, false}}, {"\u258C", {true, false, true, false}},
        {"\u259E", {false, true, true, false}},  {"\u259B", {true, true, true, false}},
        {"\u2597", {false, false, false, true}}, {"\u259A", {true, false, false, true}},
        {"\u2584", {false, false, true, true}},  {"\u2599", {true, false, true, true}},
        {"\u259C", {true, true, false, true}},   {"\u259F", {false, true, true, true}},
        {"\u2590", {false, true, false, true}},  {"\u2588", {true, true, true, true}},
    };
    for (const Quadrants& q : glyphs) {
        if (look.glyph != q.glyph) continue;
        std::string text;
        for (bool fg : q.foreground)
            text += std::to_string(fg ? look.foreground : look.background) + " ";
        return text;
    }
    return "unexpected glyph " + look.glyph;
}

enum class Kind { empty, filled, crossed, cursor };
const Kind all_kinds[] = {Kind::empty, Kind::filled, Kind::crossed, Kind::cursor};
const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::empty:
            return "empty";
        case Kind::filled:
            return "filled";
        case Kind::crossed:
            return "crossed";
        case Kind::cursor:
            return "cursor";
    }
    return "?";
}

// A board cell at screen position (x, y) in 8 x 8 cells, drawn as the board is: an outline of
// colour 1 and the interior by kind.
void draw_cell(int16_t x, int16_t y, Kind kind) {
    const auto px = static_cast<int16_t>(8 * x), py = static_cast<int16_t>(8 * y + 2);
    const auto at = [](int v) { return static_cast<int16_t>(v); };
    draw_rectangle(px, py, at(px + 8), at(py + 8), 1);
    switch (kind) {
        case Kind::empty:
            fill_box(at(px + 1), at(py + 1), at(px + 7), at(py + 7), 0);
            break;
        case Kind::filled:
            fill_box(at(px + 1), at(py + 1), at(px + 7), at(py + 7), 7);
            break;
        case Kind::cursor:
            fill_box(at(px + 1), at(py + 1), at(px + 7), at(py + 7), 1);
            break;
        case Kind::crossed:
            fill_box(at(px + 1), at(py + 1), at(px + 7), at(py + 7), 0);
            draw_line(at(px + 1), at(py + 1), at(px + 7), at(py + 7), 7);
            draw_line(at(px + 7), at(py + 1), at(px + 1), at(py + 7), 7);
            break;
    }
}

class TerminalPicture : public rupa_test::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        setup_graphics_display();
    }
    static platform::Machine& machine() { return platform::machine(); }
    static void write_text(int row, int column, uint8_t attribute, const std::string& bytes) {
        machine().text.set_position(row, column);
        machine().text.set_attribute(attribute);
        machine().text.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
};

// Board rows 12 and 13 are the two halves of terminal row 6: every pair of kinds, one pair a
// column, must look different from every other pair, in every colour mode.
TEST_F(TerminalPicture, EveryPairOfBoardCellKindsLooksDifferent) {
    constexpr int row = 6, top_y = 12, first_x = 16;
    int x = first_x;
    for (Kind top : all_kinds)
        for (Kind bottom : all_kinds) {
            draw_cell(static_cast<int16_t>(x), top_y, top);
            draw_cell(static_cast<int16_t>(x), top_y + 1, bottom);
            ++x;
        }
    for (ColourMode mode : all_modes) {
        std::vector<Look> looks;
        std::vector<std::string> names;
        x = first_x;
        for (Kind top : all_kinds)
            for (Kind bottom : all_kinds) {
                looks.push_back(cell_look(machine(), row, x++, mode));
                names.push_back(std::string(kind_name(top)) + " over " + kind_name(bottom));
            }
        for (std::size_t i = 0; i < looks.size(); ++i) {
            EXPECT_EQ(seen(looks[i]).find("unexpected"), std::string::npos) << seen(looks[i]);
            for (std::size_t j = i + 1; j < looks.size(); ++j)
                EXPECT_NE(seen(looks[i]), seen(looks[j]))
                    << mode_name(mode) << ": " << names[i] << " and " << names[j]
                    << " look alike: " << describe(looks[i]) << " and " << describe(looks[j]);
        }
    }
}

// A filled cell's grey and a cross's red follow the checkerboard of board cells (column plus
// block row): columns 17 and 18, block rows 12 and 13.
TEST_F(TerminalPicture, UniformCellsShowTheirColours) {
    draw_cell(16, 12, Kind::empty);
    draw_cell(16, 13, Kind::empty);
    draw_cell(17, 12, Kind::filled);
    draw_cell(17, 13, Kind::filled);
    draw_cell(18, 12, Kind::cursor);
    draw_cell(18, 13, Kind::filled);
    for (ColourMode mode : all_modes) {
        const TerminalColour black = terminal_colour(platform::palette_rgb(0), mode);
        const Look empty = cell_look(machine(), 6, 16, mode);
        EXPECT_EQ(empty.glyph, grid_both) << mode_name(mode);
        EXPECT_EQ(empty.foreground, grid_dot_colour(mode)) << mode_name(mode);
        EXPECT_EQ(empty.background, black) << mode_name(mode);
        const Look filled = cell_look(machine(), 6, 17, mode);
        EXPECT_EQ(seen(filled), seen({lower_half, fill_colour.in(mode), second_fill.in(mode)}))
            << mode_name(mode) << ": " << describe(filled);
        const Look cursor = cell_look(machine(), 6, 18, mode);
        EXPECT_EQ(seen(cursor), seen({lower_half, second_fill.in(mode), cursor_colour.in(mode)}))
            << mode_name(mode) << ": " << describe(cursor);
    }
}

// Relative luminance and contrast ratio as WCAG defines them, of a colour of the mode.
double luminance(TerminalColour colour, ColourMode mode) {
    int rgb[3] = {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                  static_cast<int>(colour & 0xFF)};
    if (mode == ColourMode::indexed_256) {
        const int levels[] = {0, 95, 135, 175, 215, 255};
        if (colour >= 232) {
            rgb[0] = rgb[1] = rgb[2] = 8 + 10 * static_cast<int>(colour - 232);
        } else {
            const int n = static_cast<int>(colour) - 16;
            rgb[0] = levels[n / 36], rgb[1] = levels[n / 6 % 6], rgb[2] = levels[n % 6];
        }
    }
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[i] / 255.0;
        linear[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}
double contrast(TerminalColour a, TerminalColour b, ColourMode mode) {
    const double la = luminance(a, mode), lb = luminance(b, mode);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The cursor is found at a glance: at least 3:1 against black and against every colour a
// board cell beside it may have, and it keeps colour 1's hue (blue the strongest component).
TEST(TerminalColours, TheCursorStandsOut) {
    for (ColourMode mode : {ColourMode::indexed_256, ColourMode::direct}) {
        const TerminalColour cursor = cursor_colour.in(mode);
        const TerminalColour neighbours[] = {terminal_colour({0, 0, 0}, mode), fill_colour.in(mode),
                                             second_fill.in(mode), cross_colour.in(mode),
                                             second_cross.in(mode)};
        for (TerminalColour neighbour : neighbours)
            EXPECT_GE(contrast(cursor, neighbour, mode), 3.0)
                << mode_name(mode) << ": " << cursor << " against " << neighbour;
    }
    EXPECT_EQ(cursor_colour.direct & 0xFF, 0xFFu);
    EXPECT_LT(cursor_colour.direct >> 16 & 0xFF, 0xFFu);
    EXPECT_EQ(cursor_colour.direct >> 16 & 0xFF, cursor_colour.direct >> 8 & 0xFF);
}

// The same with the board as the program draws it: columns 1 to 3 hold empty, filled and
// crossed cells in board rows 2 and 3, and the cursor stands on column 4, row 2.
TEST_F(TerminalPicture, TheProgramsBoardShowsFourKinds) {
    sys().puzzle.width = 4;
    sys().puzzle.height = 3;
    for (int16_t r = 2; r <= 3; ++r) {
        sys().puzzle.cells[1][r] = cell_empty;
        sys().puzzle.cells[2][r] = cell_filled;
        sys().puzzle.cells[3][r] = cell_crossed;
    }
    board_redraw();
    sys().puzzle.cursor_column = board_origin_column + 3;
    sys().puzzle.cursor_row = board_origin_row + 1;
    cursor_block();
    const int row = (board_origin_row + 1) / 2;  // board rows 2 and 3 share a terminal row
    for (ColourMode mode : all_modes) {
        std::set<std::string> shown;
        for (int column = board_origin_column; column < board_origin_column + 4; ++column) {
            const Look look = cell_look(machine(), row, column, mode);
            EXPECT_TRUE(shown.insert(seen(look)).second)
                << mode_name(mode) << ": column " << column
                << " looks like another: " << describe(look);
        }
    }
}

// An empty board is a grid of dots, one a board cell, evenly spaced both ways; the screen
// around it, the column right of its last outline and the row under its last one, stays blank.
// Board row 1 is the lower half of terminal row 5, so an even number of rows ends on an upper
// half.
struct EmptyBoardCase {
    const char* name;
    int16_t columns, rows;
    int last_terminal_row;
    std::string last_row_dots;
};

TEST_F(TerminalPicture, AnEmptyBoardShowsAGridOfDots) {
    const EmptyBoardCase cases[] = {
        {"one cell", 1, 1, 5, grid_lower},
        {"two rows", 3, 2, 6, grid_upper},
        {"odd rows", 5, 7, 8, grid_both},
        {"even rows", 10, 10, 10, grid_upper},
    };
    for (const EmptyBoardCase& c : cases) {
        rupa_test::switch_on_machine();
        setup_graphics_display();
        sys().puzzle.width = c.columns;
        sys().puzzle.height = c.rows;
        for (int16_t x = 1; x <= sys().puzzle.width; ++x)
            for (int16_t y = 1; y <= sys().puzzle.height; ++y)
                sys().puzzle.cells[x][y] = cell_empty;
        board_redraw();
        const int first_row = board_origin_row / 2, first_column = board_origin_column;
        const int last_column = first_column + c.columns - 1;
        for (ColourMode mode : all_modes) {
            const TerminalColour black = terminal_colour(platform::palette_rgb(0), mode);
            for (int row = first_row - 2; row <= c.last_terminal_row + 2; ++row)
                for (int column = first_column - 2; column <= last_column + 2; ++column) {
                    const Look look = cell_look(machine(), row, column, mode);
                    const std::string where = std::string(c.name) + ", " + mode_name(mode) +
                                              ": row " + std::to_string(row) + " column " +
                                              std::to_string(column) + " " + describe(look);
                    EXPECT_EQ(look.background, black) << where;
                    const bool on_board = row >= first_row && row <= c.last_terminal_row &&
                                          column >= first_column && column <= last_column;
                    if (!on_board) {
                        EXPECT_EQ(look.glyph, " ") << where;
                        continue;
                    }
                    const std::string dots = row == first_row             ? grid_lower
                                             : row == c.last_terminal_row ? c.last_row_dots
                                                                          : grid_both;
                    EXPECT_EQ(look.glyph, dots) << where;
                    EXPECT_EQ(look.foreground, grid_dot_colour(mode)) << where;
                }
        }
    }
}

// Every kind of board cell over every other, and over and under plain black, in each colour
// mode, on both squares of the checkerboard. Beside a filled or crossed cell every half is one
// colour (an empty cell black) and the coloured half is the glyph, on black where the other half
// is black: a glyph need not reach its cell's edges, and what it leaves must not show a colour.
// A crossed cell is a solid half in its square's red wherever it is: one look. Elsewhere the
// cell is Braille dots on black: one for an empty cell, four for the cursor, which leaves the
// empty cell beside it its dot.
enum class Role { black, dot, cursor, top, bottom };  // top, bottom: that cell's fill or cross
struct HalvesCase {
    std::optional<Kind> top, bottom;  // nothing drawn: plain black
    std::string glyph;
    Role foreground, background;
};

// A filled or crossed cell's colour on its square (column plus block row).
TerminalColour kind_colour(Kind kind, int column, int block, ColourMode mode) {
    const bool second = (column + block) % 2 == 1;
    switch (kind) {
        case Kind::filled:
            return (second ? second_fill : fill_colour).in(mode);
        case Kind::crossed:
            return (second ? second_cross : cross_colour).in(mode);
        case Kind::cursor:
            return cursor_colour.in(mode);
        case Kind::empty:
            break;
    }
    return terminal_colour({0, 0, 0}, mode);
}

TEST_F(TerminalPicture, EveryKindOverEveryKind) {
    const std::optional<Kind> none;
    const Kind E = Kind::empty, F = Kind::filled, X = Kind::crossed, C = Kind::cursor;
    const Role black = Role::black, dot = Role::dot, cursor = Role::cursor, top = Role::top,
               bottom = Role::bottom;
    const HalvesCase cases[] = {
        {none, none, " ", black, black},        {none, E, grid_lower, dot, black},
        {none, F, lower_half, bottom, black},   {none, X, lower_half, bottom, black},
        {none, C, cursor_lower, cursor, black}, {E, none, grid_upper, dot, black},
        {E, E, grid_both, dot, black},          {E, F, lower_half, bottom, black},
        {E, X, lower_half, bottom, black},      {E, C, dot_over_cursor, cursor, black},
        {F, none, upper_half, top, black},      {F, E, upper_half, top, black},
        {F, F, lower_half, bottom, top},        {F, X, lower_half, bottom, top},
        {F, C, lower_half, bottom, top},        {X, none, upper_half, top, black},
        {X, E, upper_half, top, black},         {X, F, lower_half, bottom, top},
        {X, X, lower_half, bottom, top},        {X, C, lower_half, bottom, top},
        {C, none, cursor_upper, cursor, black}, {C, E, cursor_over_dot, cursor, black},
        {C, F, lower_half, bottom, top},        {C, X, lower_half, bottom, top},
        {C, C, cursor_both, cursor, black},
    };
    const int columns[] = {19, 22};  // one of each parity, apart: the cursor is alone in its row
    for (const HalvesCase& c : cases) {
        rupa_test::switch_on_machine();
        setup_graphics_display();
        // The pair between filled cells above and below, and a crossed cell beside it: its
        // neighbours must not change it.
        for (int x : columns) {
            const auto at = static_cast<int16_t>(x);
            if (c.top) draw_cell(at, 12, *c.top);
            if (c.bottom) draw_cell(at, 13, *c.bottom);
            draw_cell(at, 11, Kind::filled);
            draw_cell(at, 14, Kind::filled);
            draw_cell(static_cast<int16_t>(x + 1), 12, Kind::crossed);
            draw_cell(static_cast<int16_t>(x + 1), 13, Kind::crossed);
        }
        const std::string name = std::string(c.top ? kind_name(*c.top) : "nothing") + " over " +
                                 (c.bottom ? kind_name(*c.bottom) : "nothing");
        for (ColourMode mode : all_modes)
            for (int column : columns) {
                const auto colour = [&](Role role) {
                    switch (role) {
                        case Role::dot:
                            return grid_dot_colour(mode);
                        case Role::cursor:
                            return cursor_colour.in(mode);
                        case Role::top:
                            return kind_colour(*c.top, column, 12, mode);
                        case Role::bottom:
                            return kind_colour(*c.bottom, column, 13, mode);
                        case Role::black:
                            break;
                    }
                    return terminal_colour({0, 0, 0}, mode);
                };
                const Look look = cell_look(machine(), 6, column, mode);
                const std::string where = name + ", " + mode_name(mode) + ", column " +
                                          std::to_string(column) + ": " + describe(look);
                Look expected;
                expected.glyph = c.glyph;
                expected.foreground = colour(c.foreground);
                expected.background = colour(c.background);
                // What a person sees: "▀" in one colour on another is "▄" the other way round.
                EXPECT_EQ(seen(look), seen(expected)) << where;
                // In eight colours no bright colour at all: the Linux console shows a bright
                // background as the plain colour, tmux maps a bright one to bold for an
                // eight-colour client.
                if (mode == ColourMode::eight) {
                    EXPECT_LT(look.background, 8u) << where;
                    EXPECT_LT(look.foreground, 8u) << where;
                }
            }
    }
}

// The colour of a board cell's half as a person sees it, from a terminal cell of solid halves.
std::optional<TerminalColour> half_colour(const Look& look, int half) {
    if (look.glyph == " ") return look.background;
    if (look.glyph == upper_half) return half == 0 ? look.foreground : look.background;
    if (look.glyph == lower_half) return half == 0 ? look.background : look.foreground;
    return std::nullopt;
}

// A filled area, a run of crosses, and fills beside crosses: every board cell shows in a colour
// of its own against the cell beside it and the one under it, in every mode.
TEST_F(TerminalPicture, NeighbouringCellsAreToldApart) {
    constexpr int first_x = 20, first_y = 12, size = 6;
    for (int x = 0; x < size; ++x)
        for (int y = 0; y < size; ++y)
            draw_cell(static_cast<int16_t>(first_x + x), static_cast<int16_t>(first_y + y),
                      x == 3 || y == 4 ? Kind::crossed : Kind::filled);
    for (ColourMode mode : all_modes) {
        std::optional<TerminalColour> shown[size][size];
        for (int x = 0; x < size; ++x)
            for (int y = 0; y < size; ++y) {
                const int block = first_y + y;
                const Look look = cell_look(machine(), block / 2, first_x + x, mode);
                shown[x][y] = half_colour(look, block % 2);
                ASSERT_TRUE(shown[x][y]) << mode_name(mode) << " " << describe(look);
            }
        for (int x = 0; x < size; ++x)
            for (int y = 0; y < size; ++y) {
                const std::string where = std::string(mode_name(mode)) + ": cell " +
                                          std::to_string(x) + ", " + std::to_string(y);
                if (x + 1 < size) {
                    EXPECT_NE(shown[x][y], shown[x + 1][y]) << where << " and right";
                }
                if (y + 1 < size) {
                    EXPECT_NE(shown[x][y], shown[x][y + 1]) << where << " and below";
                }
            }
    }
}

// The colours that tell the kinds apart differ in every mode, and from black.
// A pattern's ink on one side of its block keeps that side: the block says so, and where the
// cell is drawn in quarters the ink takes the quarter on that side.
TEST_F(TerminalPicture, APatternsInkKeepsItsSide) {
    using host::terminal::Block;
    using host::terminal::InkSide;
    struct Case {
        const char* name;
        int first_column, last_column;  // of the ink, in the block
        InkSide side;
    };
    const Case cases[] = {{"left", 0, 3, InkSide::left},
                          {"right", 4, 7, InkSide::right},
                          {"spread", 0, 7, InkSide::spread}};
    constexpr int column = 10, block = 4, paper = 2, ink = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rupa_test::switch_on_machine();
        setup_graphics_display();
        const int x0 = column * 8, y0 = block * 8 + host::terminal::block_first_row;
        const auto at = [](int v) { return static_cast<int16_t>(v); };
        fill_box(at(x0), at(y0), at(x0 + 7), at(y0 + 7), paper);
        for (int r = 0; r < 8; ++r)
            for (int k = c.first_column; k <= c.last_column; ++k)
                if ((r + k) % 2 == 0) fill_box(at(x0 + k), at(y0 + r), at(x0 + k), at(y0 + r), ink);
        const Block classified = host::terminal::classify_block(machine().graphics, column, block);
        EXPECT_TRUE(classified.patterned);
        EXPECT_EQ(classified.side, c.side);
    }
    // A pattern over another paper is drawn in quarters (upper left, upper right, lower left,
    // lower right); a cell has two colours, so the pattern's own paper gives way to the other.
    const ColourMode mode = ColourMode::direct;
    const auto colour = [mode](int n) { return terminal_colour(platform::palette_rgb(n), mode); };
    const auto text = [](std::vector<TerminalColour> quarters) {
        std::string shown;
        for (TerminalColour q : quarters) shown += std::to_string(q) + " ";
        return shown;
    };
    const Block plain{4, 4, false, InkSide::spread};
    const Block left{paper, ink, true, InkSide::left}, right{paper, ink, true, InkSide::right};
    EXPECT_EQ(seen(host::terminal::graphics_look(left, plain, mode)),
              text({colour(ink), colour(4), colour(4), colour(4)}));
    EXPECT_EQ(seen(host::terminal::graphics_look(right, plain, mode)),
              text({colour(4), colour(ink), colour(4), colour(4)}));
    EXPECT_EQ(seen(host::terminal::graphics_look(plain, left, mode)),
              text({colour(4), colour(4), colour(ink), colour(4)}));
    EXPECT_EQ(seen(host::terminal::graphics_look(plain, right, mode)),
              text({colour(4), colour(4), colour(4), colour(ink)}));
}

// A cell drawn in quarters shows the same whichever colour is the background, so the choice is
// tested apart: black where black is one of the two (a glyph need not reach the cell's edges,
// and what it leaves must look like the black around it), else the colour of most quarters,
// the lower right's when it is two and two.
TEST(TerminalQuarters, TheBackgroundIsBlackElseTheCommonerColour) {
    using host::terminal::Block;
    using host::terminal::InkSide;
    constexpr int paper = 2, ink = 5, other = 4, black = 0;
    const Block plain{other, other, false, InkSide::spread};
    const auto pattern = [](int on, int in, InkSide side) {
        return Block{static_cast<uint8_t>(on), static_cast<uint8_t>(in), true, side};
    };
    struct Case {
        const char* name;
        Block top, bottom;
        int quarters[4];  // upper left, upper right, lower left, lower right
        int background;
    };
    const Case cases[] = {
        {"three to one, the one upper left",
         pattern(paper, ink, InkSide::left),
         plain,
         {ink, other, other, other},
         other},
        {"three to one, the one lower right",
         plain,
         pattern(paper, ink, InkSide::right),
         {other, other, other, ink},
         other},
        // Both patterned: the lower block takes the upper one's colours.
        {"two and two, lower right ink",
         pattern(paper, ink, InkSide::right),
         pattern(other, ink, InkSide::right),
         {paper, ink, paper, ink},
         ink},
        {"two and two, lower right paper",
         pattern(paper, ink, InkSide::left),
         pattern(other, ink, InkSide::left),
         {ink, paper, ink, paper},
         paper},
        {"black in one quarter",
         plain,
         pattern(paper, black, InkSide::right),
         {other, other, other, black},
         black},
        {"black two and two, not lower right",
         pattern(black, ink, InkSide::right),
         pattern(other, ink, InkSide::right),
         {black, ink, black, ink},
         black},
    };
    for (ColourMode mode : all_modes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode_name(mode)) + ", " + c.name);
            const auto colour = [mode](int n) {
                return terminal_colour(platform::palette_rgb(n), mode);
            };
            const Look look = host::terminal::graphics_look(c.top, c.bottom, mode);
            std::string quarters;
            for (int q : c.quarters) quarters += std::to_string(colour(q)) + " ";
            EXPECT_EQ(seen(look), quarters) << describe(look);
            EXPECT_EQ(look.background, colour(c.background)) << describe(look);
        }
}

TEST(TerminalColours, BoardRolesDiffer) {
    for (ColourMode mode : all_modes) {
        const TerminalColour colours[] = {terminal_colour({0, 0, 0}, mode),
                                          fill_colour.in(mode),
                                          second_fill.in(mode),
                                          cross_colour.in(mode),
                                          second_cross.in(mode),
                                          cursor_colour.in(mode)};
        for (std::size_t i = 0; i < std::size(colours); ++i)
            for (std::size_t j = i + 1; j < std::size(colours); ++j)
                EXPECT_NE(colours[i], colours[j]) << mode_name(mode) << ": " << i << " " << j;
        EXPECT_NE(grid_dot_colour(mode), colours[0]) << mode_name(mode);
        EXPECT_EQ(fill_colour.in(mode), terminal_colour(platform::palette_rgb(7), mode))
            << "a filled cell is colour 7 on its first squares";
    }
}

// Text over an empty board is drawn on black, as over any black graphics.
TEST_F(TerminalPicture, TextOverTheGridIsPlainText) {
    sys().puzzle.width = 5;
    sys().puzzle.height = 5;
    for (int16_t x = 1; x <= sys().puzzle.width; ++x)
        for (int16_t y = 1; y <= sys().puzzle.height; ++y) sys().puzzle.cells[x][y] = cell_empty;
    board_redraw();
    write_text(6, 17, 0xE1, "A ");
    const Look text = cell_look(machine(), 6, 17, ColourMode::direct);
    EXPECT_EQ(text.glyph, "A");
    EXPECT_EQ(text.foreground, 0xFFFFFFu);
    EXPECT_EQ(text.background, 0u);
    EXPECT_EQ(cell_look(machine(), 6, 18, ColourMode::direct).glyph, grid_both)
        << "a space lets the grid through";
}

// The clock's face, marks and hands, at every position of each hand, show no grid dots.
TEST_F(TerminalPicture, TheClockShowsNoGridDots) {
    constexpr int steps = 12 * 60, seconds_a_step = 61;
    clock_setup();  // 12:00:00
    for (int step = 0; step < steps; ++step) {
        for (int row = 6; row <= 11; ++row)
            for (int column = 1; column <= 12; ++column)
                for (ColourMode mode : all_modes) {
                    const Look look = cell_look(machine(), row, column, mode);
                    const std::string& glyph = look.glyph;
                    const bool grid = glyph == grid_both || glyph == grid_upper ||
                                      glyph == grid_lower || glyph == cursor_upper ||
                                      glyph == cursor_lower;
                    ASSERT_FALSE(grid && look.background == terminal_colour({0, 0, 0}, mode))
                        << mode_name(mode) << ", step " << step << ": row " << row << " column "
                        << column << " shows " << describe(look);
                }
        machine().clock.advance(seconds_a_step);
        idle_tick();
    }
}

TEST_F(TerminalPicture, ClockHandsShowWhereTheyPoint) {
    auto picture = [](ColourMode mode) {
        std::string all;
        for (int row = 7; row <= 10; ++row)
            for (int column = 2; column <= 11; ++column)
                all += describe(cell_look(platform::machine(), row, column, mode)) + "|";
        return all;
    };
    for (ColourMode mode : all_modes) {
        rupa_test::switch_on_machine();
        setup_graphics_display();
        clock_setup();  // 12:00:00
        std::vector<std::string> pictures;
        for (int quarter = 0; quarter < 4; ++quarter) {
            pictures.push_back(picture(mode));
            machine().clock.advance(15);
            idle_tick();
        }
        for (std::size_t i = 0; i < pictures.size(); ++i)
            for (std::size_t j = i + 1; j < pictures.size(); ++j)
                EXPECT_NE(pictures[i], pictures[j])
                    << mode_name(mode) << ": second " << 15 * i << " and " << 15 * j;
    }
}

// The hands as Braille dots, 4 x 4 pixels a dot, dark on the yellow face. At 12:00:00 all three
// point up from the centre (56, 150) along x = 55 and 56, the edge between columns 6 and 7: the
// long hands from row 133, x = 55 from row 134 to 149, x = 56 to 150; the hand runs unbroken.
TEST_F(TerminalPicture, ClockHandsAreDots) {
    clock_setup();                                                            // 12:00:00
    const std::string up_right = "\u28B0", up_left = "\u2847";                // ⢰ ⡇
    const std::string lower_right_top = "\u2808", lower_left_top = "\u2803";  // ⠈ ⠃
    for (ColourMode mode : all_modes) {
        const TerminalColour yellow = terminal_colour(platform::palette_rgb(14), mode);
        const TerminalColour black = terminal_colour({0, 0, 0}, mode);
        std::string shown;
        for (int row = 8; row <= 9; ++row)
            for (int column = 6; column <= 7; ++column) {
                const Look look = cell_look(machine(), row, column, mode);
                shown += look.glyph;
                EXPECT_EQ(look.background, yellow) << mode_name(mode) << " " << describe(look);
                EXPECT_EQ(look.foreground, black) << mode_name(mode) << " " << describe(look);
            }
        EXPECT_EQ(shown, up_right + up_left + lower_right_top + lower_left_top) << mode_name(mode);
    }
}

// The face's top edge lies in the lower four pixel rows of terminal row 7, with the twelve
// o'clock mark drawn on it; like the rest of that edge it shows as the row's black, with no
// dots of the face's yellow where the picture has only the edge.
TEST_F(TerminalPicture, TheClockFacesTopEdgeShowsNoDots) {
    clock_setup();  // 12:00:00
    for (ColourMode mode : all_modes)
        for (int column = 0; column <= 13; ++column) {
            const Look look = cell_look(machine(), 7, column, mode);
            EXPECT_FALSE(is_braille(look.glyph))
                << mode_name(mode) << ", column " << column << ": " << describe(look);
        }
}

// After the screen wipe the play area is one blue box: its last column and row, which it fills
// all but a pixel of, are solid, and the cells past them plain black (no comb of quarters).
TEST_F(TerminalPicture, TheWipedPlayAreaHasCleanEdges) {
    screen_wipe();
    for (ColourMode mode : all_modes) {
        const TerminalColour blue = terminal_colour(platform::palette_rgb(1), mode);
        const TerminalColour black = terminal_colour({0, 0, 0}, mode);
        for (int row = 3; row <= 22; ++row)
            for (int column = 13; column <= 45; ++column) {
                const Look look = cell_look(machine(), row, column, mode);
                const bool inside = row >= 5 && row <= 20 && column >= 15 && column <= 43;
                const bool top_edge = row == 4 && column >= 15 && column <= 43;
                const std::string where = std::string(mode_name(mode)) + ": row " +
                                          std::to_string(row) + " column " +
                                          std::to_string(column) + " " + describe(look);
                if (top_edge) {
                    // The box begins a pixel under the upper half of row 5's top: ▄ blue.
                    EXPECT_TRUE(look.glyph == " " || look.glyph == lower_half) << where;
                    continue;
                }
                EXPECT_EQ(look.glyph, " ") << where;
                EXPECT_EQ(look.background, inside ? blue : black) << where;
            }
    }
}

// The clock's background box has edges that do not fall on cell borders; they show as plain
// colours, not as patterns, so only the hands and marks are patterned.
TEST_F(TerminalPicture, EdgesOfFilledAreasAreNoPattern) {
    fill_box(21, 126, 91, 174, 14);
    for (int row = 7; row <= 10; ++row)
        for (int column = 2; column <= 11; ++column)
            for (int half = 0; half < 2; ++half)
                EXPECT_FALSE(
                    host::terminal::classify_block(machine().graphics, column, row * 2 + half)
                        .patterned)
                    << "row " << row << " column " << column << " half " << half;
}

TEST_F(TerminalPicture, DisplayOffShowsBlack) {
    fill_box(0, 0, 639, 399, 7);
    machine().graphics.set_display_on(false);
    const Look look = cell_look(machine(), 10, 10, ColourMode::direct);
    EXPECT_EQ(look.glyph, " ");
    EXPECT_EQ(look.background, 0u);
}

struct AttributeCase {
    const char* name;
    uint8_t attribute;
    std::string text;
    int colour_under;
    std::string glyph;
    TerminalColour foreground, background;  // direct colour
};

TEST_F(TerminalPicture, TextAttributes) {
    const TerminalColour grey = terminal_colour(platform::palette_rgb(7), ColourMode::direct);
    const AttributeCase cases[] = {
        {"white text over black", 0xE1, "A", 0, "A", 0xFFFFFF, 0x000000},
        {"black text is drawn black", 0x01, "A", 7, "A", 0x000000, grey},
        {"red text", 0x41, "A", 0, "A", 0xFF0000, 0x000000},
        {"reversed", 0xE5, "A", 0, "A", 0x000000, 0xFFFFFF},
        {"hidden text lets graphics through", 0xE0, "A", 7, " ", grey, grey},
        {"space lets graphics through", 0xE1, " ", 7, " ", grey, grey},
        {"reversed space is a bar", 0x45, " ", 0, " ", 0x000000, 0xFF0000},
        {"control byte is blank", 0xE1, "\x07", 7, " ", grey, grey},
        {"half-width katakana", 0xC1, "\xB2", 0, "\uFF72", 0xFFFF00, 0x000000},
    };
    for (const AttributeCase& c : cases) {
        rupa_test::switch_on_machine();
        setup_graphics_display();
        fill_box(0, 0, 639, 399, static_cast<int16_t>(c.colour_under));
        write_text(4, 30, c.attribute, c.text);
        const Look look = cell_look(machine(), 4, 30, ColourMode::direct);
        EXPECT_EQ(look.glyph, c.glyph) << c.name;
        if (look.glyph != " ") {
            EXPECT_EQ(look.foreground, c.foreground) << c.name;
        }
        EXPECT_EQ(look.background, c.background) << c.name;
        EXPECT_EQ(look.columns, 1) << c.name;
    }
}

TEST_F(TerminalPicture, FullWidthCharactersTakeTwoColumns) {
    constexpr auto title = sjis(u8"ψルパタイル");
    write_text(1, 20, 0xE1, title.c_str());
    const std::string expected[] = {"ψ", "ル", "パ", "タ", "イ", "ル"};
    for (int i = 0; i < 6; ++i) {
        const Look first = cell_look(machine(), 1, 20 + 2 * i, ColourMode::direct);
        const Look second = cell_look(machine(), 1, 21 + 2 * i, ColourMode::direct);
        EXPECT_EQ(first.glyph, expected[i]) << "character " << i;
        EXPECT_EQ(first.columns, 2) << "character " << i;
        EXPECT_EQ(second.columns, 0) << "character " << i;
        EXPECT_EQ(second.glyph, "") << "character " << i;
    }
    // A character no table knows shows the two-column stand-in.
    write_text(2, 20, 0xE1, "\x85\x40");
    const Look unknown = cell_look(machine(), 2, 20, ColourMode::direct);
    EXPECT_EQ(unknown.glyph, host::double_stand_in);
    EXPECT_EQ(unknown.columns, 2);
}

// Doubled, a text cell is two columns by two lines: its character in the upper left (a letter
// in its full-width form, a full-width character across the upper left two of its eight), the
// rest in its background; a reversed blank is all bar.
TEST_F(TerminalPicture, DoubledTextStandsInTheUpperLeftOfItsCells) {
    using host::terminal::doubled_cell_look;
    write_text(4, 30, 0xE1, "A");
    write_text(4, 33, 0xE5, " ");
    constexpr auto katakana = sjis(u8"ル");
    write_text(1, 20, 0xE1, katakana.c_str());
    const TerminalColour white = 0xFFFFFF, black = 0x000000;
    struct Case {
        const char* what;
        int line, column;
        Look look;
    } cases[] = {
        {"a letter in its full-width form", 8, 60, {"\uFF21", white, black, 2}},
        {"the letter's second column", 8, 61, {"", white, black, 0}},
        {"under the letter", 9, 60, {" ", white, black, 1}},
        {"under the letter's second column", 9, 61, {" ", white, black, 1}},
        {"a reversed blank", 8, 66, {" ", black, white, 1}},
        {"under the reversed blank", 9, 67, {" ", black, white, 1}},
        {"a full-width character", 2, 40, {"\u30EB", white, black, 2}},
        {"its second column", 2, 41, {"", white, black, 0}},
        {"its second text cell", 2, 42, {" ", white, black, 1}},
        {"its second text cell's second column", 2, 43, {" ", white, black, 1}},
        {"under it", 3, 43, {" ", white, black, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(doubled_cell_look(machine(), c.line, c.column, ColourMode::direct)),
                  describe(c.look))
            << c.what;
    // Where no text stands, the graphics: here all black.
    EXPECT_EQ(describe(doubled_cell_look(machine(), 8, 62, ColourMode::direct)),
              describe(Look{" ", black, black, 1}));
}

// Doubled, a line is one 8-pixel block and a column half of one, so the hands' Braille dots are
// 2 x 2 pixels each: at 12:00:00 the hands run up x = 55 and 56 from row 133, the right dot
// column of text column 6's right half and the left one of column 7's left half, unbroken down
// block 17 (rows 138 to 145). The face's top edge (block 15's lower rows) is no pattern.
TEST_F(TerminalPicture, DoubledClockHandsAreFinerDots) {
    using host::terminal::doubled_cell_look;
    clock_setup();  // 12:00:00
    for (ColourMode mode : all_modes) {
        const TerminalColour yellow = terminal_colour(platform::palette_rgb(14), mode);
        const TerminalColour black = terminal_colour({0, 0, 0}, mode);
        const Look right = doubled_cell_look(machine(), 17, 13, mode);
        const Look left = doubled_cell_look(machine(), 17, 14, mode);
        EXPECT_EQ(right.glyph, "\u28B8") << mode_name(mode) << " " << describe(right);  // ⢸
        EXPECT_EQ(left.glyph, "\u2847") << mode_name(mode) << " " << describe(left);    // ⡇
        for (const Look& look : {left, right}) {
            EXPECT_EQ(look.background, yellow) << mode_name(mode) << " " << describe(look);
            EXPECT_EQ(look.foreground, black) << mode_name(mode) << " " << describe(look);
        }
        for (int column = 6; column <= 21; ++column) {
            const Look edge = doubled_cell_look(machine(), 15, column, mode);
            EXPECT_FALSE(is_braille(edge.glyph)) << mode_name(mode) << " " << describe(edge);
        }
    }
}

// ψ is one column wide by glibc's wcwidth: its second column is blanked first, then the
// character is written at its own first column, and the next one is placed by its own move.
TEST_F(TerminalPicture, FrameBlanksTheSecondColumnOfAFullWidthCharacter) {
    Frame frame(ColourMode::eight);
    frame.update(machine(), true);
    machine().text.clear_dirty();
    machine().graphics.clear_dirty();
    constexpr auto title = sjis(u8"ψル");
    write_text(1, 20, 0xE1, title.c_str());
    const std::string out = frame.update(machine(), false);
    EXPECT_NE(out.find("\x1B[2;22H \x1B[2;21H\u03C8"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1B[2;24H \x1B[2;23H\u30EB"), std::string::npos) << out;
}

// The frame's own sequences, CSI digits-and-semicolons then H, m or J, and what lies between.
struct FrameParts {
    std::string text;  // everything but the sequences
    int moves = 0;     // cursor positions (CSI ... H)
};
FrameParts split_frame(const std::string& out) {
    FrameParts parts;
    std::size_t i = 0;
    while (i < out.size()) {
        if (out.compare(i, 2, "\x1B[") == 0) {
            std::size_t j = i + 2;
            while (j < out.size() &&
                   (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';'))
                ++j;
            if (j < out.size() && (out[j] == 'H' || out[j] == 'm' || out[j] == 'J')) {
                if (out[j] == 'H') ++parts.moves;
                i = j + 1;
                continue;
            }
        }
        parts.text += out[i++];
    }
    return parts;
}
std::string without_own_sequences(const std::string& out) {
    return split_frame(out).text;
}

TEST_F(TerminalPicture, EscapeBytesInATitleReachNoTerminal) {
    write_text(3, 14, 0xE1,
               "\x1B[2J\x1B]0;owned\x07\x9B"
               "31m\x1B"
               "c");
    Frame frame(ColourMode::direct);
    const std::string out = frame.update(machine(), true);
    const std::string clear = "\x1B[2J";
    EXPECT_EQ(out.find(clear), out.rfind(clear)) << "one clear, the frame's own";
    for (unsigned char c : without_own_sequences(out)) {
        EXPECT_GE(c, 0x20) << "control byte " << int{c};
        EXPECT_NE(c, 0x7F);
    }
    EXPECT_EQ(cell_look(machine(), 3, 14, ColourMode::direct).glyph, " ");
    EXPECT_EQ(cell_look(machine(), 3, 15, ColourMode::direct).glyph, "[");
}

TEST_F(TerminalPicture, FrameWritesOnlyWhatChanged) {
    Frame frame(ColourMode::indexed_256);
    const std::string first = frame.update(machine(), false);
    EXPECT_EQ(first.rfind(host::terminal::clear_screen, 0), 0u) << "the first frame is whole";
    machine().text.clear_dirty();
    machine().graphics.clear_dirty();
    EXPECT_EQ(frame.update(machine(), false), "") << "nothing changed";

    write_text(12, 3, 0xE1, "Z");
    const std::string one_cell = frame.update(machine(), false);
    machine().text.clear_dirty();
    EXPECT_EQ(without_own_sequences(one_cell), "Z");
    EXPECT_NE(one_cell.find("\x1B[13;4H"), std::string::npos) << one_cell;

    write_text(12, 3, 0xE1, "Z");
    EXPECT_EQ(frame.update(machine(), false), "") << "written again unchanged";
    machine().text.clear_dirty();

    draw_cell(20, 12, Kind::filled);
    const std::string graphics = frame.update(machine(), false);
    machine().graphics.clear_dirty();
    EXPECT_EQ(split_frame(graphics).moves, 1) << "one cell changed";
    EXPECT_NE(graphics.find("\x1B[7;21H"), std::string::npos) << graphics;

    const std::string full = frame.update(machine(), true);
    EXPECT_EQ(full.rfind(host::terminal::clear_screen, 0), 0u);
    EXPECT_NE(full.find('Z'), std::string::npos) << "a full frame draws everything again";
}

// In eight colours the board keeps to the plain colours, which every terminal shows and no
// multiplexer maps to black (tmux draws a bright one for an eight-colour client as bold, which
// some terminals show in the plain colour: bright black as black). Fills, crosses on both
// squares and the cursor are all there.
TEST_F(TerminalPicture, EightColourFramesWriteOnlyThePlainColours) {
    draw_cell(17, 12, Kind::filled);
    draw_cell(17, 13, Kind::filled);
    draw_cell(18, 12, Kind::crossed);
    draw_cell(18, 13, Kind::crossed);
    draw_cell(19, 12, Kind::cursor);
    Frame frame(ColourMode::eight);
    const std::string out = frame.update(machine(), true);
    // The two squares of a filled cell's column: white over yellow.
    EXPECT_NE(out.find("\x1B[37;43m" + lower_half), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1B[38"), std::string::npos) << out;
    const std::regex bright("\x1B\\[([0-9]+;)*(9[0-7]|10[0-7])[;m]");
    EXPECT_FALSE(std::regex_search(out, bright)) << "a bright colour in " << out;
}

// The legend of the help screen's PC-98 key names goes right of the picture centred, or under
// it, where the room around the picture holds it; else beside or under it with the two centred
// together; else nowhere. Full frames write it, and a partial frame leaves it be.
TEST_F(TerminalPicture, TheKeyLegendGoesBesideThePictureWhereThereIsRoom) {
    struct Case {
        int columns, rows;
        const char* roll_up_line;  // where "ROLL UP" starts; nullptr: no legend
    };
    // clang-format off
    const Case cases[] = {
        {80, 25, nullptr},
        {104, 25, nullptr},
        {105, 25, "\x1B[4;83H"},
        {110, 25, "\x1B[4;85H"},   // the picture and the legend centred together
        {200, 25, "\x1B[4;143H"},  // right of the picture centred
        {120, 40, "\x1B[37;21H"},  // under the picture centred
        {100, 32, "\x1B[30;11H"},  // under the picture, the two centred together
        {100, 31, nullptr},        // no room under it either
        {160, 50, nullptr},        // doubled, no room
        {185, 50, "\x1B[4;163H"},  // doubled, and room beside it
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        Frame frame(ColourMode::direct);
        const std::string full = frame.update(machine(), true, c.rows, c.columns);
        if (c.roll_up_line == nullptr) {
            EXPECT_EQ(full.find("ROLL UP"), std::string::npos);
        } else {
            EXPECT_NE(full.find(std::string(c.roll_up_line) + "ROLL UP    Page Down"),
                      std::string::npos);
        }
        write_text(12, 3, 0xE1, "Z");
        EXPECT_EQ(frame.update(machine(), false, c.rows, c.columns).find("ROLL"),
                  std::string::npos);
        machine().text.clear_dirty();
    }
}

TEST(TerminalNote, AsksForALargerTerminal) {
    const std::string note = host::terminal::small_terminal_note(20, 70);
    EXPECT_NE(note.find("80 x 21"), std::string::npos);
    EXPECT_NE(note.find("70 x 20"), std::string::npos);
    const std::string narrow = host::terminal::small_terminal_note(1, 10);
    EXPECT_EQ(without_own_sequences(narrow), "rupa needs");
}

TEST(TerminalColours, DistinctInEveryMode) {
    const int palette_used[] = {0, 1, 7, 12, 13, 14};
    for (ColourMode mode : all_modes) {
        std::set<TerminalColour> text, graphics;
        for (const platform::Rgb& rgb : platform::text_colours)
            text.insert(terminal_colour(rgb, mode));
        EXPECT_EQ(text.size(), 8u) << mode_name(mode);
        for (int colour : palette_used)
            graphics.insert(terminal_colour(platform::palette_rgb(colour), mode));
        EXPECT_EQ(graphics.size(), std::size(palette_used)) << mode_name(mode);
    }
    EXPECT_EQ(terminal_colour({255, 0, 0}, ColourMode::eight), 1u);
    EXPECT_EQ(terminal_colour({0, 0, 255}, ColourMode::eight), 4u);
    EXPECT_EQ(terminal_colour({255, 0, 0}, ColourMode::indexed_256), 196u);
    EXPECT_EQ(terminal_colour({0, 0, 0}, ColourMode::indexed_256), 16u);
    EXPECT_EQ(terminal_colour({119, 119, 119}, ColourMode::indexed_256), 243u);
    EXPECT_EQ(terminal_colour({18, 52, 86}, ColourMode::direct), 0x123456u);
}

struct ModeCase {
    const char* name;
    const char* setting;
    const char* colorterm;
    int colours;
    ColourMode expected;
    std::optional<ColourMode> multiplexer_clients = std::nullopt;
};

TEST(TerminalColours, ModeFromTheEnvironment) {
    const ModeCase cases[] = {
        {"eight colour terminfo", nullptr, nullptr, 8, ColourMode::eight},
        {"no colours at all", nullptr, nullptr, -1, ColourMode::eight},
        {"256 colour terminfo", nullptr, nullptr, 256, ColourMode::indexed_256},
        {"COLORTERM truecolor", nullptr, "truecolor", 8, ColourMode::direct},
        {"COLORTERM 24bit", nullptr, "24bit", 256, ColourMode::direct},
        {"other COLORTERM", nullptr, "yes", 256, ColourMode::indexed_256},
        {"setting 8 wins", "8", "truecolor", 256, ColourMode::eight},
        {"setting 256", "256", nullptr, 8, ColourMode::indexed_256},
        {"setting 24bit", "24bit", nullptr, 8, ColourMode::direct},
        {"unknown setting is ignored", "lots", nullptr, 256, ColourMode::indexed_256},
        // Inside tmux, what its clients show, over the pane's own TERM and COLORTERM.
        {"tmux's clients have eight", nullptr, nullptr, 256, ColourMode::eight, ColourMode::eight},
        {"tmux's clients have eight, whatever COLORTERM says", nullptr, "truecolor", 256,
         ColourMode::eight, ColourMode::eight},
        {"tmux's clients have RGB", nullptr, nullptr, 256, ColourMode::direct, ColourMode::direct},
        {"the setting wins over tmux", "256", nullptr, 256, ColourMode::indexed_256,
         ColourMode::eight},
    };
    for (const ModeCase& c : cases)
        EXPECT_EQ(host::terminal::choose_colour_mode(c.setting, c.colorterm, c.colours,
                                                     c.multiplexer_clients),
                  c.expected)
            << c.name;
}

struct PrintableCase {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(TerminalText, OnlyPrintableCharactersPass) {
    const std::string stand_in = host::single_stand_in;
    const PrintableCase cases[] = {
        {"ASCII", "Sample 1", "Sample 1"},
        {"Japanese", "ルパ", "ルパ"},
        {"escape", "\x1B", stand_in},
        {"bell", "\x07", stand_in},
        {"C1 CSI as UTF-8", "\xC2\x9B", stand_in},
        {"right-to-left override", "\u202E", stand_in},
        {"stray continuation byte", "\x80", stand_in},
        {"overlong slash", "\xC0\xAF", stand_in + stand_in},
        {"cut-off character", "\xE3\x83", stand_in + stand_in},
        {"surrogate", "\xED\xA0\x80", stand_in + stand_in + stand_in},
    };
    for (const PrintableCase& c : cases)
        EXPECT_EQ(host::terminal::printable_utf8(c.text), c.expected) << c.name;
}

}  // namespace
