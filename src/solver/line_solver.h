// One line of clues against what is known of its cells: what every placement agrees on, and
// how many placements fill each cell. The solver's inner loop; lines are bit masks, of one
// machine word for the player's lines and of two for the longer lines of other formats.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "solver/clues.h"

namespace solver {

// Two machine words, for lines past 32 cells.
__extension__ using Wide = unsigned __int128;
__extension__ using SignedWide = __int128;

// The lines of the player's boards (at most 31 cells): one 32-bit word a line.
struct PlayerLines {
    static constexpr int longest = 32;
    using Mask = uint32_t;
    // Positions 0 to length + 1 of the placement tables: one past the virtual empty cell
    // that closes the line.
    using Positions = uint64_t;
    // Placements of a line: at most C(32, 16), below 2^30.
    using Count = uint64_t;
    using SignedCount = int64_t;
};

// The lines of the tool's larger boards, as other programs' puzzles have them: to 99 cells.
// Placements of such a line stay below C(100, 50), about 2^97.
struct LongLines {
    static constexpr int longest = 99;
    using Mask = Wide;
    using Positions = Wide;
    using Count = Wide;
    using SignedCount = SignedWide;
};

// The longest line the player's solver takes; a board of the player holds at most 31.
constexpr int max_line_length = PlayerLines::longest;
// The longest line of any board the solver takes.
constexpr int longest_solved_line = LongLines::longest;

// Bits of a word, and the lowest, highest and number of set bits of one not 0 (the standard
// ones take no 128-bit words).
template <typename Word>
constexpr int word_bits = static_cast<int>(sizeof(Word) * 8);

inline int lowest_bit(uint32_t x) {
    return std::countr_zero(x);
}
inline int lowest_bit(uint64_t x) {
    return std::countr_zero(x);
}
inline int lowest_bit(Wide x) {
    const auto low = static_cast<uint64_t>(x);
    return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<uint64_t>(x >> 64));
}
inline int highest_bit(uint64_t x) {
    return 63 - std::countl_zero(x);
}
inline int highest_bit(Wide x) {
    const auto high = static_cast<uint64_t>(x >> 64);
    return high != 0 ? 127 - std::countl_zero(high) : highest_bit(static_cast<uint64_t>(x));
}
inline int bit_count(uint32_t x) {
    return std::popcount(x);
}
inline int bit_count(Wide x) {
    return std::popcount(static_cast<uint64_t>(x)) + std::popcount(static_cast<uint64_t>(x >> 64));
}

// Lines 0..count-1, or cells 0..count-1 of a line.
template <typename M>
constexpr M lines_below(int count) {
    return count >= word_bits<M> ? ~M{0} : (M{1} << count) - 1;
}
constexpr uint32_t all_lines(int count) {
    return lines_below<uint32_t>(count);
}

template <class Size>
struct BasicLine {
    // A line of length n holds at most (n + 1) / 2 runs.
    static constexpr int most_clues = (Size::longest + 1) / 2;
    std::array<int, most_clues> clues{};
    int count = 0;
    bool impossible = false;  // more runs than the line holds, or a run no placement has
};
using Line = BasicLine<PlayerLines>;
constexpr int max_line_clues = Line::most_clues;

// A run of 0 or less, or longer than the line, has no placement.
template <class Size = PlayerLines>
BasicLine<Size> line_of(const ClueList& clues, int length);

// Every cell on which all placements of the line of length n that agree with the known cells
// agree, added to them; false when no placement agrees. Linear in n for each run. When given,
// starts[j] receives the cells at which run j starts in some placement.
template <class Size>
bool solve_line_masks(const BasicLine<Size>& line, int n, typename Size::Mask known_filled,
                      typename Size::Mask known_empty, typename Size::Mask& filled,
                      typename Size::Mask& empty, typename Size::Positions* starts = nullptr);

// For each cell of the line, the placements that agree with the known cells and fill it, over
// those that leave it empty; 0 for known cells, and for every cell when no placement agrees.
template <class Size>
void fill_odds(const BasicLine<Size>& line, int n, typename Size::Mask known_filled,
               typename Size::Mask known_empty, float* odds);

}  // namespace solver
