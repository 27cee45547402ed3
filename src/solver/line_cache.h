// A table of line results by line and known cells, which probing and search ask again and
// again for the same lines in the same states.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "solver/line_solver.h"

namespace solver {

// Results of line solving by line and known cells. Probing solves the same lines in the same
// states over and over, in every round and in every node of the search; a slot that another
// line state hashes to is simply overwritten. One table a Solver, reused by every solve it
// makes. A line keeps its entries from one solve to the next while its clues and length stay
// the same: a generator that changes one cell of its picture at a time changes two lines, and
// the others are answered from the table. What is counted stays what a table emptied for
// each solve would count (an entry of an earlier solve is counted as a line solved, and
// then belongs to this one), so that the limits in line solves decide the same way whatever
// the table held before. Made for PlayerLines and LongLines.
template <class Size>
class LineCache {
    using Mask = typename Size::Mask;
    using Line = BasicLine<Size>;
    static constexpr int longest = Size::longest;

  public:
    // From calloc: a fresh table's pages come zeroed from the system and are touched only as
    // lines land in them, so a small board does not pay for the whole table.
    LineCache();

    // Lines solved afresh, or as if afresh (see above), since the table was made.
    long solves() const { return solves_; }

    // A new solve of these lines (rows 0..longest-1, columns from longest on, each with its
    // length).
    void start_solve(const Line* rows, int height, int width, const Line* columns);

    // count is called for every line solved afresh or as if afresh, before it is solved.
    template <typename Count, typename Solve>
    bool solve(uint32_t line_number, Mask known_filled, Mask known_empty, Mask& filled, Mask& empty,
               Count&& count, Solve&& solve_afresh) {
        const State state = state_of(known_filled, known_empty);
        const uint32_t tag = lines_[line_number].epoch << line_number_bits | line_number;
        Slot& slot = slots_[index(line_number, state)];
        if (slot.tag == tag && slot.state == state) {
            if ((slot.generation & ~fits_bit) != generation_) {
                count();
                ++solves_;
                slot.generation = (slot.generation & fits_bit) | generation_;
            }
            filled = slot.filled;
            empty = slot.empty;
            return (slot.generation & fits_bit) != 0;
        }
        count();
        const bool fits = solve_afresh(filled, empty);
        ++solves_;
        slot = Slot{state, tag, generation_ | (fits ? fits_bit : 0), filled, empty};
        return fits;
    }

  private:
    // Small enough to stay in the processor's second-level cache.
    static constexpr std::size_t slot_bits = 16;
    static constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
    // Rows are lines 0..longest-1, columns longest..2 longest-1.
    static constexpr uint32_t line_number_bits = std::bit_width(unsigned{2 * longest - 1});
    static constexpr uint32_t max_epoch = uint32_t{1} << (32 - line_number_bits);

    // The solve a slot was last used in, and whether the line fits in the top bit.
    static constexpr uint32_t fits_bit = uint32_t{1} << 31;

    // The known cells of a line: one word for the player's lines.
    struct WideState {
        Mask filled = 0;
        Mask empty = 0;
        bool operator==(const WideState&) const = default;
    };
    using State = std::conditional_t<sizeof(Mask) <= 4, uint64_t, WideState>;
    static State state_of(Mask filled, Mask empty) {
        if constexpr (sizeof(Mask) <= 4)
            return (uint64_t{filled} << 32) | empty;
        else
            return WideState{filled, empty};
    }
    static uint64_t folded(State state) {
        if constexpr (sizeof(Mask) <= 4) {
            return state;
        } else {
            const auto word = [](Mask m, int k) { return static_cast<uint64_t>(m >> (64 * k)); };
            return word(state.filled, 0) ^ word(state.filled, 1) * 0xD6E8FEB86659FD93ull ^
                   word(state.empty, 0) * 0xA0761D6478BD642Full ^
                   word(state.empty, 1) * 0xE7037ED1A0B428DBull;
        }
    }

    struct Slot {
        State state{};
        uint32_t tag = 0;  // epoch 0 is never a line's
        uint32_t generation = 0;
        Mask filled = 0;
        Mask empty = 0;
    };

    // The clues and length that a line number's entries were solved for.
    struct Known {
        Line line;
        int length = 0;
        uint32_t epoch = 0;
    };

    static bool same_line(const Line& a, const Line& b);
    void clear();

    static std::size_t index(uint32_t line_number, State state) {
        uint64_t h = folded(state) ^ (uint64_t{line_number} * 0x9E3779B97F4A7C15ull);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return static_cast<std::size_t>(h & (slot_count - 1));
    }

    struct Free {
        void operator()(Slot* slots) const { std::free(slots); }
    };
    // All bytes 0 is the empty slot.
    std::unique_ptr<Slot[], Free> slots_;
    std::array<Known, 2 * longest> lines_{};
    uint32_t next_epoch_ = 1;
    uint32_t generation_ = 0;
    long solves_ = 0;
};

extern template class LineCache<PlayerLines>;
extern template class LineCache<LongLines>;

}  // namespace solver
