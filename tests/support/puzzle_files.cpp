#include "support/puzzle_files.h"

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

}  // namespace rupa_test
