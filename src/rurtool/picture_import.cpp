/*
 * Turns the bytes of a picture file into filled and empty cells plus a grey value for each cell.
 * read_picture_file reads the file once and picks the parser by its first bytes: the PNG
 * signature, then P and a digit for Netpbm, and text for the rest. Each parser checks both sides
 * against largest_side before it makes the Picture, so a header cannot ask for unbounded memory.
 * The PBM and text parsers do not know the path, so read_picture_file puts it before their
 * messages, while read_png does so itself.
 */
#include "rurtool/picture_import.h"

#include <cctype>
#include <vector>

#include "rurtool/input_file.h"
#include "rurtool/runtime_library.h"
#include "rurtool/tool_error.h"

#ifdef RUPA_RURTOOL_PNG
#include <png.h>
#endif

namespace rurtool {

namespace {

constexpr char title_prefix[] = "title: ";
constexpr char filled_mark = '#';
constexpr char empty_mark = '.';
constexpr char png_signature[] = "\x89PNG\r\n\x1a\n";
// Leaves out the NUL that ends the literal, which is no part of the signature.
constexpr std::size_t png_signature_size = 8;
// Far beyond any board, and small enough to hold in memory whatever the header claims.
constexpr long largest_side = 4096;
constexpr int bits_per_byte = 8;
// Grey 127 fills a cell and 128 leaves it empty; alpha works the other way round, with 128 already
// counting as opaque.
constexpr unsigned char dark_below = 128;
constexpr unsigned char opaque_from = 128;
constexpr std::size_t grey_alpha_channels = 2;
constexpr unsigned opaque_white = 255;

// "4,096 pixels a side", as the messages name the limit.
std::string side_limit_text(const char* unit = "pixels") {
    // Adding 1000 and dropping the first digit keeps the leading zero: 4096 % 1000 is 96, 1096
    // loses its 1, and the text is "4,096".
    return std::to_string(largest_side / 1000) + "," +
           std::to_string(largest_side % 1000 + 1000).substr(1) + " " + unit + " a side";
}

#ifdef RUPA_RURTOOL_PNG
// The libpng functions make calls, from the library opened at the first PNG image (or
// linked in).
struct Png {
    // The types come from the declarations in png.h, so a call through these pointers is checked
    // like a direct one.
    decltype(&png_image_begin_read_from_memory) image_begin_read_from_memory = nullptr;
    decltype(&png_image_finish_read) image_finish_read = nullptr;
    decltype(&png_image_free) image_free = nullptr;
};

const Png& png() {
    return library_functions<Png>(
        "libpng16.so.16",
        [](RuntimeLibrary& library, Png& p) {
            library.find(p.image_begin_read_from_memory,
                         RURTOOL_FUNCTION(png_image_begin_read_from_memory));
            library.find(p.image_finish_read, RURTOOL_FUNCTION(png_image_finish_read));
            library.find(p.image_free, RURTOOL_FUNCTION(png_image_free));
        },
        "PNG images are read with libpng");
}
#endif

bool starts_with(const std::string& text, const char* prefix, std::size_t length) {
    return text.size() >= length && text.compare(0, length, prefix, length) == 0;
}

// Also removes the carriage return of a CRLF line end. The cast is needed because isspace is
// undefined for negative char values.
std::string trimmed_right(std::string line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// Reads the header numbers and data of a PBM image.
class PbmReader {
  public:
    // Keeps a reference only, so the bytes must outlive the reader.
    explicit PbmReader(const std::string& bytes) : bytes_(bytes) {}

    // Leaves at_ on the first character after the digits, which binary_start relies on.
    long number(const char* what) {
        skip_space_and_comments();
        long value = 0;
        std::size_t digits = 0;
        while (at_ < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[at_]))) {
            value = value * 10 + (bytes_[at_++] - '0');
            // Tested after every digit, so value cannot overflow however many digits follow: 4096
            // passes, and one more digit makes at least 40960 and throws.
            if (value > largest_side)
                throw ToolError(std::string("PBM: the ") + what + " is too large; a picture may " +
                                "be at most " + side_limit_text());
            ++digits;
        }
        // Counting digits tells a missing number from a written 0, which parse_pbm refuses as an
        // empty image.
        if (digits == 0) throw ToolError(std::string("PBM: no ") + what + " in the header");
        return value;
    }

    // P1 data: '0' and '1', white space and comments between them.
    bool next_ascii_bit() {
        // Takes one character a call, so bits may stand without blanks: "101" gives three of them.
        skip_space_and_comments();
        if (at_ >= bytes_.size()) throw ToolError("PBM: the image data ends early");
        const char c = bytes_[at_++];
        if (c != '0' && c != '1') throw ToolError("PBM: the image data holds other than 0 and 1");
        return c == '1';
    }

    // P4 data begins after exactly one white space character.
    std::size_t binary_start() {
        // Call it right after the last header number. Only one character is skipped, as the first
        // data byte may itself have the value of a blank or of '#'.
        if (at_ >= bytes_.size() || !std::isspace(static_cast<unsigned char>(bytes_[at_])))
            throw ToolError("PBM: no image data after the header");
        return at_ + 1;
    }

  private:
    // A comment is skipped up to its line end, which the next round takes as white space, so
    // comments and blanks may alternate freely.
    void skip_space_and_comments() {
        while (at_ < bytes_.size()) {
            if (std::isspace(static_cast<unsigned char>(bytes_[at_]))) {
                ++at_;
            } else if (bytes_[at_] == '#') {
                while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
            } else {
                break;
            }
        }
    }

    const std::string& bytes_;
    std::size_t at_ = 2;  // after the magic number
};

}  // namespace

PictureFile parse_text_picture(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // A last line without a line end still counts; at then becomes size + 1, which ends the
        // loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(trimmed_right(text.substr(at, end - at)));
        at = end + 1;
    }
    PictureFile file;
    std::size_t first_row = 0;
    if (!lines.empty() && lines[0].rfind(title_prefix, 0) == 0) {
        // sizeof counts the closing NUL of the prefix, hence the - 1: 8 - 1 skips its 7
        // characters.
        file.title = trimmed_right(lines[0].substr(sizeof title_prefix - 1));
        file.has_title = true;
        first_row = 1;
    }
    while (lines.size() > first_row && lines.back().empty()) lines.pop_back();
    // Trailing empty lines are gone by now, but the title line is kept, so a file with only a
    // title ends here.
    if (lines.size() <= first_row) throw ToolError("the picture has no rows");
    // The first row sets the width for all. If it is empty, the width is 0 and the last row, which
    // is not empty after the trimming above, fails the length check below.
    const std::size_t width = lines[first_row].size();
    const auto height = lines.size() - first_row;
    if (width > static_cast<std::size_t>(largest_side) ||
        height > static_cast<std::size_t>(largest_side))
        throw ToolError("the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                        " cells; a picture may be at most " + side_limit_text("cells"));
    file.picture = Picture(static_cast<int>(width), static_cast<int>(height));
    for (std::size_t i = first_row; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (line.size() != width)
            throw ToolError(where + "rows must all be " + std::to_string(width) +
                            " cells long; this one has " + std::to_string(line.size()));
        for (std::size_t c = 0; c < width; ++c) {
            if (line[c] != filled_mark && line[c] != empty_mark)
                throw ToolError(where + "a picture row holds only '#' (filled) and '.' (empty)");
            file.picture.set(static_cast<int>(i - first_row), static_cast<int>(c),
                             line[c] == filled_mark);
        }
    }
    return file;
}

Picture parse_pbm(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '1' && bytes[1] != '4'))
        throw ToolError("not a PBM image (P1 or P4)");
    const bool ascii = bytes[1] == '1';
    PbmReader reader(bytes);
    const long width = reader.number("width");
    const long height = reader.number("height");
    if (width == 0 || height == 0) throw ToolError("PBM: the image is empty");
    Picture picture(static_cast<int>(width), static_cast<int>(height));
    if (ascii) {
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) picture.set(r, c, reader.next_ascii_bit());
        return picture;
    }
    const std::size_t start = reader.binary_start();
    // Each row is padded to whole bytes: a width of 10 gives (10 + 7) / 8 = 2 bytes.
    const auto row_bytes = static_cast<std::size_t>((width + bits_per_byte - 1) / bits_per_byte);
    // Checked once for the whole image, so the loops below can index without a test; 10 x 3 needs
    // 6 bytes after start. Bytes beyond that are ignored.
    if (bytes.size() < start + row_bytes * static_cast<std::size_t>(height))
        throw ToolError("PBM: the image data ends early");
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const auto byte =
                static_cast<unsigned char>(bytes[start + static_cast<std::size_t>(r) * row_bytes +
                                                 static_cast<std::size_t>(c / bits_per_byte)]);
            // The leftmost cell is the highest bit: cell 10 is in byte 1 of its row, shifted down
            // by 7 - 2 = 5. A set bit is black, so filled.
            picture.set(r, c, ((byte >> (bits_per_byte - 1 - c % bits_per_byte)) & 1) != 0);
        }
    }
    return picture;
}

PictureFile read_png(const std::string& path, const std::string& bytes) {
#ifdef RUPA_RURTOOL_PNG
    // libpng expects the structure zeroed and its version set before reading begins.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // From the bytes already read: the file is not opened a second time.
    if (!png().image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw ToolError(path + ": " + image.message);
    // Only the header has been read so far, so an oversized image is refused before its pixel
    // buffer is allocated. From here on, leaving early means freeing the image first.
    if (image.width == 0 || image.height == 0 || image.width > largest_side ||
        image.height > largest_side) {
        png().image_free(&image);
        const std::string size =
            std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels";
        throw ToolError(path + ": the image is " + size +
                        (image.width == 0 || image.height == 0
                             ? ", empty"
                             : "; a picture may be at most " + side_limit_text()));
    }
    // Grey and alpha, 8 bits each.
    image.format = PNG_FORMAT_GA;
    // PNG_IMAGE_SIZE depends on the format, which must therefore be set before; colour images are
    // converted to grey by libpng.
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    // The row stride of 0 means rows packed without gaps, which the index computed below needs. No
    // background is given, as the alpha channel is kept.
    if (!png().image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        const std::string message = image.message;
        png().image_free(&image);
        throw ToolError(path + ": " + message);
    }
    PictureFile file;
    const auto width = static_cast<int>(image.width);
    const auto height = static_cast<int>(image.height);
    file.picture = Picture(width, height);
    file.greys.width = width;
    file.greys.height = height;
    file.greys.grey.resize(static_cast<std::size_t>(width) * height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const std::size_t at =
                static_cast<std::size_t>(r) * image.width + static_cast<std::size_t>(c);
            const unsigned grey = pixels[at * grey_alpha_channels];
            const unsigned alpha = pixels[at * grey_alpha_channels + 1];
            // Transparent pixels count as light.
            file.picture.set(r, c, alpha >= opaque_from && grey < dark_below);
            // Blends the pixel onto white: alpha 0 gives 255 and alpha 255 leaves grey as it is.
            // Grey 100 with alpha 128 gives (12800 + 32385) / 255 = 177, although the cell above
            // counts as filled, because that test looks at the unblended grey.
            file.greys.grey[at] = static_cast<uint8_t>(
                (grey * alpha + opaque_white * (opaque_white - alpha)) / opaque_white);
        }
    }
    return file;
#else
    (void)bytes;
    // The signature is recognised in this build too, so a PNG image gets this message and not a
    // complaint about text rows.
    throw ToolError(path + ": this rurtool was built without libpng, so it reads no PNG images");
#endif
}

PictureFile read_picture_file(const std::string& path) {
    const std::string bytes = read_input_file(path);
    if (starts_with(bytes, png_signature, png_signature_size)) {
        return read_png(path, bytes);
    }
    // A digit is required after the P, so other text starting with P goes on to the text parser,
    // which names the line it refuses.
    if (bytes.size() >= 2 && bytes[0] == 'P' &&
        std::isdigit(static_cast<unsigned char>(bytes[1]))) {
        if (bytes[1] != '1' && bytes[1] != '4')
            throw ToolError(path +
                            ": a Netpbm image other than PBM (P1 or P4): make takes only "
                            "black-and-white pictures");
        try {
            PictureFile file;
            file.picture = parse_pbm(bytes);
            // PBM and text pictures have no greys of their own, so they are derived from the
            // cells; read_png fills them from the pixels.
            file.greys = greys_of(file.picture);
            return file;
        } catch (const ToolError& error) {
            throw ToolError(path + ": " + error.what());
        }
    }
    try {
        PictureFile file = parse_text_picture(bytes);
        file.greys = greys_of(file.picture);
        return file;
    } catch (const ToolError& error) {
        throw ToolError(path + ": " + error.what());
    }
}

}  // namespace rurtool
