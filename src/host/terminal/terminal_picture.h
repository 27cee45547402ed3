// What one terminal cell shows of the machine: a character and two colours, from the text cell
// and the 8 x 16 pixels of graphics under it.
//
// Graphics. A terminal cell stands for two 8 x 8 blocks stacked, each sampled at pixel rows
// 8k+2 .. 8k+9, which are exactly the rows of one board cell (board cells sit at 8y+2 .. 8y+9).
// A block's top row or left column that is all one colour is a grid line (the board's cell
// outlines lie there) and is left out, so an outlined cell reads as its interior. What remains
// is either uniform, or a pattern: its most common colour (paper) with at least a few pixels of
// a second one (ink), as a crossed cell's X or a clock hand over the face. Ink that is a solid
// rectangle, a few pixels thick, against two edges is the edge of a filled area (the clock's
// box) and no pattern: the block takes its main colour. A block with both lines, in one colour,
// around an interior all of colour 0 is an empty board cell; it keeps the outline's colour.
//
// A terminal cell is drawn with the quadrant characters of Unicode's block elements, each of its
// four quarters in one of two colours. Two uniform blocks make "▀" in the top colour over the
// bottom colour (a space when they agree). A patterned block shows its ink in one half (the
// half of the block where the ink mostly lies; for ink spread across it, as an X, the left half
// of an upper block and the right half of a lower one) and its paper in the other; a clock hand
// moves by half cells. Where the block beside a patterned one has a third colour, that colour
// takes the paper's place.
//
// The board. A filled cell is a solid half in one of two greys, by its place on a checkerboard,
// so that every filled cell of a run shows as a cell of its own, across and down. A crossed
// cell is a solid red half wherever it is (two reds, on the same squares). Empty cells would be as
// black as the screen around the board, so they show a dot each, and the board reads as a grid of
// dots: ":" for two of them, "˙" or "." for one over or under plain black. The cursor (a lone block
// of colour 1) is a light blue of colour 1's hue, bright against black and against the board's
// other colours: beside an empty cell it is four dots and the empty cell keeps its own, beside a
// filled or crossed cell a solid half. An empty cell beside a filled or crossed one is drawn black.
//
// Text. A character that is not blank is drawn in its text colour on the main colour of the
// graphics under it (reversed: the other way round); a full-width character takes two cells.
// Blank cells (a space or an ideographic space, not reversed, or a hidden cell) let the
// graphics through.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics_memory.h"
#include "platform/machine.h"
#include "state/screen_layout.h"

namespace host::terminal {

enum class ColourMode : uint8_t { eight, indexed_256, direct };

// A colour as the terminal's SGR takes it: 0..7 (8..15 the bright ones, which the board's own
// colours use), 0..255, or 0xRRGGBB in direct mode.
using TerminalColour = uint32_t;
TerminalColour terminal_colour(platform::Rgb rgb, ColourMode mode);

constexpr int block_width = 8;
constexpr int block_height = 8;
constexpr int block_first_row = cell_top_margin;  // block k covers pixel rows 8k+2 .. 8k+9
constexpr int blocks_per_cell = 2;

// Where a pattern's ink lies: mostly in the left or right half of its block, or across it.
enum class InkSide : uint8_t { spread, left, right };

// One 8 x 8 block of graphics, in palette colour numbers.
struct Block {
    uint8_t paper = 0;
    uint8_t ink = 0;
    bool patterned = false;
    InkSide side = InkSide::spread;
    uint8_t outline = 0;   // an empty cell's outline colour; 0 for any other block
    bool crossed = false;  // a board cell's outline around an X on black
    uint8_t dots = 0;      // a pattern's ink by quarter: bit 0 upper left .. bit 3 lower right
    bool second_shade =
        false;            // a filled or crossed board cell on the checkerboard's other squares
    bool cursor = false;  // the board's cursor: colour 1 alone in its row of cells
    bool lined = false;   // a board cell: its top and left lines, in one colour not black
    friend bool operator==(const Block&, const Block&) = default;
};
// Block `block` (0 .. 49) down column `column` (0 .. 79); a display switched off shows colour 0.
Block classify_block(const platform::GraphicsMemory& graphics, int column, int block);
// The pixel rows a terminal row samples (the last row's lower block is cut at the screen's edge).
int first_sampled_row(int terminal_row);
int last_sampled_row(int terminal_row);

struct Look {
    std::string glyph = " ";  // one character as UTF-8; empty for a cell its left neighbour covers
    TerminalColour foreground = 0;
    TerminalColour background = 0;
    uint8_t columns = 1;  // 2: a full-width character over this cell and the next; 0: covered
    friend bool operator==(const Look&, const Look&) = default;
};

// The graphics alone for two blocks, in the colour mode.
Look graphics_look(const Block& top, const Block& bottom, ColourMode mode);
// Everything terminal cell (row, column) shows of the machine.
Look cell_look(const platform::Machine& machine, int row, int column, ColourMode mode);

// The picture at scale 2: terminal cell (line 0 .. 49, column 0 .. 159) shows half of block
// `line` down text column column / 2. Board cells are solid (two greys on a checkerboard, two
// reds) or, empty, a dot in their left half; other patterns are Braille dots of their ink, one
// dot a 2 x 2 of pixels; other blocks their halves' colours in quarters. A text character
// stands in the upper left of its four cells (a full-width one in the upper left two of its
// eight), the others in its background; an ASCII letter, digit or sign is drawn in its
// full-width form, which is as wide as it is on the PC-98 at this scale.
Look doubled_cell_look(const platform::Machine& machine, int line, int column, ColourMode mode);

// Whether text row `row` shows anything: text that is not blank, or graphics not black in the
// pixel rows it covers or samples.
bool row_shows_something(const platform::Machine& machine, int row);

// Text that is safe to give the terminal: complete UTF-8 characters, none of them a control
// (C0, DEL or C1); anything else becomes the one-column stand-in.
std::string printable_utf8(const std::string& text);

}  // namespace host::terminal
