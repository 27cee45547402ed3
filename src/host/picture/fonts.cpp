#include "host/picture/fonts.h"

// A build with only the glyph table (the browser's) has no FreeType.
#ifndef RUPA_GLYPH_TABLE_ONLY
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/descriptor_io.h"

namespace host {

namespace {

constexpr const char* default_font_directory = "/usr/share/fonts/X11/misc";
constexpr const char* half_font_file = "shnm8x16r.pcf.gz";
constexpr const char* full_font_file = "shnmk16.pcf.gz";
constexpr const char* font_package = "xfonts-shinonome";
// Far more than any bitmap font (shnmk16.pcf.gz is under 300 KB): a larger file is none.
constexpr std::size_t largest_font_file = std::size_t{64} << 20;

constexpr int jis_first = 0x21;
constexpr int jis_last = 0x7E;
constexpr int jis_span = jis_last - jis_first + 1;  // 94 rows, 94 cells a row
constexpr uint16_t jis_geta_mark = 0x222E;          // 〓, the usual mark for a missing character

// The bytes that have a character in JIS X 0201: roman letters and signs, half-width katakana.
constexpr bool is_jis_x0201_character(int byte) {
    return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF);
}

#ifndef RUPA_GLYPH_TABLE_ONLY
struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

std::runtime_error font_error(const std::string& path, const std::string& problem) {
    return std::runtime_error("cannot read the font " + path + " (" + problem +
                              "): install the Debian package " + font_package +
                              ", or set RUPA_FONT_DIR to a folder holding " + half_font_file +
                              " and " + full_font_file);
}

// A bitmap font face of glyph_height pixels, its own encoding (JIS) selected.
class BitmapFace {
  public:
    BitmapFace(FT_Library library, const std::string& path) : bytes_(font_bytes(path)) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0,
                               &face) != 0)
            throw font_error(path, "not a font FreeType can read");
        face_.reset(face);
        if (face->num_charmaps < 1 || face->num_fixed_sizes < 1)
            throw font_error(path, "not a bitmap font with an encoding");
        // PCF fonts carry their X11 encoding (here JIS) as their only charmap, which FreeType
        // does not select by itself.
        FT_Set_Charmap(face, face->charmaps[0]);
        if (FT_Select_Size(face, 0) != 0) throw font_error(path, "no bitmap size");
        ascender_ = static_cast<int>(face->size->metrics.ascender >> 6);
    }

    // The glyph of a code as rows of bits, leftmost pixel in bit width-1; false when the font
    // has none.
    template <typename Row, std::size_t N>
    bool render(unsigned long code, int width, std::array<Row, N>& rows) const {
        // Cleared before the first return, so a failed render leaves a blank glyph and no old
        // bits.
        rows.fill(0);
        const FT_UInt index = FT_Get_Char_Index(face_.get(), code);
        // Index 0 is FreeType's answer for a code the font lacks.
        if (index == 0) return false;
        if (FT_Load_Glyph(face_.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            return false;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
        // Both values count up from the baseline, rows count down: an ascender of 14 and a
        // bitmap_top of 12 start the bitmap in row 2. Pixels that fall outside the cell are
        // dropped below.
        const int top = ascender_ - slot->bitmap_top;
        for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
            const int row = top + y;
            if (row < 0 || row >= static_cast<int>(N)) continue;
            // pitch is the distance between rows in bytes, which padding can make larger than the
            // width needs.
            const unsigned char* line = bitmap.buffer + y * bitmap.pitch;
            for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
                const int column = slot->bitmap_left + x;
                if (column < 0 || column >= width) continue;
                if (line[x / 8] & (0x80 >> (x % 8)))
                    rows[row] = static_cast<Row>(rows[row] | 1u << (width - 1 - column));
            }
        }
        return true;
    }

  private:
    // The file's bytes, read by us: only a regular file, opened without waiting, so that a FIFO
    // or a device under the font's name cannot hold the start up. FreeType unpacks the gzip.
    static std::vector<FT_Byte> font_bytes(const std::string& path) {
        RegularFile file = read_regular_file(path, largest_font_file);
        switch (file.fault) {
            case ReadFault::none:
                return std::move(file.bytes);
            case ReadFault::cannot_open:
                throw font_error(path, file.open_error == ENOENT ? "no such file"
                                                                 : std::strerror(file.open_error));
            case ReadFault::not_regular:
                throw font_error(path, "not a regular file");
            case ReadFault::too_large:
                throw font_error(path, "too large");
            case ReadFault::cannot_read:
                break;
        }
        throw font_error(path, "cannot be read");
    }

    std::vector<FT_Byte> bytes_;  // FreeType reads the face from them while it lives
    FaceHandle face_;
    int ascender_ = 0;
};
#endif

// A hollow box: rows 2 and 13 are 7Eh, solid from column 1 to 6, and the rows between are 42h,
// just those two edges. The blank margin keeps neighbouring boxes apart.
constexpr HalfGlyph make_half_box() {
    HalfGlyph box{};
    constexpr int top = 2, bottom = 13;
    for (int row = top; row <= bottom; ++row)
        box[row] = (row == top || row == bottom) ? 0x7E : 0x42;
    return box;
}

// What a byte with no character shows.
constexpr HalfGlyph half_box = make_half_box();

// The same outline at double width, from column 1 to 14 in rows 1 to 14.
constexpr FullGlyph make_full_box() {
    FullGlyph box{};
    constexpr int top = 1, bottom = 14;
    for (int row = top; row <= bottom; ++row)
        box[row] = (row == top || row == bottom) ? 0x7FFE : 0x4002;
    return box;
}

// Needs both bytes in 21h..7Eh, or the result leaves the table. 2121h gives 0, 222Eh gives 94 + 13
// = 107 and 7E7Eh gives 8835, the last entry.
int full_index(uint16_t jis) {
    return ((jis >> 8) - jis_first) * jis_span + ((jis & 0xFF) - jis_first);
}

}  // namespace

std::string font_directory() {
    const char* configured = std::getenv("RUPA_FONT_DIR");
    // A variable set to nothing counts as not set.
    if (configured != nullptr && *configured != '\0') return configured;
    return default_font_directory;
}

uint16_t sjis_to_jis(uint8_t lead, uint8_t trail) {
    // Shift-JIS packs two JIS rows into one lead byte; the trail byte tells which of the two.
    const bool low_lead = lead >= 0x81 && lead <= 0x9F;
    const bool high_lead = lead >= 0xE0 && lead <= 0xEF;
    const bool trail_ok = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
    if (!(low_lead || high_lead) || !trail_ok) return 0;
    // The second row of the lead byte's pair: 81h gives 22h and 9Fh gives 5Eh. The other base lets
    // E0h carry on from there with 60h.
    int row = (lead - (low_lead ? 0x70 : 0xB0)) * 2;
    int cell;
    if (trail < 0x9F) {
        row -= 1;
        // First row of the pair. Trail 7Fh is unused, so the bytes after it move down by one: 7Eh
        // is cell 5Fh and 80h is cell 60h.
        cell = trail - 0x1F - (trail >= 0x80 ? 1 : 0);
    } else {
        // Second row, 9Fh to FCh onto 21h to 7Eh: the bytes 81h ACh give 222Eh.
        cell = trail - 0x7E;
    }
    if (row < jis_first || row > jis_last || cell < jis_first || cell > jis_last) return 0;
    return static_cast<uint16_t>(row << 8 | cell);
}

#ifndef RUPA_GLYPH_TABLE_ONLY
// The order is relied on: the constructor takes the first as the one-byte font and the second as
// the full-width one. Whether the files exist is not checked here.
std::array<std::string, 2> font_files(const std::string& directory) {
    const std::filesystem::path folder(directory);
    return {(folder / half_font_file).string(), (folder / full_font_file).string()};
}

Fonts::Fonts(const std::string& directory)
    : full_(static_cast<std::size_t>(jis_span * jis_span)),
      full_present_(static_cast<std::size_t>(jis_span * jis_span), false) {
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0) throw std::runtime_error("cannot start FreeType");
    // Declared ahead of the faces so that it is destroyed after them; closing the library discards
    // its faces too, and closing them again would free them twice.
    const LibraryHandle library(raw);
    const std::array<std::string, 2> files = font_files(directory);

    const BitmapFace half_face(library.get(), files[0]);
    for (int byte = 0; byte < 256; ++byte) {
        // Bytes outside JIS X 0201 get the box without asking the font, even if it has a glyph
        // there. Every entry is filled, so half can index with no check.
        if (!is_jis_x0201_character(byte) ||
            !half_face.render(static_cast<unsigned long>(byte), half_glyph_width, half_[byte]))
            half_[byte] = half_box;
    }

    const BitmapFace full_face(library.get(), files[1]);
    for (int row = jis_first; row <= jis_last; ++row) {
        for (int cell = jis_first; cell <= jis_last; ++cell) {
            const auto jis = static_cast<uint16_t>(row << 8 | cell);
            const auto index = static_cast<std::size_t>(full_index(jis));
            full_present_[index] = full_face.render(jis, full_glyph_width, full_[index]);
        }
    }
    const auto geta = static_cast<std::size_t>(full_index(jis_geta_mark));
    full_stand_in_ = full_present_[geta] ? full_[geta] : make_full_box();
}
#endif

const FullGlyph& Fonts::full(uint8_t lead, uint8_t trail) const {
    const uint16_t jis = sjis_to_jis(lead, trail);
    // Must come before full_index, which would turn 0 into a negative position.
    if (jis == 0) return full_stand_in_;
    const auto index = static_cast<std::size_t>(full_index(jis));
    return full_present_[index] ? full_[index] : full_stand_in_;
}

}  // namespace host
