/*
 * Port writes set up the charger, and memory writes then pass through store, which reads that
 * state to choose between one plain plane write and a tile write on the enabled planes. Byte and
 * word writes are counted and logged before store sees them, so an access past the visible rows
 * still appears in the counters and the log. Each stored byte marks its row dirty, even when the
 * value is unchanged, and the mark stays until clear_dirty.
 */
#include "platform/graphics_memory.h"

namespace platform {

namespace {
constexpr uint8_t grcg_enable = 0x80;
constexpr uint8_t grcg_read_modify_write = 0x40;
constexpr uint8_t mode_f2_sixteen_colours = 0x01;
constexpr uint8_t mode_f2_eight_colours = 0x00;
}  // namespace

// The log is detached too, so a test that resets the memory has to call set_log again. All rows
// end up dirty, which makes the next redraw show the cleared planes.
void GraphicsMemory::reset() {
    for (auto& plane : planes_) plane.fill(0);
    mode_ = 0;
    tile_.fill(0);
    tile_index_ = 0;
    sixteen_colours_ = false;
    display_on_ = false;
    display_mode_ = 0;
    counters_ = {};
    log_ = nullptr;
    mark_all_dirty();
}

void GraphicsMemory::port_out(uint16_t port, uint8_t value) {
    ++counters_.port_writes;
    if (log_) log_->push_back({BusWrite::Kind::port, port, value});
    switch (port) {
        case port_grcg_mode:
            mode_ = value;
            tile_index_ = 0;  // a mode write restarts the tile sequence at the blue plane
            break;
        case port_grcg_tile:
            // Four writes fill the blue, red, green and intensity tiles in turn; a fifth starts
            // again at blue.
            tile_[tile_index_] = value;
            tile_index_ = (tile_index_ + 1) % plane_count;
            break;
        case port_mode_f2:
            // Any value other than these two leaves the colour mode as it was.
            if (value == mode_f2_sixteen_colours) sixteen_colours_ = true;
            if (value == mode_f2_eight_colours) sixteen_colours_ = false;
            break;
        default:
            break;
    }
}

void GraphicsMemory::store(uint16_t offset, uint8_t value) {
    if (offset >= plane_size) return;  // past the visible rows: nothing there to change
    if (mode_ & grcg_enable) {
        for (int p = 0; p < plane_count; ++p) {
            // A set bit switches its plane off: with mode CEh bits 1 to 3 are set, so only plane 0
            // is written.
            if (mode_ & (1 << p)) continue;  // plane disabled in the mode register
            uint8_t& target = planes_[p][offset];
            if (mode_ & grcg_read_modify_write) {
                // Bits set in value take the tile's pixels and the others keep theirs: F0h with
                // value 3Ch and tile 55h becomes C0h | 14h = D4h.
                target = static_cast<uint8_t>((target & ~value) | (tile_[p] & value));
            } else {
                // Without read-modify-write the processor's byte plays no part: the tile replaces
                // all eight pixels.
                target = tile_[p];
            }
        }
    } else {
        planes_[0][offset] = value;  // segment A800h is the blue plane
    }
    // The range check at the top keeps this index within 0 to 399; offset 165 marks row 2.
    row_dirty_[offset / plane_bytes_per_row] = true;
    any_dirty_ = true;
}

void GraphicsMemory::write_byte(uint16_t offset, uint8_t value) {
    ++counters_.byte_writes;
    if (log_) log_->push_back({BusWrite::Kind::byte, offset, value});
    store(offset, value);
}

void GraphicsMemory::write_word(uint16_t offset, uint16_t value) {
    ++counters_.word_writes;
    if (log_) log_->push_back({BusWrite::Kind::word, offset, value});
    store(offset, static_cast<uint8_t>(value & 0xFF));
    // The cast wraps the address at 64K, so a word at FFFFh stores its high byte at offset 0.
    store(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

// The leftmost pixel of a byte is bit 7: x = 10 is bit 5 of the row's second byte. Coordinates are
// not checked, so x must be 0 to 639 and y 0 to 399.
int GraphicsMemory::pixel(int x, int y) const {
    const int offset = y * plane_bytes_per_row + x / 8;
    const int bit = 7 - x % 8;
    int colour = 0;
    for (int p = 0; p < plane_count; ++p) colour |= ((planes_[p][offset] >> bit) & 1) << p;
    return colour;
}

void GraphicsMemory::clear_dirty() {
    row_dirty_.fill(false);
    any_dirty_ = false;
}

void GraphicsMemory::mark_all_dirty() {
    row_dirty_.fill(true);
    any_dirty_ = true;
}

// Colour number bits: 0 blue, 1 red, 2 green, 3 intensity.
const std::array<PaletteEntry, 16> reset_palette = {{
    {0, 0, 0},
    {0, 0, 7},
    {7, 0, 0},
    {7, 0, 7},
    {0, 7, 0},
    {0, 7, 7},
    {7, 7, 0},
    {7, 7, 7},
    {4, 4, 4},
    {0, 0, 15},
    {15, 0, 0},
    {15, 0, 15},
    {0, 15, 0},
    {0, 15, 15},
    {15, 15, 0},
    {15, 15, 15},
}};

// Text colour numbers: bit 0 blue, bit 1 red, bit 2 green.
const std::array<Rgb, 8> text_colours = {{
    {0, 0, 0},
    {0, 0, 255},
    {255, 0, 0},
    {255, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 255, 0},
    {255, 255, 255},
}};

// Multiplying by 17 spreads the levels 0 to 15 over 0 to 255: 7 gives 119 and 15 gives 255. Only
// the low four bits of colour count.
Rgb palette_rgb(int colour) {
    const PaletteEntry& entry = reset_palette[colour & 15];
    return {static_cast<uint8_t>(entry.red * 17), static_cast<uint8_t>(entry.green * 17),
            static_cast<uint8_t>(entry.blue * 17)};
}

}  // namespace platform
