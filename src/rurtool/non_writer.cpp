/*
 * Builds a .non puzzle as one string, and checks such a string by parsing it again with parse_non.
 * Writing and checking pass the title through the same filter, so a title that lost characters on
 * the way out still compares equal.
 */
#include "rurtool/non_writer.h"

#include "rurtool/foreign_formats.h"
#include "rurtool/tool_error.h"

namespace rurtool {

namespace {

// What a quoted value of one line can hold.
std::string quotable(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != '"' && c != '\n' && c != '\r') out += c;
    return out;
}

void add_lines(std::string& text, const std::vector<ClueList>& lines) {
    for (const ClueList& line : lines) {
        // Clues 3 and 1 become "3,1"; for an empty line the loop below adds nothing, so the 0
        // stands alone.
        if (line.empty()) text += '0';
        for (std::size_t k = 0; k < line.size(); ++k)
            text += (k == 0 ? "" : ",") + std::to_string(line[k]);
        text += '\n';
    }
}

}  // namespace

std::string non_text(const std::string& title, const Clues& clues) {
    std::string text = "title \"" + quotable(title) + "\"\n";
    text += "width " + std::to_string(clues.width()) + "\n";
    text += "height " + std::to_string(clues.height()) + "\n\nrows\n";
    add_lines(text, clues.rows);
    text += "\ncolumns\n";
    add_lines(text, clues.columns);
    return text;
}

void verify_non(const std::string& path, const std::string& text, const std::string& title,
                const Clues& clues) {
    ForeignPuzzle read;
    try {
        read = parse_non(text);
    } catch (const ToolError& error) {
        throw ToolError(path + ": read back, " + error.what());
    }
    // A title a"b was written as ab, so comparing with the unfiltered title would refuse a good
    // file.
    if (read.clues != clues || read.title != quotable(title))
        throw ToolError(path + ": read back, the puzzle differs from what was written");
}

}  // namespace rurtool
