// A copy of the part of the puzzle state that a saved game carries, for comparing what a save
// and a load leave behind.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "state/system.h"

namespace rupa_test {

// Holds its own copies, so a snapshot stays as it was while the program goes on changing
// sys().puzzle.
struct PuzzleSnapshot {
    int16_t cells_copy[cell_columns_capacity][cell_rows_capacity];
    int16_t row_copy[cell_rows_capacity][row_clue_entries];
    int16_t column_copy[cell_columns_capacity][column_clue_entries];
    int16_t width_copy;
    int16_t height_copy;
    std::string title_copy;

    static PuzzleSnapshot take() {
        PuzzleSnapshot snapshot{};
        // The sizes are those of the source arrays, so the dimensions and element types above must
        // match the puzzle's; a larger source would write past the copy.
        std::memcpy(snapshot.cells_copy, sys().puzzle.cells, sizeof sys().puzzle.cells);
        std::memcpy(snapshot.row_copy, sys().puzzle.row_clues, sizeof sys().puzzle.row_clues);
        std::memcpy(snapshot.column_copy, sys().puzzle.column_clues,
                    sizeof sys().puzzle.column_clues);
        snapshot.width_copy = sys().puzzle.width;
        snapshot.height_copy = sys().puzzle.height;
        // Copies up to the first zero byte, so the title must be terminated, and bytes after its
        // end play no part in comparisons.
        snapshot.title_copy = sys().puzzle.title;
        return snapshot;
    }

    // Compares the arrays at full capacity, so a value left outside the width and height also
    // makes two snapshots differ.
    bool operator==(const PuzzleSnapshot& other) const {
        return std::memcmp(cells_copy, other.cells_copy, sizeof cells_copy) == 0 &&
               std::memcmp(row_copy, other.row_copy, sizeof row_copy) == 0 &&
               std::memcmp(column_copy, other.column_copy, sizeof column_copy) == 0 &&
               width_copy == other.width_copy && height_copy == other.height_copy &&
               title_copy == other.title_copy;
    }
};

}  // namespace rupa_test
