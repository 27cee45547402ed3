/*
 * Lays a byte stream out as screen cells and tracks which cells a host must redraw. write splits
 * the bytes into single and double characters, which go through store, the step that repairs split
 * full-width pairs and sets dirty marks; new_line and scroll_up keep the position on the screen. A
 * finished write leaves column_ below text_columns, because wrapping happens as soon as a row
 * fills.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace platform {

namespace {
constexpr uint8_t line_feed = 0x0A;
constexpr uint8_t blank = 0x20;
constexpr uint8_t power_on_attribute = 0xE1;
}  // namespace

void TextScreen::reset() {
    cells_.fill(TextCell{});
    attribute_ = power_on_attribute;
    row_ = 0;
    column_ = 0;
    mark_all_dirty();
}

void TextScreen::set_position(int row, int column) {
    row_ = std::clamp(row, 0, text_rows - 1);
    column_ = std::clamp(column, 0, text_columns - 1);
}

void TextScreen::write(const uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == line_feed) {
            new_line();
        } else if (is_sjis_lead_byte(byte) && i + 1 < count && bytes[i + 1] != line_feed) {
            put_double(byte, bytes[i + 1]);
            ++i;
        } else {
            // A lead byte with nothing to pair with stands alone; hosts show it as a stand-in.
            put_single(byte);
        }
    }
}

void TextScreen::put_single(uint8_t byte) {
    store(row_, column_, TextCell{byte, 0, CellKind::single, attribute_});
    // Wraps at once: a character in column 79 moves the position to column 0 of the next row,
    // scrolling if that was the last.
    if (++column_ == text_columns) new_line();
}

void TextScreen::put_double(uint8_t lead, uint8_t trail) {
    if (column_ == text_columns - 1) {
        // A full-width character never straddles the edge: the last cell is blanked and the
        // character goes to the start of the next row.
        put_single(blank);
    }
    store(row_, column_, TextCell{lead, trail, CellKind::lead_half, attribute_});
    store(row_, column_ + 1, TextCell{lead, trail, CellKind::trail_half, attribute_});
    column_ += 2;
    if (column_ == text_columns) new_line();
}

// Must run before the cell itself is overwritten, since its old kind tells on which side the other
// half lies. Setting any_dirty_ is left to store.
void TextScreen::break_double_at(int row, int column) {
    const TextCell& old = cells_[row * text_columns + column];
    int other = -1;
    if (old.kind == CellKind::lead_half && column + 1 < text_columns) other = column + 1;
    if (old.kind == CellKind::trail_half && column > 0) other = column - 1;
    if (other < 0) return;
    TextCell& half = cells_[row * text_columns + other];
    half = TextCell{blank, 0, CellKind::single, half.attribute};
    dirty_[row * text_columns + other] = true;
}

void TextScreen::store(int row, int column, TextCell cell) {
    TextCell& target = cells_[row * text_columns + column];
    if (target == cell) return;
    // A change of attribute alone leaves the pair whole, so the other half keeps its character.
    if (target.kind != cell.kind || target.byte1 != cell.byte1 || target.byte2 != cell.byte2) {
        // The half left behind of a full-width character cannot show alone.
        if (target.kind != CellKind::single) break_double_at(row, column);
    }
    target = cell;
    dirty_[row * text_columns + column] = true;
    any_dirty_ = true;
}

void TextScreen::new_line() {
    column_ = 0;
    if (row_ == text_rows - 1) {
        scroll_up();
    } else {
        ++row_;
    }
}

void TextScreen::scroll_up() {
    // Copying forwards works on these overlapping ranges because the destination starts before the
    // source.
    std::copy(cells_.begin() + text_columns, cells_.end(), cells_.begin());
    // The new row takes the power-on attribute, not the current attribute_.
    std::fill(cells_.end() - text_columns, cells_.end(),
              TextCell{blank, 0, CellKind::single, power_on_attribute});
    mark_all_dirty();
}

void TextScreen::clear_dirty() {
    dirty_.fill(false);
    any_dirty_ = false;
}

void TextScreen::mark_all_dirty() {
    dirty_.fill(true);
    any_dirty_ = true;
}

}  // namespace platform
