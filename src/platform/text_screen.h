// The PC-98 text screen as MS-DOS's console shows it: 80 x 25 cells of a character and an
// attribute, one current position and one current attribute shared by every output route.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/shift_jis.h"

namespace platform {

constexpr int text_columns = 80;
constexpr int text_rows = 25;

// Attribute bits of the PC-98 text attribute byte.
constexpr uint8_t attribute_visible = 0x01;
constexpr uint8_t attribute_blink = 0x02;
constexpr uint8_t attribute_reverse = 0x04;
constexpr uint8_t attribute_underline = 0x08;
constexpr uint8_t attribute_vertical_line = 0x10;
// Colour number 0..7 (green, red, blue in bits 7, 6, 5).
constexpr int attribute_colour(uint8_t attribute) {
    return attribute >> 5;
}

// What a cell holds: a one-byte character (ASCII or half-width katakana), or one half of a
// full-width Shift-JIS character whose two bytes both cells carry.
enum class CellKind : uint8_t { single, lead_half, trail_half };

struct TextCell {
    uint8_t byte1 = 0x20;  // the character, or the lead byte of a full-width one
    uint8_t byte2 = 0;     // the trail byte of a full-width character
    CellKind kind = CellKind::single;
    uint8_t attribute = 0xE1;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

constexpr bool is_sjis_lead_byte(uint8_t b) {
    return shift_jis::is_lead_byte(b);
}

class TextScreen {
  public:
    TextScreen() { reset(); }
    void reset();

    const TextCell& cell(int row, int column) const { return cells_[row * text_columns + column]; }
    // Every cell, row by row: for a look at the whole screen at once.
    const std::array<TextCell, text_columns * text_rows>& cells() const { return cells_; }

    uint8_t attribute() const { return attribute_; }
    void set_attribute(uint8_t attribute) { attribute_ = attribute; }
    int row() const { return row_; }
    int column() const { return column_; }
    // Out-of-screen positions are brought onto the screen, as the console does.
    void set_position(int row, int column);

    // Writes bytes at the current position in the current attribute. "\n" goes to column 0 of
    // the next row; every other byte is a character. A lead byte pairs with the byte after it
    // in the same call; one with nothing after it stands alone. Output wraps at the right edge
    // and scrolls below the last row.
    void write(const uint8_t* bytes, std::size_t count);

    // Which cells changed since the host last took the marks.
    bool dirty(int row, int column) const { return dirty_[row * text_columns + column]; }
    bool any_dirty() const { return any_dirty_; }
    void clear_dirty();
    void mark_all_dirty();

  private:
    void put_single(uint8_t byte);
    void put_double(uint8_t lead, uint8_t trail);
    // The cell by value: four bytes in a register, not an object on the stack.
    void store(int row, int column, TextCell cell);
    void break_double_at(int row, int column);
    void new_line();
    void scroll_up();

    std::array<TextCell, text_columns * text_rows> cells_{};
    std::array<bool, text_columns * text_rows> dirty_{};
    bool any_dirty_ = true;
    uint8_t attribute_ = 0xE1;
    int row_ = 0;
    int column_ = 0;
};

}  // namespace platform
