#include "platform/graphics_memory.h"

#include <algorithm>

namespace platform {

namespace {
constexpr uint8_t grcg_enable = 0x80;
constexpr uint8_t grcg_read_modify_write = 0x40;
constexpr uint8_t mode_f2_sixteen_colours = 0x01;
constexpr uint8_t mode_f2_eight_colours = 0x00;
}  // namespace

constinit std::array<uint8_t, plane_size> GraphicsMemory::blank_plane_{};

void GraphicsMemory::reset() {
    if (planes_)
        for (auto& plane : *planes_) plane.fill(0);
    reset_registers();
}

void GraphicsMemory::reset_registers() {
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

GraphicsMemory::Planes& GraphicsMemory::written_planes() {
    if (!planes_) planes_ = std::make_unique<Planes>();
    return *planes_;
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

void GraphicsMemory::store(uint16_t offset, const uint8_t pattern[2], int length) {
    // Past the visible rows there is nothing to change.
    if (offset >= plane_size || length <= 0) return;
    length = std::min(length, plane_size - offset);
    Planes& planes = written_planes();
    // A mask of all ones takes the tile whole, as a direct write of the charger does.
    const bool whole_tile =
        (mode_ & grcg_read_modify_write) == 0 || (pattern[0] == 0xFF && pattern[1] == 0xFF);
    if (mode_ & grcg_enable) {
        for (int p = 0; p < plane_count; ++p) {
            if (mode_ & (1 << p)) continue;  // plane disabled in the mode register
            uint8_t* target = &planes[p][offset];
            const uint8_t tile = tile_[p];
            if (whole_tile) {
                std::fill(target, target + length, tile);
                continue;
            }
            for (int i = 0; i < length; ++i) {
                const uint8_t mask = pattern[i & 1];
                target[i] = static_cast<uint8_t>((target[i] & ~mask) | (tile & mask));
            }
        }
    } else {
        // Segment A800h is the blue plane.
        uint8_t* target = &planes[0][offset];
        for (int i = 0; i < length; ++i) target[i] = pattern[i & 1];
    }
    // A word at the end of a row reaches into the next.
    std::fill(row_dirty_.begin() + offset / plane_bytes_per_row,
              row_dirty_.begin() + (offset + length - 1) / plane_bytes_per_row + 1, true);
    any_dirty_ = true;
}

void GraphicsMemory::write_byte(uint16_t offset, uint8_t value) {
    ++counters_.byte_writes;
    if (log_) log_->push_back({BusWrite::Kind::byte, offset, value});
    const uint8_t pattern[2] = {value, value};
    store(offset, pattern, 1);
}

void GraphicsMemory::write_word(uint16_t offset, uint16_t value) {
    ++counters_.word_writes;
    if (log_) log_->push_back({BusWrite::Kind::word, offset, value});
    const uint8_t low = static_cast<uint8_t>(value & 0xFF), high = static_cast<uint8_t>(value >> 8);
    const uint8_t pattern[2] = {low, high};
    if (offset == 0xFFFF) {
        // The high byte wraps round to the start of the segment.
        const uint8_t wrapped[2] = {high, high};
        store(offset, pattern, 1);
        store(0, wrapped, 1);
        return;
    }
    store(offset, pattern, 2);
}

void GraphicsMemory::fill_words(uint16_t offset, uint16_t value, int count) {
    if (count <= 0) return;
    if (log_ || offset + 2 * count > plane_size) {
        // Logged word by word, or reaching past the planes, where each write clips and wraps
        // on its own.
        for (int i = 0; i < count; ++i) write_word(static_cast<uint16_t>(offset + 2 * i), value);
        return;
    }
    counters_.word_writes += static_cast<uint64_t>(count);
    // The same bytes as count stores of two: each byte of the run is changed once either way.
    const uint8_t pattern[2] = {static_cast<uint8_t>(value & 0xFF),
                                static_cast<uint8_t>(value >> 8)};
    store(offset, pattern, 2 * count);
}

int GraphicsMemory::pixel(int x, int y) const {
    const int offset = y * plane_bytes_per_row + x / 8;
    const int bit = 7 - x % 8;
    int colour = 0;
    for (int p = 0; p < plane_count; ++p) colour |= ((plane(p)[offset] >> bit) & 1) << p;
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
