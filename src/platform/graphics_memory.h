// PC-98 graphics memory: four bit planes of 400 rows x 80 bytes, reached by the processor through
// the blue plane's segment (A800h), and the graphic charger (GRCG) that turns one write there into
// a read-modify-write on all four planes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

constexpr int graphics_width = 640;
constexpr int graphics_height = 400;
constexpr int plane_bytes_per_row = 80;
constexpr int plane_size = plane_bytes_per_row * graphics_height;  // 32000
constexpr int plane_count = 4;                                     // blue, red, green, intensity

constexpr uint16_t port_grcg_mode = 0x7C;
constexpr uint16_t port_grcg_tile = 0x7E;
constexpr uint16_t port_mode_f2 = 0x6A;

// One processor access the tests can look at.
struct BusWrite {
    enum class Kind : uint8_t { byte, word, port };
    Kind kind;
    uint16_t address;  // offset in segment A800h, or the port number
    uint16_t value;
    friend bool operator==(const BusWrite&, const BusWrite&) = default;
};

struct BusCounters {
    uint64_t byte_writes = 0;
    uint64_t word_writes = 0;
    uint64_t port_writes = 0;
};

class GraphicsMemory {
  public:
    // The planes read as cleared until the first write makes them: a tool that never draws
    // never clears their 128 KB. The rest as reset() leaves it.
    GraphicsMemory() { reset_registers(); }
    // A machine just switched on: planes cleared, charger off, display off.
    void reset();

    void port_out(uint16_t port, uint8_t value);
    // Offsets into segment A800h; a word's lower-addressed byte is its low byte.
    void write_byte(uint16_t offset, uint8_t value);
    void write_word(uint16_t offset, uint16_t value);
    // count writes of the same word at offset, offset + 2 and on, as one rep stosw makes them.
    void fill_words(uint16_t offset, uint16_t value, int count);

    const std::array<uint8_t, plane_size>& plane(int index) const {
        return planes_ ? (*planes_)[index] : blank_plane_;
    }
    // The 4-bit colour number of a pixel.
    int pixel(int x, int y) const;

    bool charger_on() const { return (mode_ & 0x80) != 0; }
    uint8_t charger_mode() const { return mode_; }
    bool sixteen_colour_mode() const { return sixteen_colours_; }
    bool display_on() const { return display_on_; }
    void set_display_on(bool on) { display_on_ = on; }
    void set_display_mode(uint8_t ch) { display_mode_ = ch; }
    uint8_t display_mode() const { return display_mode_; }

    const BusCounters& counters() const { return counters_; }
    // When set, every write is also appended to this log (tests only).
    void set_log(std::vector<BusWrite>* log) { log_ = log; }

    bool row_dirty(int y) const { return row_dirty_[y]; }
    bool any_dirty() const { return any_dirty_; }
    void clear_dirty();
    void mark_all_dirty();

  private:
    // Everything but the planes, as a machine just switched on has it.
    void reset_registers();
    // length bytes from offset on, pattern[0] at even distances from offset and pattern[1] at
    // odd ones, each a mask for the charger or the value itself.
    void store(uint16_t offset, const uint8_t pattern[2], int length);

    using Planes = std::array<std::array<uint8_t, plane_size>, plane_count>;
    // The planes, made cleared by the first store.
    Planes& written_planes();

    std::unique_ptr<Planes> planes_;
    // What every plane reads as before anything is written; never written itself.
    static std::array<uint8_t, plane_size> blank_plane_;
    std::array<bool, graphics_height> row_dirty_{};
    bool any_dirty_ = true;
    uint8_t mode_ = 0;
    std::array<uint8_t, plane_count> tile_{};
    int tile_index_ = 0;
    bool sixteen_colours_ = false;
    bool display_on_ = false;
    uint8_t display_mode_ = 0;
    BusCounters counters_{};
    std::vector<BusWrite>* log_ = nullptr;
};

// The colours of a PC-98 after its BIOS reset in 16-colour mode, as 4-bit levels (0..15) of
// green, red and blue. The system never loads a palette; hosts only show this one.
struct PaletteEntry {
    uint8_t red, green, blue;
};
extern const std::array<PaletteEntry, 16> reset_palette;
// The 8 digital text colours, indexed by the attribute's colour number, as 8-bit RGB.
struct Rgb {
    uint8_t red, green, blue;
};
extern const std::array<Rgb, 8> text_colours;
Rgb palette_rgb(int colour);

}  // namespace platform
