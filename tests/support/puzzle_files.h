// Small puzzle files for tests, as Shift-JIS bytes with CR LF line ends, and what a saved game
// holds.
#pragma once

#include <string>
#include <vector>

namespace rupa_test {

// A row of `count` empty squares "□", as a puzzle file's board rows begin.
std::string squares(int count);

// The 5 x 4 example of the puzzle format: title "Sample".
std::string sample_puzzle();

// A puzzle of the given size whose rows all carry the clue text row_clue_text (without its
// line end) and whose single column-clue line holds column_line.
std::string blank_puzzle(int width, int height, const std::string& title = "Blank",
                         const std::string& row_clue_text = " 1",
                         const std::string& column_line = " 1");

// A saved game's cells, row by row ('.', '#' filled, 'x' crossed, rows split by '/'); "no saved
// game" or "cut short" when the text holds none.
std::string saved_cells(const std::string& saved_game);

}  // namespace rupa_test
