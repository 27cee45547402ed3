/*
 * Turns a Fonts object into one byte string and builds a Fonts from such bytes again. Both
 * directions walk the JIS positions by the same index, and the presence bits tell which positions
 * have a stored glyph. A change to the layout has to be made in encode_glyph_table, the Fonts
 * constructor and fixed_part together.
 */
#include "host/picture/glyph_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

constexpr char magic[] = "RUPAGLY1";
constexpr std::size_t magic_size = sizeof magic - 1;
constexpr int jis_first = 0x21;
constexpr int jis_last = 0x7E;
constexpr int jis_span = jis_last - jis_first + 1;
constexpr std::size_t full_positions = jis_span * jis_span;
constexpr std::size_t half_bytes = 256 * glyph_height;
constexpr std::size_t full_glyph_bytes = 2 * glyph_height;
// Rounded up to whole bytes: 94 x 94 = 8836 positions take 1105 bytes, the last of them half used.
constexpr std::size_t presence_bytes = (full_positions + 7) / 8;
constexpr std::size_t fixed_part = magic_size + half_bytes + full_glyph_bytes + presence_bytes;

void put_full(std::vector<uint8_t>& out, const FullGlyph& glyph) {
    for (const uint16_t row : glyph) {
        out.push_back(static_cast<uint8_t>(row >> 8));
        out.push_back(static_cast<uint8_t>(row & 0xFF));
    }
}

FullGlyph get_full(const uint8_t* in) {
    FullGlyph glyph{};
    for (std::size_t row = 0; row < glyph.size(); ++row)
        glyph[row] = static_cast<uint16_t>(in[2 * row] << 8 | in[2 * row + 1]);
    return glyph;
}

std::runtime_error broken_table(const char* why) {
    return std::runtime_error(std::string("the glyph table is broken: ") + why);
}

}  // namespace

// Two JIS rows share one lead byte: the odd row takes the lower trail bytes, the even row those
// from 9Fh up. So 2121h becomes 8140h and 3021h becomes 889Fh.
uint16_t jis_to_sjis(uint16_t jis) {
    const int row = jis >> 8;
    const int cell = jis & 0xFF;
    // Rows above 5Eh jump over A0h..DFh, which are no lead bytes in Shift-JIS: row 5Eh gives 9Fh,
    // row 5Fh gives E0h.
    const int lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
    int trail;
    // The extra 1 steps over trail byte 7Fh: cell 5Fh gives 7Eh, cell 60h gives 80h.
    if (row % 2 != 0)
        trail = cell + 0x1F + (cell >= 0x60 ? 1 : 0);
    else
        trail = cell + 0x7E;
    return static_cast<uint16_t>(lead << 8 | trail);
}

std::vector<uint8_t> encode_glyph_table(const Fonts& fonts) {
    std::vector<uint8_t> out(magic, magic + magic_size);
    for (int byte = 0; byte < 256; ++byte) {
        const HalfGlyph& glyph = fonts.half(static_cast<uint8_t>(byte));
        out.insert(out.end(), glyph.begin(), glyph.end());
    }
    // Bytes that are no Shift-JIS pair give the stand-in.
    const FullGlyph stand_in = fonts.full(0, 0);
    put_full(out, stand_in);
    std::vector<uint8_t> presence(presence_bytes, 0);
    std::vector<uint8_t> glyphs;
    for (std::size_t index = 0; index < full_positions; ++index) {
        // Index 95 is row 22h, cell 22h.
        const auto jis = static_cast<uint16_t>((jis_first + index / jis_span) << 8 |
                                               (jis_first + index % jis_span));
        const uint16_t sjis = jis_to_sjis(jis);
        const FullGlyph& glyph =
            fonts.full(static_cast<uint8_t>(sjis >> 8), static_cast<uint8_t>(sjis & 0xFF));
        if (glyph == stand_in) continue;
        presence[index / 8] = static_cast<uint8_t>(presence[index / 8] | 0x80 >> index % 8);
        put_full(glyphs, glyph);
    }
    out.insert(out.end(), presence.begin(), presence.end());
    out.insert(out.end(), glyphs.begin(), glyphs.end());
    return out;
}

Fonts::Fonts(std::span<const uint8_t> table)
    : full_(full_positions), full_present_(full_positions, false) {
    // The length is tested first, so that memcmp and the reads of the fixed part stay inside the
    // table.
    if (table.size() < fixed_part || std::memcmp(table.data(), magic, magic_size) != 0)
        throw broken_table("it does not start as one");
    const uint8_t* at = table.data() + magic_size;
    for (HalfGlyph& glyph : half_) {
        std::copy(at, at + glyph_height, glyph.begin());
        at += glyph_height;
    }
    full_stand_in_ = get_full(at);
    at += full_glyph_bytes;
    const uint8_t* presence = at;
    at += presence_bytes;
    std::size_t present = 0;
    // Counting the bits before reading a glyph gives the exact length to expect, so the second
    // pass cannot run past the end; surplus bytes are refused too.
    for (std::size_t index = 0; index < full_positions; ++index)
        if (presence[index / 8] & 0x80 >> index % 8) ++present;
    if (table.size() != fixed_part + present * full_glyph_bytes)
        throw broken_table("its length does not match its glyphs");
    for (std::size_t index = 0; index < full_positions; ++index) {
        if (presence[index / 8] & 0x80 >> index % 8) {
            full_[index] = get_full(at);
            full_present_[index] = true;
            at += full_glyph_bytes;
        }
    }
}

}  // namespace host
