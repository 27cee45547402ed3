/*
 * Turns clues, a title and comments into the bytes of a puzzle file, puts them on disk and reads
 * the result back through the player's own reader. The steps are separate calls that do not invoke
 * one another: check_rur_limits, rur_bytes, write_file, then verify_rur. rur_bytes formats
 * whatever it is given, so the limits have to be checked first. The title check and the read-back
 * both rest on title_as_read, the model of what the reader keeps.
 */
#include "rurtool/rur_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "rurtool/format_limits.h"
#include "rurtool/puzzle_load.h"
#include "rurtool/text_encoding.h"
#include "rurtool/tool_error.h"
#include "rurtool/write_all.h"
#include "text/shift_jis.h"
#include "text/sjis_literal.h"

namespace rurtool {

namespace {

namespace fs = std::filesystem;

constexpr auto empty_square = sjis(u8"□");
constexpr const char* line_end = "\r\n";
// A clue of 100 would leave the column table of rur_bytes as "10", since its buffer holds
// field_width characters and a null.
constexpr int largest_clue = 99;
constexpr int field_width = 2;
// mkstemp fills in the X's.
constexpr char temporary_suffix[] = ".rurtool-XXXXXX";
constexpr mode_t new_file_mode = 0666;

// Works on single bytes: the second byte of a Shift-JIS character is never below 0x40 nor 0x7F, so
// no such character is mistaken for a control. A line feed let through would split the title or
// comment into two lines.
bool has_control(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::string joined(const ClueList& clues) {
    if (clues.empty()) return "0";
    std::string text;
    for (std::size_t k = 0; k < clues.size(); ++k)
        text += (k ? "," : "") + std::to_string(clues[k]);
    return text;
}

void check_lists(const std::vector<ClueList>& lists, const char* what, int most) {
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const std::string name = std::string(what) + " " + std::to_string(i + 1);
        if (static_cast<int>(lists[i].size()) > most)
            throw ToolError(name + " has " + std::to_string(lists[i].size()) +
                            " clues; a puzzle file holds at most " + std::to_string(most));
        // Zero is refused because a 0 entry ends a list in the loaded puzzle; a line without clues
        // is an empty list.
        for (int clue : lists[i])
            if (clue < 1 || clue > largest_clue)
                throw ToolError(name + " has the clue " + std::to_string(clue) +
                                "; clues run from 1 to " + std::to_string(largest_clue));
    }
}

void check_board(const Clues& clues) {
    const int width = clues.width();
    const int height = clues.height();
    if (width < 1 || height < 1 || width > largest_width || height > largest_height)
        throw ToolError("the board is " + std::to_string(width) + " x " + std::to_string(height) +
                        "; a puzzle file holds 1 x 1 to " + std::to_string(largest_width) + " x " +
                        std::to_string(largest_height));
    check_lists(clues.rows, "row", most_row_tokens);
    check_lists(clues.columns, "column", most_column_lines);
}

}  // namespace

void check_clue_limits(const Clues& clues, const std::string& source) {
    try {
        check_board(clues);
    } catch (const ToolError& error) {
        throw ToolError(source + ": " + error.what());
    }
}

void check_rur_limits(const RurContent& content) {
    check_board(content.clues);
    if (content.title.size() > title_bytes)
        throw ToolError("the title has " + std::to_string(content.title.size()) +
                        " bytes in Shift-JIS; the player keeps " + std::to_string(title_bytes));
    if (has_control(content.title)) throw ToolError("the title holds control characters");
    if (title_as_read(content.title).compare(0, content.title.size(), content.title) != 0)
        throw ToolError(
            "the title's last character would be cut: the player ends the title at "
            "a lead byte in its 30th byte");
    for (const std::string& comment : content.comments) {
        if (has_control(comment)) throw ToolError("a comment holds control characters");
        if (comment.size() + 1 > longest_line)
            throw ToolError("a comment line is longer than " + std::to_string(longest_line) +
                            " bytes");
        if (comment.compare(0, empty_square.size, empty_square.c_str()) == 0)
            throw ToolError("a comment line begins with \"□\" and would be read as a row");
    }
}

// A title shorter than title_bytes keeps its line feed; one of exactly title_bytes loses it. The
// last byte is judged alone, so the second byte of a complete character is also replaced when its
// value lies in the lead byte range.
std::string title_as_read(const std::string& title) {
    std::string line = title + "\n";
    if (line.size() < title_bytes) return line;
    line.resize(title_bytes);
    if (shift_jis::is_lead_byte(static_cast<unsigned char>(line.back()))) line.back() = '\n';
    return line;
}

// Cutting at a character boundary is not enough: a complete character ending on the last byte kept
// can have a second byte that title_as_read replaces. The limit then drops by a byte each pass
// until the title comes back intact or is empty.
std::string fitted_title(const std::string& title) {
    std::string fitted = cut_sjis(title, title_bytes);
    while (!fitted.empty() && title_as_read(fitted).compare(0, fitted.size(), fitted) != 0)
        fitted = cut_sjis(fitted, fitted.size() - 1);
    return fitted;
}

// Lays out the title, the comments, one line per row, then the column clues as a table read
// downwards. A row five squares wide with the clues 3 and 1 becomes five "□", a space and "3,1".
std::string rur_bytes(const RurContent& content) {
    std::string out = content.title + line_end;
    for (const std::string& comment : content.comments) out += comment + line_end;
    const int width = content.clues.width();
    for (const ClueList& row : content.clues.rows) {
        for (int c = 0; c < width; ++c) out += empty_square.c_str();
        out += " " + joined(row) + line_end;
    }
    // Starts at 1 so that a board whose columns are all empty still gets its line of zeros.
    std::size_t depth = 1;
    for (const ClueList& column : content.clues.columns) depth = std::max(depth, column.size());
    for (std::size_t k = 0; k < depth; ++k) {
        // A column 2,1 beside an empty one gives " 2 0" and then " 1  ": blanks keep later columns
        // in place, and the 0 for an empty column stands only in the first line.
        for (const ClueList& column : content.clues.columns) {
            char field[field_width + 1];
            if (k < column.size())
                std::snprintf(field, sizeof field, "%*d", field_width, column[k]);
            else
                std::snprintf(field, sizeof field, "%*s", field_width, k == 0 ? "0" : "");
            out += field;
        }
        out += line_end;
    }
    return out;
}

namespace {

// Where the bytes go and the mode they get.
struct OutputTarget {
    std::string path;
    mode_t mode = 0;
};

// The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644. It
// is applied here because fchmod, which write_file uses, ignores it.
mode_t new_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return new_file_mode & ~mask;
}

// A new file, or a regular file replaced: a device, a FIFO or a directory of that name is never
// replaced by a file. Through a symbolic link of the user's own (the effective user) the file it
// names, as the player saves; a link owned by anyone else, as one planted in a folder others
// may write, is not followed but is a file in the way, and the output replaces the name given.
// Each link's text is read between two looks at it, so that a link put in its place meanwhile
// is not taken for the user's.
OutputTarget output_target(const std::string& path, bool replace) {
    constexpr int most_links = 40;  // as the kernel follows
    std::string followed = path;
    for (int links = 0; links <= most_links; ++links) {
        struct stat before = {}, after = {};
        if (lstat(followed.c_str(), &before) != 0) {
            if (errno != ENOENT) throw ToolError(path + ": " + std::strerror(errno));
            if (followed != path)
                throw ToolError(path +
                                ": a symbolic link to nothing; only a regular file is replaced");
            return {path, new_mode()};
        }
        if (!S_ISLNK(before.st_mode)) {
            if (!S_ISREG(before.st_mode))
                throw ToolError(path + ": not a regular file; only a regular file is replaced");
            if (!replace) throw ToolError(path + " exists already (--force replaces it)");
            return {followed, before.st_mode & 07777};
        }
        if (before.st_uid != geteuid()) {
            if (!replace) throw ToolError(path + " exists already (--force replaces it)");
            // Renaming onto path replaces the link itself; what it points to is left untouched.
            return {path, new_mode()};
        }
        char text[PATH_MAX];
        const ssize_t length = readlink(followed.c_str(), text, sizeof text);
        // readlink cuts a long text without an error, so a completely filled buffer counts as too
        // long.
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text)
            throw ToolError(path + ": " + std::strerror(length < 0 ? errno : ENAMETOOLONG));
        if (lstat(followed.c_str(), &after) != 0 || after.st_dev != before.st_dev ||
            after.st_ino != before.st_ino || after.st_uid != before.st_uid) {
            if (!replace) throw ToolError(path + " exists already (--force replaces it)");
            return {path, new_mode()};
        }
        const std::string next(text, static_cast<std::size_t>(length));
        const std::size_t slash = followed.rfind('/');
        // A relative link counts from the folder that holds it: "a/b.RUR" linking to "../c.RUR"
        // gives "a/../c.RUR".
        followed = next[0] == '/' || slash == std::string::npos
                       ? next
                       : followed.substr(0, slash + 1) + next;
    }
    throw ToolError(path + ": " + std::strerror(ELOOP));
}

}  // namespace

// Writes a temporary file beside the target and renames it over the target, so a reader finds the
// old content or the complete new one. Being in the same folder keeps the rename within one file
// system. The path returned differs from the argument when a link was followed.
std::string write_file(const std::string& path, const std::string& bytes, bool replace) {
    const OutputTarget target = output_target(path, replace);
    std::string temporary = target.path + temporary_suffix;
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) throw ToolError(path + ": " + std::strerror(errno));
    fchmod(descriptor, target.mode);
    bool failed = !write_all(descriptor, bytes);
    int saved_errno = errno;
    // The data goes to disk before the rename, or a crash could leave the name on an incomplete
    // file.
    if (!failed && fsync(descriptor) != 0) failed = true;
    if (close(descriptor) != 0) failed = true;
    if (!failed && std::rename(temporary.c_str(), target.path.c_str()) != 0) failed = true;
    if (failed) {
        saved_errno = errno;
        unlink(temporary.c_str());
        throw ToolError(path + ": " + std::strerror(saved_errno));
    }
    return target.path;
}

// Expects content that passed check_rur_limits: the loops store clues into arrays of 16 and 14
// entries without a bounds check.
void verify_rur(const std::string& path, const RurContent& content) {
    const LoadedPuzzle puzzle = load_puzzle(path);
    const auto fail = [&](const std::string& what) {
        throw ToolError(path + ": read back by the player's reader, " + what +
                        " differs from what was written");
    };
    if (puzzle.title != title_as_read(content.title)) fail("the title");
    if (puzzle.width != content.clues.width() || puzzle.height != content.clues.height())
        fail("the size");
    // The row and column lists are filled only when the clue pass ran, so this comes before they
    // are indexed.
    if (!puzzle.clues_read) fail("the size");
    for (int r = 0; r < puzzle.height; ++r) {
        // Entries after the last clue stay 0 and the whole array is compared, so an extra clue in
        // the file is found too.
        RowEntries expected{};
        const ClueList& row = content.clues.rows[static_cast<std::size_t>(r)];
        for (std::size_t k = 0; k < row.size(); ++k) expected[k] = static_cast<int16_t>(row[k]);
        if (puzzle.rows[static_cast<std::size_t>(r)] != expected)
            fail("row " + std::to_string(r + 1));
    }
    for (int c = 0; c < puzzle.width; ++c) {
        ColumnEntries expected{};
        const ClueList& column = content.clues.columns[static_cast<std::size_t>(c)];
        for (std::size_t k = 0; k < column.size(); ++k)
            expected[k] = static_cast<int16_t>(column[k]);
        if (puzzle.columns[static_cast<std::size_t>(c)] != expected)
            fail("column " + std::to_string(c + 1));
    }
}

// "in/cat.v1.non" gives "in/CAT.V1.RUR": only the last extension is dropped, and the folder keeps
// its case.
std::string default_rur_path(const std::string& input_path) {
    const fs::path input(input_path);
    std::string stem = input.stem().string();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return (input.parent_path() / (stem + ".RUR")).string();
}

}  // namespace rurtool
