// Puzzle files and saved games through the player's own code: the platform's file service
// pointed at the file's folder, the file listed under a DOS name, then the size pass and the
// clue pass as the file selection screen runs them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rurtool/solver_names.h"

namespace rurtool {

// Entries as the puzzle state holds them, entry 1 first.
constexpr int row_entries = 16;
constexpr int column_entries = 14;
using RowEntries = std::array<int16_t, row_entries>;
using ColumnEntries = std::array<int16_t, column_entries>;

struct LoadedPuzzle {
    std::string bytes;  // the whole file, for checks of its text
    std::string title;  // Shift-JIS, as stored (a line feed may end it)
    int width = 0;
    int height = 0;
    // Whether the clue pass ran: the file selection screen skips it for a board wider than
    // 27 or taller than 31.
    bool clues_read = false;
    // Rows 1..height and columns 1..width as far as the puzzle state holds them.
    std::vector<RowEntries> rows;
    std::vector<ColumnEntries> columns;

    // Every list up to its first 0 entry, as the player shows it.
    Clues shown_clues() const;
};

// Throws ToolError when the file cannot be read.
LoadedPuzzle load_puzzle(const std::string& path);

// The name the player lists the file under, from a search of its whole folder. Throws
// ToolError when the file cannot be read.
std::string listed_name(const std::string& path);

// The name the player saves a game under: the DOS name up to its first full stop, ".RSR".
std::string save_name_for(const std::string& dos_name);

struct SavedSolution {
    std::string path;       // where it was written
    bool replaced = false;  // a saved game of that name was there before
};

// Loads the puzzle as the player does, sets the cells of the solution (1 filled, 0 empty) and
// writes the game with the player's saved game write to its save name beside the file. An
// existing saved game is replaced only when replace is set. Throws ToolError.
SavedSolution save_solution(const std::string& path, const Picture& solution, bool replace);

// A saved game read back with the player's saved game read, for checks.
struct SavedGame {
    std::string title;
    int width = 0;
    int height = 0;
    std::vector<std::vector<int16_t>> cells;  // [row][column], from 0
    std::vector<RowEntries> rows;
    std::vector<ColumnEntries> columns;
};
SavedGame read_saved_game(const std::string& path);

}  // namespace rurtool
