/*
 * Composes the PC-98 picture incrementally. update compares the text cells and plane bytes with
 * copies from its last call, takes over what differs and marks the affected columns in stale_, one
 * span for each pixel row. compose_row then redraws those spans from the copies alone, and
 * collect_rectangles merges them into the list that update returns. Both comparisons must finish
 * before a row is composed, since its pixels mix all planes with the text. Pixels are built eight
 * at a time in a 64-bit word from lookup tables.
 */
#include "host/picture/compositor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace host {

namespace {

using platform::CellKind;
using platform::TextCell;

constexpr int cell_columns = platform::text_columns;  // also the plane bytes in a pixel row
static_assert(cell_columns * text_cell_width == picture_width);
// Text may end above the bottom of the picture; compose_row draws pixel rows below it from
// graphics alone.
static_assert(platform::text_rows * text_cell_height <= picture_height);
static_assert(platform::plane_bytes_per_row == cell_columns);
// Eight pixels are composed as one 64-bit word whose lowest byte is the leftmost pixel.
static_assert(std::endian::native == std::endian::little);

constexpr int underline_line = text_cell_height - 1;
constexpr uint8_t vertical_line_bit = 0x80;  // the cell's leftmost pixel column
// Multiplying a one-byte colour by this copies it into all eight lanes: 17h becomes
// 1717171717171717h.
constexpr uint64_t every_lane = 0x0101010101010101;

// For each plane and plane byte: the eight pixels' colour bits of that plane, one a lane.
constexpr auto plane_lanes = [] {
    // Byte 80h of plane 2 gives 4: bit 2 in the lowest lane, the leftmost pixel. ORing the entries
    // of all planes leaves a whole palette index in each lane.
    std::array<std::array<uint64_t, 256>, platform::plane_count> table{};
    for (int plane = 0; plane < platform::plane_count; ++plane)
        for (int byte = 0; byte < 256; ++byte)
            for (int pixel = 0; pixel < text_cell_width; ++pixel)
                if (byte & (0x80 >> pixel))
                    table[plane][byte] |= uint64_t{1} << plane << (8 * pixel);
    return table;
}();

// For each glyph row: FFh in the lanes of its set pixels.
constexpr auto glyph_lanes = [] {
    // Row 81h gives FF000000000000FFh, a mask over the first and last pixel.
    std::array<uint64_t, 256> table{};
    for (int bits = 0; bits < 256; ++bits)
        for (int pixel = 0; pixel < text_cell_width; ++pixel)
            if (bits & (0x80 >> pixel)) table[bits] |= uint64_t{0xFF} << (8 * pixel);
    return table;
}();

constexpr int row_words = platform::plane_bytes_per_row / 8;
static_assert(row_words * 8 == platform::plane_bytes_per_row);

// One plane row against its copy, eight bytes at a time: most rows are the same, and this
// loop vectorises where a call of memcmp a row does not pay.
bool same_row(const uint8_t* a, const uint8_t* b) {
    // Differences are gathered without an early exit, which keeps the loop free of branches. The
    // words are loaded with memcpy because byte pointers promise no 64-bit alignment.
    uint64_t difference = 0;
    for (int word = 0; word < row_words; ++word) {
        uint64_t x, y;
        std::memcpy(&x, a + word * 8, sizeof x);
        std::memcpy(&y, b + word * 8, sizeof y);
        difference |= x ^ y;
    }
    return difference == 0;
}

}  // namespace

// Index 18 is text_colours[2]; an index outside the text range goes to palette_rgb as it is.
platform::Rgb picture_colour(int index) {
    if (index >= text_colour_base && index < picture_colour_count)
        return platform::text_colours[index - text_colour_base];
    return platform::palette_rgb(index);
}

// Grows the span to cover both ranges and the gap between them: adding [2, 3) and then [10, 11)
// gives [2, 11). Recomposing the gap does no harm, as the copies hold its current state. An empty
// span is replaced, not widened, or its initial 0 would pull first to column 0.
void Compositor::Span::add(int from, int to) {
    if (empty()) {
        first = from;
        last = to;
    } else {
        first = std::min(first, from);
        last = std::max(last, to);
    }
}

// Keeps a reference, so the fonts must outlive the compositor. The copies start out blank, but
// everything_stale_ starts true, so they are filled before they are ever compared.
Compositor::Compositor(const Fonts& fonts)
    : fonts_(fonts),
      composed_cells_(static_cast<std::size_t>(platform::text_columns * platform::text_rows)),
      composed_planes_(static_cast<std::size_t>(platform::plane_size * platform::plane_count)),
      stale_(static_cast<std::size_t>(picture_height)) {}

const std::vector<PictureRect>& Compositor::update(const platform::TextScreen& text,
                                                   const platform::GraphicsMemory& graphics) {
    std::fill(stale_.begin(), stale_.end(), Span{});
    // Switching the graphics display can alter pixels anywhere without altering a plane byte, so
    // the comparisons would not notice it.
    if (graphics.display_on() != composed_display_on_) everything_stale_ = true;
    composed_display_on_ = graphics.display_on();
    if (everything_stale_) {
        // Take the copies whole so that the comparisons below find nothing.
        for (int row = 0; row < platform::text_rows; ++row)
            for (int column = 0; column < platform::text_columns; ++column)
                composed_cells_[row * platform::text_columns + column] = text.cell(row, column);
        for (int plane = 0; plane < platform::plane_count; ++plane)
            std::memcpy(composed_planes_.data() + plane * platform::plane_size,
                        graphics.plane(plane).data(), platform::plane_size);
        for (Span& span : stale_) span = {0, cell_columns};
        everything_stale_ = false;
    } else {
        find_text_changes(text);
        find_graphics_changes(graphics);
    }
    // Runs after both searches, so a row touched by text and by several planes is composed once.
    for (int y = 0; y < picture_height; ++y)
        if (!stale_[y].empty()) compose_row(y, stale_[y]);
    collect_rectangles();
    return changed_;
}

void Compositor::find_text_changes(const platform::TextScreen& text) {
    // memcmp stands for comparing values only while a cell has no padding bytes, which this
    // checks.
    static_assert(sizeof(TextCell) == 4 && std::has_unique_object_representations_v<TextCell>);
    for (int row = 0; row < platform::text_rows; ++row) {
        // A row's cells lie side by side in the text screen, as in the copy.
        if (std::memcmp(&text.cell(row, 0), &composed_cells_[row * platform::text_columns],
                        sizeof(TextCell) * platform::text_columns) == 0)
            continue;
        for (int column = 0; column < platform::text_columns; ++column) {
            TextCell& composed = composed_cells_[row * platform::text_columns + column];
            const TextCell& now = text.cell(row, column);
            if (now == composed) continue;
            composed = now;
            // A cell covers 16 pixel rows: a change at row 3, column 5 marks column 5 in pixel
            // rows 48 to 63.
            for (int line = 0; line < text_cell_height; ++line)
                stale_[row * text_cell_height + line].add(column, column + 1);
        }
    }
}

void Compositor::find_graphics_changes(const platform::GraphicsMemory& graphics) {
    for (int plane = 0; plane < platform::plane_count; ++plane) {
        const uint8_t* now_plane = graphics.plane(plane).data();
        uint8_t* composed_plane = composed_planes_.data() + plane * platform::plane_size;
        for (int y = 0; y < picture_height; ++y) {
            const uint8_t* now = now_plane + y * platform::plane_bytes_per_row;
            uint8_t* composed = composed_plane + y * platform::plane_bytes_per_row;
            if (same_row(now, composed)) continue;
            // Neither scan needs a bound: same_row has just found a difference, so both stop at it
            // at the latest.
            int first = 0;
            while (now[first] == composed[first]) ++first;
            int last = platform::plane_bytes_per_row - 1;
            while (now[last] == composed[last]) --last;
            stale_[y].add(first, last + 1);
            // Bytes outside first..last already match, so this brings the copied row fully up to
            // date.
            std::memcpy(composed + first, now + first, static_cast<std::size_t>(last - first + 1));
        }
    }
}

// Gives the cell's eight pixels on one glyph line, bit 7 leftmost. The order of steps matters:
// underline replaces the glyph row, the vertical line is added to it, and reverse comes last so
// that it inverts both. A reversed, underlined cell thus has FFh turned into 00h on its bottom
// line, and the graphics show through there.
uint8_t Compositor::glyph_row(const TextCell& cell, int glyph_line) const {
    uint8_t bits = 0;
    if (cell.attribute & platform::attribute_visible) {
        switch (cell.kind) {
            case CellKind::single:
                bits = fonts_.half(cell.byte1)[glyph_line];
                break;
            // Both halves look up the same 16-pixel glyph by their cell's two bytes and take one
            // side of it: a row 7FFEh gives 7Fh on the left and FEh on the right.
            case CellKind::lead_half:
                bits = static_cast<uint8_t>(fonts_.full(cell.byte1, cell.byte2)[glyph_line] >> 8);
                break;
            case CellKind::trail_half:
                bits = static_cast<uint8_t>(fonts_.full(cell.byte1, cell.byte2)[glyph_line] & 0xFF);
                break;
        }
        if ((cell.attribute & platform::attribute_underline) && glyph_line == underline_line)
            bits = 0xFF;
        if (cell.attribute & platform::attribute_vertical_line) bits |= vertical_line_bit;
    }
    // Reverse video inverts the whole cell: a reversed blank is a solid block of its colour.
    if (cell.attribute & platform::attribute_reverse) bits = static_cast<uint8_t>(~bits);
    return bits;
}

void Compositor::compose_row(int y, const Span& span) {
    uint8_t* out = picture_.row(y);
    const int text_row = y / text_cell_height;
    const int glyph_line = y % text_cell_height;
    const bool text_shown = text_row < platform::text_rows;
    const int offset = y * platform::plane_bytes_per_row;
    for (int column = span.first; column < span.last; ++column) {
        uint64_t pixels = 0;
        // With the display off the graphics count as index 0, but the text is still drawn.
        if (composed_display_on_) {
            for (int plane = 0; plane < platform::plane_count; ++plane)
                pixels |=
                    plane_lanes[plane]
                               [composed_planes_[plane * platform::plane_size + offset + column]];
        }
        if (text_shown) {
            const TextCell& cell = composed_cells_[text_row * platform::text_columns + column];
            const uint8_t bits = glyph_row(cell, glyph_line);
            if (bits != 0) {
                const uint64_t mask = glyph_lanes[bits];
                const auto colour = static_cast<uint64_t>(
                    text_colour_base + platform::attribute_colour(cell.attribute));
                // Glyph pixels replace the graphics instead of being ORed in: colour 10h over
                // palette index 0Fh would otherwise become 1Fh, no valid index. Lanes outside the
                // mask keep their graphics.
                pixels = (pixels & ~mask) | (colour * every_lane & mask);
            }
        }
        std::memcpy(out + column * text_cell_width, &pixels, sizeof pixels);
    }
}

// Joins each unbroken run of stale pixel rows into one rectangle as wide as their spans together.
// A single changed cell at row 3, column 5 gives x 40, y 48, width 8, height 16. The list is
// reused, so the reference update returned shows new contents after the next call.
void Compositor::collect_rectangles() {
    changed_.clear();
    for (int y = 0; y < picture_height;) {
        if (stale_[y].empty()) {
            ++y;
            continue;
        }
        Span band = stale_[y];
        int end = y + 1;
        while (end < picture_height && !stale_[end].empty()) {
            band.add(stale_[end].first, stale_[end].last);
            ++end;
        }
        changed_.push_back(
            {band.first * text_cell_width, y, (band.last - band.first) * text_cell_width, end - y});
        y = end;
    }
}

}  // namespace host
