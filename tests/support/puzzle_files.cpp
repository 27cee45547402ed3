/*
 * Builds puzzle texts in memory and turns a saved game back into readable rows. The builders share
 * squares() for the board part of each row and end every line with CR LF, while saved_cells reads
 * one number per line.
 */
#include "support/puzzle_files.h"

#include <cstdlib>
#include <vector>

namespace rupa_test {

namespace {
const std::string empty_square = "\x81\xA0";
}  // namespace

std::string squares(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += empty_square;
    return out;
}

std::string sample_puzzle() {
    return "Sample\r\n" + squares(5) + " 2,1\r\n" + squares(5) + " 1,2\r\n" + squares(5) +
           " 1,1\r\n" + squares(5) + " 3\r\n" + " 1 2 1 2 2\r\n" + " 2 1\r\n";
}

std::string blank_puzzle(int width, int height, const std::string& title,
                         const std::string& row_clue_text, const std::string& column_line) {
    std::string out = title + "\r\n";
    for (int r = 0; r < height; ++r) out += squares(width) + row_clue_text + "\r\n";
    out += column_line + "\r\n";
    return out;
}

std::string saved_cells(const std::string& saved_game) {
    std::vector<int> values;
    // The first line is skipped: reading starts after its line end. A line end that closes the
    // text adds no value.
    std::size_t line_start = saved_game.find('\n');
    while (line_start != std::string::npos && line_start + 1 < saved_game.size()) {
        values.push_back(std::atoi(saved_game.c_str() + line_start + 1));
        line_start = saved_game.find('\n', line_start + 1);
    }
    if (values.size() < 2) return "no saved game";
    const int width = values[0], height = values[1];
    if (width <= 0 || height <= 0 || values.size() < 2u + width * height) return "cut short";
    std::string cells;
    for (int row = 1; row <= height; ++row) {
        // Cells are stored column by column after width and height. In a 5 x 4 game, row 2, column
        // 3 is values[2 + 2 * 4 + 1], or values[11].
        for (int column = 1; column <= width; ++column)
            cells += ".#x"[values[2 + (column - 1) * height + (row - 1)] % 3];
        if (row < height) cells += "/";
    }
    return cells;
}

}  // namespace rupa_test
