// One line of clues against what is known of its cells: what every placement agrees on, and
// how many placements fill each cell. The solver's inner loop; lines are bit masks.
#pragma once

#include <array>
#include <cstdint>

#include "rurtool/clues.h"

namespace rurtool {

// The longest line the solver takes; a board of the player holds at most 31.
constexpr int max_line_length = 32;
// A line of length n holds at most (n + 1) / 2 runs.
constexpr int max_line_clues = (max_line_length + 1) / 2;

// Bit i for cell i of a line.
using Mask = uint32_t;
// Positions 0 to length + 1 of the placement tables: one past the virtual empty cell that
// closes the line.
using Positions = uint64_t;

// Lines 0..count-1, or cells 0..count-1 of a line.
constexpr Mask all_lines(int count) {
    return count >= max_line_length ? ~Mask{0} : (Mask{1} << count) - 1;
}

struct Line {
    std::array<int, max_line_clues> clues{};
    int count = 0;
    bool impossible = false;  // more runs than the line holds, or a run no placement has
};

// A run of 0 or less, or longer than the line, has no placement.
Line line_of(const ClueList& clues, int length);

// Every cell on which all placements of the line of length n that agree with the known cells
// agree, added to them; false when no placement agrees. Linear in n for each run. When given,
// starts[j] receives the cells at which run j starts in some placement.
bool solve_line_masks(const Line& line, int n, Mask known_filled, Mask known_empty, Mask& filled,
                      Mask& empty, Positions* starts = nullptr);

// For each cell of the line, the placements that agree with the known cells and fill it, over
// those that leave it empty; 0 for known cells, and for every cell when no placement agrees.
void fill_odds(const Line& line, int n, Mask known_filled, Mask known_empty, float* odds);

}  // namespace rurtool
