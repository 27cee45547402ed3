#include "pc98/graphics.h"

#include "platform/dos.h"

namespace {
constexpr int16_t screen_right = 639;
constexpr int16_t screen_bottom = 399;
constexpr int16_t bytes_per_row = 80;
constexpr int16_t pixels_per_group = 16;
constexpr int16_t pixels_per_byte = 8;
constexpr int16_t bytes_per_group = 2;
constexpr int16_t colour_planes = 4;
constexpr uint16_t full_word = 0xFFFF;
constexpr uint8_t leftmost_pixel_bit = 0x80;

constexpr uint16_t port_grcg_mode = 0x7C;
constexpr uint16_t port_grcg_tile = 0x7E;
constexpr uint16_t port_mode_f2 = 0x6A;
constexpr uint8_t grcg_read_modify_write_all_planes = 0xC0;
constexpr uint8_t grcg_off = 0x00;
constexpr uint8_t tile_set = 0xFF;
constexpr uint8_t tile_clear = 0x00;
constexpr uint8_t display_mode_640x400_colour = 0xC0;
constexpr uint8_t mode_f2_unlock = 0x41;
constexpr uint8_t mode_f2_sixteen_colours = 0x01;

// Clip codes of a line end point.
constexpr int16_t clip_left = 1;
// The four codes are separate bits, so a point off a corner carries two of them and two codes can
// be compared with a single AND.
constexpr int16_t clip_right = 2;
constexpr int16_t clip_below = 4;
constexpr int16_t clip_above = 8;
constexpr int clip_attempts = 4;

// Edge flags of a rectangle: the edges that lie off the screen.
constexpr int16_t edge_top = 1;
constexpr int16_t edge_bottom = 2;
constexpr int16_t edge_left = 4;
constexpr int16_t edge_right = 8;
constexpr int16_t all_edges = edge_top | edge_bottom | edge_left | edge_right;

constexpr int32_t fraction_one = 65536;  // one pixel in the 16-bit fraction accumulator

// Pixel p of a 16-pixel group as it lies in a little-endian word: pixels 0 to 7 in the low
// (lower-addressed) byte, pixels 8 to 15 in the high byte, the leftmost in bit 7 of each.
constexpr uint16_t group_pixel_bit(int p) {
    return p < pixels_per_byte ? static_cast<uint16_t>(leftmost_pixel_bit >> p)
                               : static_cast<uint16_t>((leftmost_pixel_bit >> (p - pixels_per_byte))
                                                       << pixels_per_byte);
}

// Both ends are included. Pixels 4 to 11 give 0F in the low byte and F0 in the high byte, so
// 0xF00F.
constexpr uint16_t pixel_range_mask(int first, int last) {
    uint16_t mask = 0;
    for (int p = first; p <= last; ++p) mask = static_cast<uint16_t>(mask | group_pixel_bit(p));
    return mask;
}

constexpr uint16_t left_mask(int p) {
    return pixel_range_mask(p, pixels_per_group - 1);
}
constexpr uint16_t right_mask(int p) {
    return pixel_range_mask(0, p);
}
constexpr uint16_t pixel_mask(int p) {
    return group_pixel_bit(p);
}

// Expects a point on the screen. The offset is that of the whole 16-pixel group: x = 37, y = 2
// gives 2 * 80 + 2 * 2 = 164.
uint16_t word_offset(int16_t x, int16_t y) {
    return static_cast<uint16_t>(y * bytes_per_row + bytes_per_group * (x / pixels_per_group));
}

// The mode write comes first because it also resets the tile register to plane 0; the four tile
// writes then fill planes 0 to 3 in turn. Colour 5 sends FF, 00, FF, 00. Bits above the lowest
// four are ignored.
void charger_on(int16_t colour) {
    platform::port_out(port_grcg_mode, grcg_read_modify_write_all_planes);
    for (int plane = 0; plane < colour_planes; ++plane) {
        platform::port_out(port_grcg_tile, ((colour >> plane) & 1) ? tile_set : tile_clear);
    }
}

// Has to follow every charger_on, or later plain writes to video memory would still be taken as
// masks.
void charger_off() {
    platform::port_out(port_grcg_mode, grcg_off);
}

// One row from xa to xb (both on the screen, xa <= xb), one word per 16-pixel group.
void write_row(int16_t y, int16_t xa, int16_t xb) {
    const int16_t a = static_cast<int16_t>(xa / pixels_per_group);
    const int16_t b = static_cast<int16_t>(xb / pixels_per_group);
    const uint16_t left = left_mask_table[xa % pixels_per_group];
    const uint16_t right = right_mask_table[xb % pixels_per_group];
    const uint16_t row_start = static_cast<uint16_t>(y * bytes_per_row);
    if (a == b) {
        platform::vram_write_word(static_cast<uint16_t>(row_start + bytes_per_group * a),
                                  static_cast<uint16_t>(left & right));
        return;
    }
    platform::vram_write_word(static_cast<uint16_t>(row_start + bytes_per_group * a), left);
    platform::vram_fill_words(static_cast<uint16_t>(row_start + bytes_per_group * (a + 1)),
                              full_word, b - a - 1);
    platform::vram_write_word(static_cast<uint16_t>(row_start + bytes_per_group * b), right);
}

// Addresses single bytes, so the byte order of the word masks plays no part: x = 13 is byte 1 of
// the row with mask 0x80 >> 5 = 0x04.
void write_pixel_byte(int16_t x, int16_t y) {
    platform::vram_write_byte(static_cast<uint16_t>(y * bytes_per_row + x / pixels_per_byte),
                              static_cast<uint8_t>(leftmost_pixel_bit >> (x % pixels_per_byte)));
}

// Zero means the point is on the screen. At most one horizontal and one vertical bit can be set.
int16_t clip_code(int16_t x, int16_t y) {
    int16_t code = 0;
    if (x < 0) code |= clip_left;
    if (x > screen_right) code |= clip_right;
    if (y < 0) code |= clip_above;
    if (y > screen_bottom) code |= clip_below;
    return code;
}

// Moves (x, y) along the line towards (xq, yq) onto the screen edge that the first bit of its
// code names, in the order above, below, left, right, and returns its new code. The differences
// wrap as 16-bit values, the product is 32 bits and the quotient is cut to 16 bits.
int16_t clip_end_point(int16_t& x, int16_t& y, int16_t code, int16_t xq, int16_t yq) {
    // The caller passes a nonzero code and has already ruled out a bit shared with the other end
    // point. That other point therefore lies at a different y here, or a different x in the second
    // half, and the divisor cannot be zero.
    if (code & (clip_above | clip_below)) {
        const int16_t edge = (code & clip_above) ? int16_t{0} : screen_bottom;
        const int32_t product =
            int32_t{static_cast<int16_t>(edge - y)} * int32_t{static_cast<int16_t>(xq - x)};
        // For (-10, -20) towards (90, 80) the product is 20 * 100 = 2000, divided by 100 is 20, so
        // the point moves to (10, 0) and its new code is 0. The division drops the fraction
        // towards zero.
        const auto quotient = static_cast<int16_t>(product / int32_t{static_cast<int16_t>(yq - y)});
        x = static_cast<int16_t>(x + quotient);
        y = edge;
        // y now lies on an edge row of the screen, so only x can still be outside.
        if (x < 0) return clip_left;
        if (x > screen_right) return clip_right;
        return 0;
    }
    // Reached only when neither vertical bit is set, so the code is left or right.
    const int16_t edge = (code & clip_left) ? int16_t{0} : screen_right;
    const int32_t product =
        int32_t{static_cast<int16_t>(edge - x)} * int32_t{static_cast<int16_t>(yq - y)};
    const auto quotient = static_cast<int16_t>(product / int32_t{static_cast<int16_t>(xq - x)});
    y = static_cast<int16_t>(y + quotient);
    x = edge;
    if (y < 0) return clip_above;
    if (y > screen_bottom) return clip_below;
    return 0;
}

// Collects the pixels of a flat line that share a row and a 16-pixel group into one word.
struct PendingWord {
    uint16_t offset = 0;
    // Zero as long as no pixel has been collected.
    uint16_t mask = 0;
};

// Writes the collected word only when the next pixel falls in another group or row. The last word
// therefore stays pending, and the caller has to write it.
void add_flat_pixel(PendingWord& pending, int16_t x, int16_t y) {
    const uint16_t offset = word_offset(x, y);
    if (pending.mask != 0 && pending.offset != offset) {
        platform::vram_write_word(pending.offset, pending.mask);
        pending.mask = 0;
    }
    pending.offset = offset;
    pending.mask = static_cast<uint16_t>(pending.mask | pixel_mask_table[x % pixels_per_group]);
}

// Both end points on the screen.
void draw_clipped_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Sorts the end points so that x never decreases; the same two points given in either order
    // produce the same pixels.
    int16_t x = x1, y = y1, yr = y2, xr = x2;
    if (x2 < x1) {
        x = x2;
        y = y2;
        xr = x1;
        yr = y1;
    }
    const int16_t dx = static_cast<int16_t>(xr - x);
    const int16_t dy = static_cast<int16_t>(yr - y);
    const int16_t n = dy < 0 ? static_cast<int16_t>(-dy) : dy;
    const int16_t y_step = dy < 0 ? int16_t{-1} : int16_t{1};
    // Starts at the left point's y rather than 0, which decides where the first carry falls.
    auto accumulator = static_cast<uint16_t>(y);

    // The slope decides the method. A fraction of n / dx below 1 fits the 16-bit step, whereas n
    // == dx would give 65536 and be cut to 0, so the diagonal has its own branch. That branch also
    // takes a line clipped to a single point, where both are 0 and a division would fail.
    if (n < dx) {
        // The share of a row gained per column. With dx = 4 and n = 1 it is 16384; starting from
        // an accumulator of 0, the fourth addition reaches 65536, which exceeds 0xFFFF and moves y
        // by one row.
        const auto step = static_cast<uint16_t>(int32_t{n} * fraction_one / dx);
        PendingWord pending;
        add_flat_pixel(pending, x, y);
        // The left pixel is already collected, so dx further steps make dx + 1 pixels.
        for (int16_t i = 0; i < dx; ++i) {
            const uint32_t sum = uint32_t{accumulator} + step;
            accumulator = static_cast<uint16_t>(sum);
            if (sum > full_word) y = static_cast<int16_t>(y + y_step);
            ++x;
            add_flat_pixel(pending, x, y);
        }
        // The group that was still being collected when the loop ended.
        platform::vram_write_word(pending.offset, pending.mask);
    } else if (n == dx) {
        for (int16_t i = 0; i <= dx; ++i) {
            write_pixel_byte(x, y);
            ++x;
            y = static_cast<int16_t>(y + y_step);
        }
    } else {
        // The roles are swapped: y moves on each pass and x only on a carry. Each pixel is on a
        // new row, so there is nothing to gather into words. Here n exceeds dx and is therefore
        // never zero.
        const auto step = static_cast<uint16_t>(int32_t{dx} * fraction_one / n);
        for (int16_t i = 0; i <= n; ++i) {
            write_pixel_byte(x, y);
            const uint32_t sum = uint32_t{accumulator} + step;
            accumulator = static_cast<uint16_t>(sum);
            if (sum > full_word) ++x;
            y = static_cast<int16_t>(y + y_step);
        }
    }
}
}  // namespace

// The extern declarations in the header give these tables external linkage, although constexpr
// alone would keep them local, and let the functions above use them before this definition.
constexpr uint16_t left_mask_table[16] = {
    left_mask(0),  left_mask(1),  left_mask(2),  left_mask(3), left_mask(4),  left_mask(5),
    left_mask(6),  left_mask(7),  left_mask(8),  left_mask(9), left_mask(10), left_mask(11),
    left_mask(12), left_mask(13), left_mask(14), left_mask(15)};
constexpr uint16_t right_mask_table[16] = {
    right_mask(0),  right_mask(1),  right_mask(2),  right_mask(3), right_mask(4),  right_mask(5),
    right_mask(6),  right_mask(7),  right_mask(8),  right_mask(9), right_mask(10), right_mask(11),
    right_mask(12), right_mask(13), right_mask(14), right_mask(15)};
constexpr uint16_t pixel_mask_table[16] = {
    pixel_mask(0),  pixel_mask(1),  pixel_mask(2),  pixel_mask(3), pixel_mask(4),  pixel_mask(5),
    pixel_mask(6),  pixel_mask(7),  pixel_mask(8),  pixel_mask(9), pixel_mask(10), pixel_mask(11),
    pixel_mask(12), pixel_mask(13), pixel_mask(14), pixel_mask(15)};

// The word 0x1234 has 34 at the lower address: 7F FF in memory is 0xFF7F.
static_assert(left_mask_table[0] == 0xFFFF && left_mask_table[1] == 0xFF7F &&
              left_mask_table[7] == 0xFF01 && left_mask_table[8] == 0xFF00 &&
              left_mask_table[15] == 0x0100);
static_assert(right_mask_table[0] == 0x0080 && right_mask_table[1] == 0x00C0 &&
              right_mask_table[7] == 0x00FF && right_mask_table[8] == 0x80FF &&
              right_mask_table[15] == 0xFFFF);
static_assert(pixel_mask_table[0] == 0x0080 && pixel_mask_table[1] == 0x0040 &&
              pixel_mask_table[7] == 0x0001 && pixel_mask_table[8] == 0x8000 &&
              pixel_mask_table[15] == 0x0100);

void setup_graphics_display() {
    platform::bios_set_graphics_display_mode(display_mode_640x400_colour);
    // The two values go to the same port in this order, and the display is started only after the
    // mode and colours are set.
    platform::port_out(port_mode_f2, mode_f2_unlock);
    platform::port_out(port_mode_f2, mode_f2_sixteen_colours);
    platform::bios_start_graphics_display();
}

// Expects x1 <= x2 and y1 <= y2; reversed corners draw nothing, and equal ones give a single row
// or column. The early returns all come before charger_on, so none of them leaves the charger
// switched on.
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    if (y1 > screen_bottom) return;
    if (y1 < 0) y1 = 0;
    // Tested after y1 is raised to 0, so it also drops a box wholly above the screen: y from -30
    // to -10 becomes 0 to -10.
    if (y2 < y1) return;
    if (y2 > screen_bottom) y2 = screen_bottom;
    if (x1 > screen_right) return;
    if (x1 < 0) x1 = 0;
    if (x2 < x1) return;
    if (x2 > screen_right) x2 = screen_right;

    charger_on(colour);
    for (int16_t y = y1; y <= y2; ++y) write_row(y, x1, x2);
    charger_off();
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    // A level line is one row write, with its ends sorted because write_row needs xa <= xb.
    if (y1 == y2) {
        int16_t xa = x1 < x2 ? x1 : x2;
        int16_t xb = x1 < x2 ? x2 : x1;
        if (xa > screen_right || xb < 0 || y1 > screen_bottom || y1 < 0) return;
        if (xa < 0) xa = 0;
        if (xb > screen_right) xb = screen_right;
        charger_on(colour);
        write_row(y1, xa, xb);
        charger_off();
        return;
    }

    int16_t c1 = clip_code(x1, y1);
    int16_t c2 = clip_code(x2, y2);
    // Clips the first end point, then the second, then each once more; each step is followed
    // by the test whether the line is decided.
    for (int attempt = 0;; ++attempt) {
        // A shared bit means both ends lie beyond the same edge, so no part of the line can be
        // visible.
        if ((c1 & c2) != 0) return;
        if (c1 == 0 && c2 == 0) break;
        if (attempt == clip_attempts) return;
        // Even attempts belong to the first end, odd ones to the second, and an end already on the
        // screen lets its turn pass. One step settles one axis, so an end above and to the left
        // may need both its turns: first to y = 0, then to x = 0.
        if (attempt % 2 == 0) {
            if (c1 != 0) c1 = clip_end_point(x1, y1, c1, x2, y2);
        } else {
            if (c2 != 0) c2 = clip_end_point(x2, y2, c2, x1, y1);
        }
    }

    charger_on(colour);
    // The slope is worked out anew from the clipped ends, not from the points passed in.
    draw_clipped_line(x1, y1, x2, y2);
    charger_off();
}

void draw_rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    int16_t edges = 0;
    if (y1 > screen_bottom) return;
    if (y1 < 0) {
        y1 = 0;
        edges |= edge_top;
    }
    if (y2 > screen_bottom) {
        // Unlike x2, y2 is not cut to the screen: once edge_bottom is set, the side rows stop at
        // screen_bottom and the bottom row is skipped, so y2 is not used again.
        edges |= edge_bottom;
    } else if (y2 <= y1) {
        return;
    }
    if (x1 > screen_right) return;
    if (x1 < 0) {
        x1 = 0;
        edges |= edge_left;
    }
    if (x2 > screen_right) {
        x2 = screen_right;
        edges |= edge_right;
    } else if (x2 < x1) {
        return;
    }
    // The outline surrounds the whole screen, so none of it would show.
    if (edges == all_edges) return;

    charger_on(colour);
    // A side off the screen gets an empty mask, so no false edge appears at the column where x1 or
    // x2 was cut.
    const uint16_t lp = (edges & edge_left) ? uint16_t{0} : pixel_mask_table[x1 % pixels_per_group];
    const uint16_t rp =
        (edges & edge_right) ? uint16_t{0} : pixel_mask_table[x2 % pixels_per_group];
    const bool one_group = x1 / pixels_per_group == x2 / pixels_per_group;

    if (!(edges & edge_top)) write_row(y1, x1, x2);
    // The top and bottom rows already contain the corners, so the sides run between them: y 10 to
    // 20 leaves rows 11 to 19. A top edge off the screen has no row of its own, and the sides then
    // start at row 0.
    const int16_t first_side_row = (edges & edge_top) ? y1 : static_cast<int16_t>(y1 + 1);
    const int16_t last_side_row =
        (edges & edge_bottom) ? screen_bottom : static_cast<int16_t>(y2 - 1);
    if ((edges & (edge_left | edge_right)) != (edge_left | edge_right)) {
        for (int16_t y = first_side_row; y <= last_side_row; ++y) {
            // Both sides share a word here and go out in one write: x1 = 2 and x2 = 6 give 0x0020
            // | 0x0002 = 0x0022.
            if (one_group) {
                platform::vram_write_word(word_offset(x1, y), static_cast<uint16_t>(lp | rp));
                continue;
            }
            if (lp != 0) platform::vram_write_word(word_offset(x1, y), lp);
            if (rp != 0) platform::vram_write_word(word_offset(x2, y), rp);
        }
    }
    if (!(edges & edge_bottom)) write_row(y2, x1, x2);
    charger_off();
}
