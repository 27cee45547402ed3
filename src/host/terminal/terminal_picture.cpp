#include "host/terminal/terminal_picture.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "host/sjis_text.h"

namespace host::terminal {

namespace {

using platform::CellKind;
using platform::TextCell;

constexpr int palette_size = 16;
constexpr int no_pixel = -1;
// An empty board cell's interior.
constexpr int blank_colour = 0;
// Fewer pixels of a second colour than this are a stray end of a line, not a pattern.
constexpr int pattern_min_pixels = 3;
// Ink at least this thick both ways is part of a filled area, not a drawn line.
constexpr int area_edge_min_thickness = 3;
// A component at least this bright counts as on in the eight colour mode.
constexpr int eight_colour_threshold = 0x40;
constexpr uint8_t space_byte = 0x20;
constexpr uint8_t ideographic_space_lead = 0x81, ideographic_space_trail = 0x40;

// The quadrant characters a terminal cell is drawn with.
constexpr const char* blank = " ";
// By the quarters they cover in the foreground colour: bit 0 upper left, bit 1 upper right,
// bit 2 lower left, bit 3 lower right. The background covers at least half the cell, so the
// full block is never needed.
constexpr const char* quarter_glyphs[16] = {
    blank,     // nothing
    "\u2598",  // ▘
    "\u259D",  // ▝
    "\u2580",  // ▀
    "\u2596",  // ▖
    "\u258C",  // ▌
    "\u259E",  // ▞
    "\u259B",  // ▛
    "\u2597",  // ▗
    "\u259A",  // ▚
    "\u2590",  // ▐
    "\u259C",  // ▜
    "\u2584",  // ▄
    "\u2599",  // ▙
    "\u259F",  // ▟
    "\u2588",  // █
};
// Braille patterns, 2 x 4 dots a cell: U+2800 plus a bit for each dot. A block is the upper or
// lower 2 x 2 of them; its bits by dot, as upper left, upper right, lower left, lower right.
constexpr char32_t braille_base = 0x2800;
constexpr uint8_t braille_bits[blocks_per_cell][4] = {{0x01, 0x08, 0x02, 0x10},
                                                      {0x04, 0x20, 0x40, 0x80}};
constexpr int dot_width = block_width / 2, dot_height = block_height / 2;
// At scale 2 a terminal cell is half a block, 4 x 8 pixels: Braille's 2 x 4 dots, 2 x 2 pixels
// each. An empty board cell's dot is in the middle of its cell: the right column of the left
// half, third row.
constexpr int half_block_width = block_width / 2, dot_pixels = 2, dot_rows = 4;
constexpr uint8_t doubled_empty_dot = 0x20;
constexpr char32_t full_width_offset = 0xFF01 - '!';
// An empty board cell's dot: the upper left one of its block, so that the dots of a board lie
// evenly spaced both ways. The cursor beside an empty cell shows all four of its block's dots.
constexpr uint8_t empty_cell_dots = 0x1, cursor_dots = 0xF;
// The board as the program draws it: filled cells in colour 7, the cursor in colour 1.
constexpr int fill_colour = 7, cursor_colour = 1;
// The board's own colours in the terminal, by mode: eight colours (8..15 bright), 256, direct.
// The grid's dots are lighter than its lines so that a large board can be counted. Filled cells
// take two greys on a checkerboard (colour 7 and a darker one) so that neighbours are told
// apart. Crosses are red, unlike the fill in every mode, in two reds on the same squares. The
// cursor keeps colour 1's hue, light enough for a contrast of at least 3:1 against black, both
// greys and the red (256 colours: 189 against 16, 243, 239 and 160).
struct BoardColour {
    TerminalColour eight, indexed_256, direct;
};
// In eight colours only the plain eight are sure to show: a terminal that has no bright ones,
// or tmux for a client it takes for such a terminal, turns them into bold plain ones, which
// some terminals draw in the plain colour (bright black as black). So there the squares are
// white and yellow, the crosses red and magenta, and the cursor cyan, the lightest of blue's
// side.
constexpr BoardColour grid_dot{7, 67, 0x7080C0};
constexpr BoardColour second_fill{3, 239, 0x4E4E4E};
constexpr BoardColour cross{1, 160, 0xE02020};
constexpr BoardColour second_cross{5, 88, 0x900000};
constexpr BoardColour board_cursor{6, 189, 0xD7D7FF};
// Dots in a colour this close in lightness to their paper give way to black or white.
constexpr int min_dot_contrast = 96;
constexpr int half_lightness = 128;
// Ink on one side of a block when it has more than this many times the pixels of the other.
constexpr int side_ratio = 2;

// The xterm 256-colour cube's levels and its grey ramp.
constexpr int cube_levels[] = {0, 95, 135, 175, 215, 255};
constexpr int cube_first_index = 16;
constexpr int grey_first_index = 232;
constexpr int grey_steps = 24;
constexpr int grey_first_level = 8, grey_step = 10;

struct Counts {
    std::array<int, palette_size> of{};
};

// The pixels of a block that count, no_pixel for the others: an edge row or column that is
// one line of one colour is left out, and so is what lies off the screen.
struct BlockPixels {
    std::array<std::array<int, block_width>, block_height> colour{};
    int outline = no_pixel;  // the lines' colour when both the top and the left one were found
};

// The bytes of the four planes that hold a block's row y: a block is one byte wide.
struct RowBytes {
    std::array<uint8_t, platform::plane_count> plane{};
    int colour(int c) const {
        const int bit = block_width - 1 - c;
        int value = 0;
        for (int p = 0; p < platform::plane_count; ++p) value |= (plane[p] >> bit & 1) << p;
        return value;
    }
};

RowBytes row_bytes(const platform::GraphicsMemory& graphics, int column, int y) {
    RowBytes bytes;
    if (!graphics.display_on()) return bytes;
    const int offset = y * platform::plane_bytes_per_row + column;
    for (int p = 0; p < platform::plane_count; ++p) bytes.plane[p] = graphics.plane(p)[offset];
    return bytes;
}

// The rows of a block that are on the screen (the last block row is cut at its edge).
int block_rows(int block) {
    return std::clamp(platform::graphics_height - (block * block_height + block_first_row), 0,
                      block_height);
}

// The colour of a block that is all one colour, read a plane byte at a time; nothing for any
// other block (most of a screen is one colour: this spares them the pixel by pixel look).
std::optional<int> uniform_colour(const platform::GraphicsMemory& graphics, int column, int block) {
    const int y0 = block * block_height + block_first_row, rows = block_rows(block);
    if (rows == 0) return std::nullopt;
    const RowBytes first = row_bytes(graphics, column, y0);
    for (uint8_t byte : first.plane)
        if (byte != 0 && byte != 0xFF) return std::nullopt;
    for (int r = 1; r < rows; ++r)
        if (row_bytes(graphics, column, y0 + r).plane != first.plane) return std::nullopt;
    return first.colour(0);
}

BlockPixels block_pixels(const platform::GraphicsMemory& graphics, int column, int block) {
    BlockPixels pixels;
    auto& p = pixels.colour;
    const int y0 = block * block_height + block_first_row, rows = block_rows(block);
    for (int r = 0; r < block_height; ++r) {
        if (r >= rows) {
            p[r].fill(no_pixel);
            continue;
        }
        const RowBytes bytes = row_bytes(graphics, column, y0 + r);
        for (int c = 0; c < block_width; ++c) p[r][c] = bytes.colour(c);
    }
    bool top_line = p[0][0] != no_pixel, left_line = p[0][0] != no_pixel;
    for (int i = 1; i < block_width; ++i) top_line = top_line && p[0][i] == p[0][0];
    for (int i = 1; i < block_height; ++i)
        left_line = left_line && (p[i][0] == p[0][0] || p[i][0] == no_pixel);
    // A line of a colour the block holds elsewhere is part of a drawing (a hand along the
    // block's edge), not the border of a cell.
    bool colour_inside = false;
    for (int r = 1; r < block_height; ++r)
        for (int c = 1; c < block_width; ++c) colour_inside = colour_inside || p[r][c] == p[0][0];
    // A line alone is a board's edge only with black beside it; in a picture it is a stroke.
    bool blank_inside = true;
    for (int r = 1; r < block_height; ++r)
        for (int c = 1; c < block_width; ++c)
            blank_inside = blank_inside && (p[r][c] == blank_colour || p[r][c] == no_pixel);
    const bool outline = top_line && left_line && !colour_inside;
    top_line = top_line && !colour_inside && (outline || blank_inside);
    left_line = left_line && !colour_inside && (outline || blank_inside);
    if (outline) pixels.outline = p[0][0];
    if (top_line)
        for (int c = 0; c < block_width; ++c) p[0][c] = no_pixel;
    if (left_line)
        for (int r = 0; r < block_height; ++r) p[r][0] = no_pixel;
    return pixels;
}

void count_pixels(const BlockPixels& pixels, Counts& counts) {
    for (const auto& row : pixels.colour)
        for (int colour : row)
            if (colour != no_pixel) ++counts.of[colour];
}

int most_common(const Counts& counts, int except = -1) {
    int best = except == 0 ? 1 : 0;
    for (int colour = 0; colour < palette_size; ++colour)
        if (colour != except && counts.of[colour] > counts.of[best]) best = colour;
    return best;
}

// Whether the ink is black in whole rows and columns along the block's edges only: an area
// that ends a pixel or two inside the block, on the screen's black.
bool only_edge_stripes(const BlockPixels& pixels, int ink) {
    if (ink != blank_colour) return false;
    const auto ink_or_none = [&](int r, int c) {
        return pixels.colour[r][c] == no_pixel || pixels.colour[r][c] == ink;
    };
    int top = 0, left = 0, bottom = block_height - 1, right = block_width - 1;
    for (bool stripped = true; stripped && top <= bottom && left <= right;) {
        bool rows[2] = {true, true}, columns[2] = {true, true};
        for (int c = left; c <= right; ++c) {
            rows[0] = rows[0] && ink_or_none(top, c);
            rows[1] = rows[1] && ink_or_none(bottom, c);
        }
        for (int r = top; r <= bottom; ++r) {
            columns[0] = columns[0] && ink_or_none(r, left);
            columns[1] = columns[1] && ink_or_none(r, right);
        }
        top += rows[0] ? 1 : 0;
        bottom -= rows[1] ? 1 : 0;
        left += columns[0] ? 1 : 0;
        right -= columns[1] ? 1 : 0;
        stripped = rows[0] || rows[1] || columns[0] || columns[1];
    }
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            if (pixels.colour[r][c] == ink) return false;
    return true;
}

// Whether the ink is a piece of a filled area whose edge crosses the block (the clock's
// background box, say) rather than a drawing in it: a rectangle free of the paper, a few pixels
// thick both ways, that reaches two edges of the counted pixels. Another colour inside it is
// drawn on the area (the clock's twelve o'clock mark on the face's top edge).
bool ink_is_area_edge(const BlockPixels& pixels, int paper, int ink) {
    int top = block_height, bottom = -1, left = block_width, right = -1;
    int area_top = block_height, area_bottom = -1, area_left = block_width, area_right = -1;
    for (int r = 0; r < block_height; ++r)
        for (int c = 0; c < block_width; ++c) {
            const int colour = pixels.colour[r][c];
            if (colour == no_pixel) continue;
            area_top = std::min(area_top, r);
            area_bottom = std::max(area_bottom, r);
            area_left = std::min(area_left, c);
            area_right = std::max(area_right, c);
            if (colour != ink) continue;
            top = std::min(top, r);
            bottom = std::max(bottom, r);
            left = std::min(left, c);
            right = std::max(right, c);
        }
    if (bottom < 0) return false;
    if (only_edge_stripes(pixels, ink)) return true;
    if (bottom - top + 1 < area_edge_min_thickness || right - left + 1 < area_edge_min_thickness)
        return false;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const int colour = pixels.colour[r][c];
            if (colour == paper || colour == no_pixel) return false;
        }
    const int edges_reached = (top == area_top ? 1 : 0) + (bottom == area_bottom ? 1 : 0) +
                              (left == area_left ? 1 : 0) + (right == area_right ? 1 : 0);
    return edges_reached >= 2;
}

int squared_distance(int r1, int g1, int b1, int r2, int g2, int b2) {
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

int nearest_cube_level(int value) {
    int best = 0;
    for (int i = 1; i < static_cast<int>(std::size(cube_levels)); ++i)
        if (std::abs(cube_levels[i] - value) < std::abs(cube_levels[best] - value)) best = i;
    return best;
}

TerminalColour nearest_256(const platform::Rgb& rgb) {
    const int r = nearest_cube_level(rgb.red), g = nearest_cube_level(rgb.green),
              b = nearest_cube_level(rgb.blue);
    const int cube_distance = squared_distance(rgb.red, rgb.green, rgb.blue, cube_levels[r],
                                               cube_levels[g], cube_levels[b]);
    const int average = (rgb.red + rgb.green + rgb.blue) / 3;
    const int step =
        std::clamp((average - grey_first_level + grey_step / 2) / grey_step, 0, grey_steps - 1);
    const int level = grey_first_level + step * grey_step;
    const int grey_distance = squared_distance(rgb.red, rgb.green, rgb.blue, level, level, level);
    if (grey_distance < cube_distance) return static_cast<TerminalColour>(grey_first_index + step);
    return static_cast<TerminalColour>(cube_first_index + r * 36 + g * 6 + b);
}

TerminalColour palette_colour(int colour, ColourMode mode) {
    return terminal_colour(platform::palette_rgb(colour), mode);
}

TerminalColour board_colour(const BoardColour& colour, ColourMode mode) {
    switch (mode) {
        case ColourMode::eight:
            return colour.eight;
        case ColourMode::indexed_256:
            return colour.indexed_256;
        case ColourMode::direct:
            break;
    }
    return colour.direct;
}

// A solid half's colour: a filled board cell takes its square's grey.
TerminalColour solid_colour(const Block& block, ColourMode mode) {
    if (block.second_shade) return board_colour(second_fill, mode);
    return palette_colour(block.paper, mode);
}

bool is_blank_text(const TextCell& cell) {
    if (cell.kind == CellKind::single) return cell.byte1 == space_byte || cell_utf8(cell) == blank;
    return cell.byte1 == ideographic_space_lead && cell.byte2 == ideographic_space_trail;
}

// The main colour under a text cell: the commonest of both blocks together.
int colour_under(const platform::GraphicsMemory& graphics, int row, int column) {
    Counts counts;
    for (int b = 0; b < blocks_per_cell; ++b) {
        const int block = row * blocks_per_cell + b;
        if (const std::optional<int> colour = uniform_colour(graphics, column, block)) {
            counts.of[*colour] += block_rows(block) * block_width;
            continue;
        }
        count_pixels(block_pixels(graphics, column, block), counts);
    }
    return most_common(counts);
}

Look graphics_cell(const platform::GraphicsMemory& graphics, int row, int column, ColourMode mode) {
    return graphics_look(classify_block(graphics, column, row * blocks_per_cell),
                         classify_block(graphics, column, row * blocks_per_cell + 1), mode);
}

// A text character shown as the cell's attribute asks.
Look text_cell(const platform::Machine& machine, const TextCell& cell, int row, int column,
               const std::string& glyph, uint8_t columns, ColourMode mode) {
    const TerminalColour text =
        terminal_colour(platform::text_colours[platform::attribute_colour(cell.attribute)], mode);
    const TerminalColour under = palette_colour(colour_under(machine.graphics, row, column), mode);
    Look look;
    look.glyph = glyph;
    look.columns = columns;
    const bool reversed = (cell.attribute & platform::attribute_reverse) != 0;
    look.foreground = reversed ? under : text;
    look.background = reversed ? text : under;
    return look;
}

bool shows_text(const TextCell& cell) {
    if ((cell.attribute & platform::attribute_visible) == 0) return false;
    return !is_blank_text(cell) || (cell.attribute & platform::attribute_reverse) != 0;
}

// Decodes one UTF-8 character at text[i]; 0 when the bytes are no well-formed character.
std::size_t utf8_length(const std::string& text, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (first < 0x80) {
        code = first;
        return 1;
    }
    if ((first & 0xE0) == 0xC0) {
        length = 2, code = first & 0x1F, minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, code = first & 0x0F, minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, code = first & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Controls, and the invisible format characters that would move or reorder what follows.
bool is_control(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) ||
           code == 0xFEFF;
}

// How a block shows in its half of a terminal cell.
enum class Half : uint8_t { black, empty_cell, crossed_cell, cursor, solid, pattern };

Half half_of(const Block& block, ColourMode mode) {
    if (block.crossed) return Half::crossed_cell;
    if (block.cursor) return Half::cursor;
    if (block.outline != 0) return Half::empty_cell;
    const TerminalColour paper = palette_colour(block.paper, mode);
    // A pattern the mode cannot show is uniform.
    if (block.patterned && palette_colour(block.ink, mode) != paper) return Half::pattern;
    return paper == palette_colour(blank_colour, mode) ? Half::black : Half::solid;
}

std::string braille(uint8_t bits) {
    const char32_t code = braille_base + bits;
    return {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

uint8_t braille_dots(int half, uint8_t quarters) {
    uint8_t bits = 0;
    for (int q = 0; q < 4; ++q)
        if (quarters & 1 << q) bits |= braille_bits[half][q];
    return bits;
}

int lightness(platform::Rgb rgb) {
    return (299 * rgb.red + 587 * rgb.green + 114 * rgb.blue) / 1000;
}

// How much a colour needs to be the foreground: in eight colours the bright ones, since the
// Linux console takes a bright background (SGR 100-107) for the plain colour, which would
// make the second grey black; most of all the board's second grey and red.
int front_rank(TerminalColour colour, ColourMode mode) {
    if (mode != ColourMode::eight || colour < 8) return 0;
    return colour == board_colour(second_fill, mode) || colour == board_colour(second_cross, mode)
               ? 2
               : 1;
}

// Two halves of one colour each. The coloured half is the glyph, on black where the other half
// is black: a glyph need not reach its cell's edges, and what it leaves shows the background.
Look halves_look(TerminalColour top, TerminalColour bottom, ColourMode mode) {
    const TerminalColour black = palette_colour(blank_colour, mode);
    Look look;
    if (top == bottom) {
        look.foreground = look.background = top;
    } else if (bottom == black || front_rank(top, mode) > front_rank(bottom, mode)) {
        look.glyph = quarter_glyphs[3];  // ▀
        look.foreground = top;
        look.background = bottom;
    } else {
        look.glyph = quarter_glyphs[12];  // ▄
        look.foreground = bottom;
        look.background = top;
    }
    return look;
}

// Empty cells, the cursor and black only: an empty cell as a dot, the cursor as four, so that
// the board is a lattice of dots that can be counted and the cursor's neighbour keeps its dot.
Look board_dots_look(const Half halves[blocks_per_cell], ColourMode mode) {
    const bool cursor = halves[0] == Half::cursor || halves[1] == Half::cursor;
    uint8_t bits = 0;
    for (int half = 0; half < blocks_per_cell; ++half) {
        if (halves[half] == Half::cursor) bits |= braille_dots(half, cursor_dots);
        if (halves[half] == Half::empty_cell) bits |= braille_dots(half, empty_cell_dots);
    }
    Look look;
    look.background = palette_colour(blank_colour, mode);
    look.foreground = look.background;
    if (bits == 0) return look;
    look.glyph = braille(bits);
    look.foreground = board_colour(cursor ? board_cursor : grid_dot, mode);
    return look;
}

// Patterns (a clock hand over the face) as Braille dots of their ink on the paper both blocks
// share; nothing when their papers differ.
std::optional<Look> pattern_dots_look(const Block* blocks[blocks_per_cell],
                                      const Half halves[blocks_per_cell], ColourMode mode) {
    if (palette_colour(blocks[0]->paper, mode) != palette_colour(blocks[1]->paper, mode))
        return std::nullopt;
    const int inked = halves[0] == Half::pattern ? 0 : 1;
    uint8_t bits = 0;
    for (int half = 0; half < blocks_per_cell; ++half)
        if (halves[half] == Half::pattern) bits |= braille_dots(half, blocks[half]->dots);
    const platform::Rgb paper = platform::palette_rgb(blocks[0]->paper);
    platform::Rgb ink = platform::palette_rgb(blocks[inked]->ink);
    if (std::abs(lightness(ink) - lightness(paper)) < min_dot_contrast)
        ink = lightness(paper) >= half_lightness ? platform::Rgb{0, 0, 0}
                                                 : platform::Rgb{0xFF, 0xFF, 0xFF};
    Look look;
    look.background = terminal_colour(paper, mode);
    look.foreground = terminal_colour(ink, mode);
    look.glyph = bits == 0 ? std::string(blank) : braille(bits);
    return look;
}

Look quadrant_look(const TerminalColour (&quarter)[4], ColourMode mode);

// Patterns on different papers: each block in one half, its ink in a quarter of it.
Look quarters_look(const Block& top_block, const Block& bottom_block, ColourMode mode) {
    struct Shown {
        TerminalColour paper, ink;
        bool patterned;
    };
    const auto shown = [mode](const Block& block) {
        const TerminalColour paper = palette_colour(block.paper, mode);
        const TerminalColour ink = palette_colour(block.ink, mode);
        return Shown{paper, ink, block.patterned && ink != paper};
    };
    Shown top = shown(top_block), bottom = shown(bottom_block);
    // A cell has two colours only: a third one gives way to the neighbour's colour, or to the
    // top block's pattern when both are patterned.
    if (top.patterned && bottom.patterned) {
        bottom.paper = top.paper;
        bottom.ink = top.ink;
    } else if (top.patterned && bottom.paper != top.paper && bottom.paper != top.ink) {
        top.paper = bottom.paper;
    } else if (bottom.patterned && top.paper != bottom.paper && top.paper != bottom.ink) {
        bottom.paper = top.paper;
    }
    // The colour of each quarter, as upper left, upper right, lower left, lower right.
    TerminalColour quarter[4] = {top.paper, top.paper, bottom.paper, bottom.paper};
    if (top.patterned) quarter[top_block.side == InkSide::right ? 1 : 0] = top.ink;
    if (bottom.patterned) quarter[bottom_block.side == InkSide::left ? 2 : 3] = bottom.ink;
    return quadrant_look(quarter, mode);
}

// The background is black where black is one of the colours, else the colour of most quarters
// (of the lower ones when it is two and two); the glyph covers the others.
Look quadrant_look(const TerminalColour (&quarter)[4], ColourMode mode) {
    const TerminalColour black = palette_colour(blank_colour, mode);
    int lower_right_count = 0;
    for (TerminalColour colour : quarter) lower_right_count += colour == quarter[3] ? 1 : 0;
    Look look;
    look.background = quarter[3];
    for (TerminalColour colour : quarter)
        if (colour != quarter[3] && lower_right_count < 2) look.background = colour;
    for (TerminalColour colour : quarter)
        if (colour == black) look.background = black;
    look.foreground = look.background;
    int covered = 0;
    for (int q = 0; q < 4; ++q)
        if (quarter[q] != look.background) {
            covered |= 1 << q;
            look.foreground = quarter[q];
        }
    look.glyph = quarter_glyphs[covered];
    return look;
}

}  // namespace

TerminalColour terminal_colour(platform::Rgb rgb, ColourMode mode) {
    switch (mode) {
        case ColourMode::eight:
            return (rgb.red >= eight_colour_threshold ? 1u : 0u) |
                   (rgb.green >= eight_colour_threshold ? 2u : 0u) |
                   (rgb.blue >= eight_colour_threshold ? 4u : 0u);
        case ColourMode::indexed_256:
            return nearest_256(rgb);
        case ColourMode::direct:
            break;
    }
    return static_cast<TerminalColour>(rgb.red) << 16 |
           static_cast<TerminalColour>(rgb.green) << 8 | rgb.blue;
}

namespace {

// Whether the cells left and right of a block (the pixel before it and the one past the next
// cell's outline) are of another colour than the block's: the cursor among board cells, not
// a part of a larger area of that colour.
bool alone_in_its_row(const platform::GraphicsMemory& graphics, int column, int block) {
    const int y = block * block_height + block_first_row + block_height / 2;
    if (y >= platform::graphics_height || !graphics.display_on()) return false;
    const int colour = cursor_colour;
    const int left = column * block_width - 1, right = (column + 1) * block_width + 1;
    const bool left_same = left >= 0 && graphics.pixel(left, y) == colour;
    const bool right_same = right < platform::graphics_width && graphics.pixel(right, y) == colour;
    return !left_same && !right_same;
}

}  // namespace

Block classify_block(const platform::GraphicsMemory& graphics, int column, int block) {
    if (const std::optional<int> colour = uniform_colour(graphics, column, block)) {
        Block result;
        result.paper = result.ink = static_cast<uint8_t>(*colour);
        result.cursor = *colour == cursor_colour && alone_in_its_row(graphics, column, block);
        return result;
    }
    const BlockPixels pixels = block_pixels(graphics, column, block);
    Counts counts;
    count_pixels(pixels, counts);
    Block result;
    int counted = 0;
    for (int n : counts.of) counted += n;
    if (pixels.outline != no_pixel && pixels.outline != blank_colour &&
        counts.of[blank_colour] == counted)
        result.outline = static_cast<uint8_t>(pixels.outline);
    result.paper = static_cast<uint8_t>(most_common(counts));
    const int ink = most_common(counts, result.paper);
    result.patterned =
        counts.of[ink] >= pattern_min_pixels && !ink_is_area_edge(pixels, result.paper, ink);
    result.ink = result.patterned ? static_cast<uint8_t>(ink) : result.paper;
    result.lined = pixels.outline != no_pixel && pixels.outline != blank_colour;
    if (!result.patterned) {
        result.second_shade =
            result.lined && result.paper == fill_colour && (column + block) % 2 == 1;
        result.cursor = result.paper == cursor_colour && alone_in_its_row(graphics, column, block);
        return result;
    }
    int left = 0, right = 0;
    for (const auto& row : pixels.colour)
        for (int c = 0; c < block_width; ++c)
            if (row[c] == ink) ++(c < block_width / 2 ? left : right);
    if (left > side_ratio * right) result.side = InkSide::left;
    if (right > side_ratio * left) result.side = InkSide::right;
    result.crossed = result.lined && result.paper == blank_colour && result.side == InkSide::spread;
    result.second_shade = result.crossed && (column + block) % 2 == 1;
    // The dots look at every pixel, lines included: a hand may run along a block's edge.
    const int y0 = block * block_height + block_first_row, rows = block_rows(block);
    for (int r = 0; r < rows; ++r) {
        const RowBytes bytes = row_bytes(graphics, column, y0 + r);
        for (int c = 0; c < block_width; ++c) {
            if (bytes.colour(c) != ink) continue;
            result.dots |= static_cast<uint8_t>(1 << ((r / dot_height) * 2 + c / dot_width));
        }
    }
    return result;
}

int first_sampled_row(int terminal_row) {
    return terminal_row * blocks_per_cell * block_height + block_first_row;
}

int last_sampled_row(int terminal_row) {
    return std::min(first_sampled_row(terminal_row) + blocks_per_cell * block_height - 1,
                    platform::graphics_height - 1);
}

Look graphics_look(const Block& top, const Block& bottom, ColourMode mode) {
    const Block* blocks[blocks_per_cell] = {&top, &bottom};
    const Half halves[blocks_per_cell] = {half_of(top, mode), half_of(bottom, mode)};
    if (halves[0] == Half::pattern || halves[1] == Half::pattern) {
        if (const std::optional<Look> dots = pattern_dots_look(blocks, halves, mode)) return *dots;
        return quarters_look(top, bottom, mode);
    }
    const auto dots = [](Half half) {
        return half == Half::black || half == Half::empty_cell || half == Half::cursor;
    };
    if (dots(halves[0]) && dots(halves[1])) return board_dots_look(halves, mode);
    // Beside a solid colour or a cross every half is one colour: an empty cell black.
    const TerminalColour black = palette_colour(blank_colour, mode);
    TerminalColour colours[blocks_per_cell];
    for (int half = 0; half < blocks_per_cell; ++half) {
        switch (halves[half]) {
            case Half::solid:
                colours[half] = solid_colour(*blocks[half], mode);
                break;
            case Half::crossed_cell:
                colours[half] =
                    board_colour(blocks[half]->second_shade ? second_cross : cross, mode);
                break;
            case Half::cursor:
                colours[half] = board_colour(board_cursor, mode);
                break;
            default:
                colours[half] = black;
                break;
        }
    }
    return halves_look(colours[0], colours[1], mode);
}

namespace {

// The text character cell (row, column) shows, or nothing where the graphics show through.
std::optional<Look> text_look(const platform::Machine& machine, int row, int column,
                              ColourMode mode) {
    const platform::TextScreen& text = machine.text;
    const TextCell& cell = text.cell(row, column);
    switch (cell.kind) {
        case CellKind::single:
            if (!shows_text(cell)) break;
            return text_cell(machine, cell, row, column, printable_utf8(cell_utf8(cell)), 1, mode);
        case CellKind::lead_half: {
            const bool paired = column + 1 < platform::text_columns &&
                                text.cell(row, column + 1).kind == CellKind::trail_half;
            if (!shows_text(cell)) break;
            if (!paired) return text_cell(machine, cell, row, column, single_stand_in, 1, mode);
            return text_cell(machine, cell, row, column, printable_utf8(cell_utf8(cell)), 2, mode);
        }
        case CellKind::trail_half: {
            const bool paired =
                column > 0 && text.cell(row, column - 1).kind == CellKind::lead_half;
            if (!paired) {
                if (!shows_text(cell)) break;
                return text_cell(machine, cell, row, column, single_stand_in, 1, mode);
            }
            const TextCell& lead = text.cell(row, column - 1);
            if (!shows_text(lead)) break;
            // The character is drawn from its first cell; this one only follows its colours.
            Look covered = text_cell(machine, lead, row, column - 1, {}, 0, mode);
            return covered;
        }
    }
    return std::nullopt;
}

bool is_ascii_graphic(const std::string& glyph) {
    return glyph.size() == 1 && glyph[0] > ' ' && glyph[0] < 0x7F;
}

// U+FF01 .. U+FF5E, the full-width forms of ASCII '!' .. '~', as UTF-8.
std::string full_width_form(char ascii) {
    const char32_t code = static_cast<char32_t>(ascii) + full_width_offset;
    return {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

Look solid_look(TerminalColour colour) {
    Look look;
    look.foreground = look.background = colour;
    return look;
}

// Braille's bit for dot (x, y) of a cell's 2 x 4.
uint8_t braille_dot(int x, int y) {
    if (y == dot_rows - 1) return x == 0 ? 0x40 : 0x80;
    return static_cast<uint8_t>((x == 0 ? 0x01 : 0x08) << y);
}

// Half a block at scale 2: the left or right 4 x 8 pixels of block `block` down text column
// `column`.
Look doubled_graphics_look(const platform::GraphicsMemory& graphics, int block, int column,
                           int half, ColourMode mode) {
    if (const std::optional<int> colour = uniform_colour(graphics, column, block)) {
        if (*colour == cursor_colour && alone_in_its_row(graphics, column, block))
            return solid_look(board_colour(board_cursor, mode));
        return solid_look(palette_colour(*colour, mode));
    }
    const Block shown = classify_block(graphics, column, block);
    if (shown.crossed)
        return solid_look(board_colour(shown.second_shade ? second_cross : cross, mode));
    if (shown.cursor) return solid_look(board_colour(board_cursor, mode));
    const TerminalColour black = palette_colour(blank_colour, mode);
    if (shown.outline != 0) {
        if (half != 0) return solid_look(black);
        Look look;
        look.background = black;
        look.foreground = board_colour(grid_dot, mode);
        look.glyph = braille(doubled_empty_dot);
        return look;
    }
    const TerminalColour paper = palette_colour(shown.paper, mode);
    const bool pattern = shown.patterned && palette_colour(shown.ink, mode) != paper;
    if (!pattern && shown.lined) return solid_look(solid_colour(shown, mode));

    const int y0 = block * block_height + block_first_row, rows = block_rows(block);
    const int x0 = half * half_block_width;
    if (pattern) {
        uint8_t bits = 0;
        for (int r = 0; r < rows; ++r) {
            const RowBytes bytes = row_bytes(graphics, column, y0 + r);
            for (int c = 0; c < half_block_width; ++c)
                if (bytes.colour(x0 + c) == shown.ink)
                    bits |= braille_dot(c / dot_pixels, r / dot_pixels);
        }
        const platform::Rgb paper_rgb = platform::palette_rgb(shown.paper);
        platform::Rgb ink = platform::palette_rgb(shown.ink);
        if (std::abs(lightness(ink) - lightness(paper_rgb)) < min_dot_contrast)
            ink = lightness(paper_rgb) >= half_lightness ? platform::Rgb{0, 0, 0}
                                                         : platform::Rgb{0xFF, 0xFF, 0xFF};
        Look look;
        look.background = paper;
        look.foreground = terminal_colour(ink, mode);
        look.glyph = bits == 0 ? std::string(blank) : braille(bits);
        return look;
    }
    // The edge of an area: each quarter (2 x 4 pixels) in its commonest colour.
    Counts counts[4];
    for (int r = 0; r < rows; ++r) {
        const RowBytes bytes = row_bytes(graphics, column, y0 + r);
        for (int c = 0; c < half_block_width; ++c)
            ++counts[(r / (block_height / 2)) * 2 + c / dot_pixels]
                  .of[static_cast<std::size_t>(bytes.colour(x0 + c))];
    }
    TerminalColour quarter[4];
    for (int q = 0; q < 4; ++q) quarter[q] = palette_colour(most_common(counts[q]), mode);
    return quadrant_look(quarter, mode);
}

}  // namespace

Look cell_look(const platform::Machine& machine, int row, int column, ColourMode mode) {
    if (std::optional<Look> text = text_look(machine, row, column, mode)) return *std::move(text);
    return graphics_cell(machine.graphics, row, column, mode);
}

Look doubled_cell_look(const platform::Machine& machine, int line, int column, ColourMode mode) {
    const int row = line / blocks_per_cell, text_column = column / 2, half = column % 2;
    if (const std::optional<Look> text = text_look(machine, row, text_column, mode)) {
        Look look;
        look.foreground = text->foreground;
        look.background = text->background;
        // A half-width letter is as wide as two columns here: its full-width form.
        const bool widened = text->columns == 1 && is_ascii_graphic(text->glyph);
        if (line % 2 == 0 && half == 0 && text->columns != 0) {
            look.glyph = widened ? full_width_form(text->glyph[0]) : text->glyph;
            look.columns = widened ? 2 : text->columns;
        } else if (line % 2 == 0 && half == 1 && (text->columns == 2 || widened)) {
            look.glyph.clear();  // covered by the full-width character left of it
            look.columns = 0;
        }
        return look;
    }
    return doubled_graphics_look(machine.graphics, line, text_column, half, mode);
}

bool row_shows_something(const platform::Machine& machine, int row) {
    for (int column = 0; column < platform::text_columns; ++column)
        if (shows_text(machine.text.cell(row, column))) return true;
    const platform::GraphicsMemory& graphics = machine.graphics;
    if (!graphics.display_on()) return false;
    const int y0 = row * blocks_per_cell * block_height;
    const int y1 = std::min(last_sampled_row(row), platform::graphics_height - 1);
    for (int p = 0; p < platform::plane_count; ++p) {
        const auto& plane = graphics.plane(p);
        const auto begin = plane.begin() + y0 * platform::plane_bytes_per_row;
        const auto end = plane.begin() + (y1 + 1) * platform::plane_bytes_per_row;
        if (std::any_of(begin, end, [](uint8_t byte) { return byte != 0; })) return true;
    }
    return false;
}

std::string printable_utf8(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        const std::size_t length = utf8_length(text, i, code);
        if (length == 0 || is_control(code)) {
            out += single_stand_in;
            i += length == 0 ? 1 : length;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace host::terminal
