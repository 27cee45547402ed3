#include "solver/line_solver.h"

namespace solver {

namespace {

template <typename P>
P bit(int i) {
    return P{1} << i;
}

// Bit i to bit 63 - i.
uint64_t reversed(uint64_t x) {
    x = __builtin_bswap64(x);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    return x;
}

// Bit i to bit 127 - i.
Wide reversed(Wide x) {
    return (Wide{reversed(static_cast<uint64_t>(x))} << 64) |
           reversed(static_cast<uint64_t>(x >> 64));
}

// Every run of cells from a start in starts, length (at least 1) cells long: the covered
// stretch doubles, then one shift covers the rest.
template <typename P>
P smear(P starts, int length) {
    P cells = starts;
    int covered = 1;
    for (; covered * 2 <= length; covered *= 2) cells |= cells << covered;
    if (covered < length) cells |= cells << (length - covered);
    return cells;
}

// The starts s for which cells [s, s + length) all lie in cells, found the same way.
template <typename P>
P starts_within(P cells, int length) {
    P starts = cells;
    int covered = 1;
    for (; covered * 2 <= length; covered *= 2) starts &= starts >> covered;
    if (covered < length) starts &= starts >> (length - covered);
    return starts;
}

// The placement table of a line with a virtual empty cell n after its end, so that every run
// is followed by an empty cell: reach[j] holds the positions i at which cells [0, i) can take
// exactly the first j runs, each with the empty cell after it. Position n + 1 of reach[count]
// tells whether the whole line fits. fits[j] holds where run j may start: cells
// [s, s + length) may be filled and cell s + length may be empty.
template <typename P>
void reach_forward(const int* clues, int count, P may_be_filled, P may_be_empty, P* fits,
                   P* reach) {
    P at = bit<P>(0);
    for (int j = 0;; ++j) {
        // Through empty cells: a start inside a stretch of cells that may be empty reaches
        // every cell of the stretch and the position after it; the carry of the addition
        // does the walking.
        const P inside = at & may_be_empty;
        at |= (inside + may_be_empty) ^ may_be_empty;
        reach[j] = at;
        if (j == count) break;
        fits[j] = starts_within(may_be_filled, clues[j]) & (may_be_empty >> clues[j]);
        at = (at & fits[j]) << (clues[j] + 1);
    }
}

}  // namespace

template <class Size>
BasicLine<Size> line_of(const ClueList& clues, int length) {
    BasicLine<Size> line;
    if (static_cast<int>(clues.size()) > (length + 1) / 2) {
        line.impossible = true;
        return line;
    }
    line.count = static_cast<int>(clues.size());
    for (int j = 0; j < line.count; ++j) {
        if (clues[j] <= 0 || clues[j] > length) line.impossible = true;
        line.clues[static_cast<std::size_t>(j)] = clues[j];
    }
    return line;
}

// The placements from both ends: the forward table, and from the end the positions i from
// which cells [i, n] can take runs j to the last. A cell may be empty, or filled, where a
// placement that both reach puts an empty cell or a run. Every table is written before it is
// read, so none is cleared first.
template <class Size>
bool solve_line_masks(const BasicLine<Size>& line, int n, typename Size::Mask known_filled,
                      typename Size::Mask known_empty, typename Size::Mask& filled,
                      typename Size::Mask& empty, typename Size::Positions* starts) {
    using Mask = typename Size::Mask;
    using Positions = typename Size::Positions;
    constexpr int top = word_bits<Positions> - 1;
    constexpr auto most_clues = static_cast<std::size_t>(BasicLine<Size>::most_clues);
    if (line.impossible) return false;
    const int* clues = line.clues.data();
    const int count = line.count;
    const Positions cells = bit<Positions>(n) - 1;
    const Positions may_be_empty = (~Positions{known_filled} & cells) | bit<Positions>(n);
    const Positions may_be_filled = ~Positions{known_empty} & cells;

    std::array<Positions, most_clues> fits;
    std::array<Positions, most_clues + 1> forward;
    reach_forward(clues, count, may_be_filled, may_be_empty, fits.data(), forward.data());
    if ((forward[static_cast<std::size_t>(count)] & bit<Positions>(n + 1)) == 0) return false;

    // The table from the end is walked on the mirrored line, position p becoming m - p and
    // cell i becoming m - 1 - i: walking down over cells that may be empty is then the carry
    // of an addition, as in the forward table, and not a chain of shifts.
    const int m = n + 1;
    const auto mirrored_positions = [m](Positions x) { return reversed(x) >> (top - m); };
    const Positions mirrored_filled = reversed(may_be_filled) >> (top + 1 - m);
    const Positions mirrored_empty = reversed(may_be_empty) >> (top + 1 - m);
    const auto walk = [mirrored_empty](Positions at) {
        return at | (((at & mirrored_empty) + mirrored_empty) ^ mirrored_empty);
    };
    // from_end, mirrored: the positions i from which cells [i, n] can take runs j + 1
    // onwards; rest_after: the cells i that may be empty and after which they can.
    Positions from_end = walk(bit<Positions>(0));
    Positions rest_after = may_be_empty & (mirrored_positions(from_end) >> 1);
    Positions can_empty = forward[static_cast<std::size_t>(count)] & rest_after;
    Positions can_fill = 0;
    for (int j = count - 1; j >= 0; --j) {
        const std::size_t at = static_cast<std::size_t>(j);
        const int length = clues[j];
        // Run j may start at s when it fits there and the rest fits from s + length + 1.
        // Mirrored, the run covers cells [s' - length, s') and the rest starts at
        // s' - length - 1, on a cell that may be empty. The starts are found again on the
        // mirrored line: that is cheaper than mirroring fits[j].
        const Positions mirrored_fitting = (starts_within(mirrored_filled, length) << length) &
                                           ((from_end & mirrored_empty) << (length + 1));
        from_end = walk(mirrored_fitting);
        const Positions fitting = fits[at] & (rest_after >> length);
        const Positions rest_here = may_be_empty & (mirrored_positions(from_end) >> 1);
        can_empty |= forward[at] & rest_here;
        const Positions placed = forward[at] & fitting;
        if (starts != nullptr) starts[at] = placed;
        can_fill |= smear(placed, length);
        can_empty |= placed << length;
        rest_after = rest_here;
    }
    can_empty &= cells;
    can_fill &= cells;
    if ((can_empty | can_fill) != cells) return false;
    filled = static_cast<Mask>(can_fill & ~can_empty);
    empty = static_cast<Mask>(can_empty & ~can_fill);
    return true;
}

// Counted over the starts that line solving gives each run: before[j][s] counts the
// placements of the runs before run j that let it start at s, after[j][s] those of the runs
// after it. Counts stay below the count type's range (see the line sizes).
template <class Size>
void fill_odds(const BasicLine<Size>& line, int n, typename Size::Mask known_filled,
               typename Size::Mask known_empty, float* odds) {
    using Mask = typename Size::Mask;
    using Positions = typename Size::Positions;
    constexpr int most_clues = BasicLine<Size>::most_clues;
    constexpr int longest = Size::longest;
    for (int i = 0; i < n; ++i) odds[i] = 0;
    const Mask known = known_filled | known_empty;
    if (line.count == 0 || known == lines_below<Mask>(n)) return;
    std::array<Positions, most_clues> starts;
    Mask filled = 0;
    Mask empty = 0;
    if (!solve_line_masks<Size>(line, n, known_filled, known_empty, filled, empty, starts.data()))
        return;
    const int* clues = line.clues.data();
    const int count = line.count;
    using Count = typename Size::Count;
    using Signed = typename Size::SignedCount;
    // open[i]: all ones unless cell i is known filled; the cells between two runs are open.
    std::array<Count, longest + 2> open;
    for (int i = 0; i <= n + 1; ++i)
        open[static_cast<std::size_t>(i)] =
            i < n && ((known_filled >> i) & 1) != 0 ? Count{0} : ~Count{0};
    // Run j starts somewhere in first[j]..last[j]; all ones where it may start at s.
    std::array<int, most_clues> first{};
    std::array<int, most_clues> last{};
    for (int j = 0; j < count; ++j) {
        first[j] = lowest_bit(starts[j]);
        last[j] = highest_bit(starts[j]);
    }
    const auto may_start = [&](int j, int s) {
        return Count{0} - static_cast<Count>((starts[j] >> s) & 1);
    };
    Count before[most_clues][longest + 2];
    Count after[most_clues][longest + 2];
    for (int s = first[0]; s <= last[0]; ++s) before[0][s] = may_start(0, s) & 1;
    for (int j = 1; j < count; ++j) {
        const int gap = clues[j - 1] + 1;
        // reach: placements of runs 0..j-1 whose run j-1 ends, with its empty cell, at or
        // before s, with only open cells after it.
        Count reach = 0;
        for (int s = first[j - 1] + gap; s <= last[j]; ++s) {
            const int t = s - gap;
            reach = (reach & open[s - 1]) + (t <= last[j - 1] ? before[j - 1][t] : 0);
            if (s >= first[j]) before[j][s] = reach & may_start(j, s);
        }
    }
    const int end = count - 1;
    for (int s = first[end]; s <= last[end]; ++s) after[end][s] = may_start(end, s) & 1;
    for (int j = end - 1; j >= 0; --j) {
        const int gap = clues[j] + 1;
        Count reach = 0;
        for (int s = last[j + 1] - gap; s >= first[j]; --s) {
            const int t = s + gap;
            reach = (reach & open[t]) + (t >= first[j + 1] ? after[j + 1][t] : 0);
            if (s <= last[j]) after[j][s] = reach & may_start(j, s);
        }
    }
    // Runs cover cells [s, s + length): counted where they begin and uncounted after.
    std::array<Signed, longest + 2> change{};
    Signed total = 0;
    for (int j = 0; j < count; ++j)
        for (int s = first[j]; s <= last[j]; ++s) {
            const auto ways = static_cast<Signed>(before[j][s] * after[j][s]);
            if (j == 0) total += ways;
            change[static_cast<std::size_t>(s)] += ways;
            change[static_cast<std::size_t>(s + clues[j])] -= ways;
        }
    Signed covered = 0;
    for (int i = 0; i < n; ++i) {
        covered += change[static_cast<std::size_t>(i)];
        if (((known >> i) & 1) != 0) continue;
        const Signed left_empty = total - covered;
        odds[i] = static_cast<float>(covered) /
                  static_cast<float>(left_empty > 0 ? left_empty : Signed{1});
    }
}

template BasicLine<PlayerLines> line_of<PlayerLines>(const ClueList&, int);
template BasicLine<LongLines> line_of<LongLines>(const ClueList&, int);
template bool solve_line_masks<PlayerLines>(const BasicLine<PlayerLines>&, int, uint32_t, uint32_t,
                                            uint32_t&, uint32_t&, uint64_t*);
template bool solve_line_masks<LongLines>(const BasicLine<LongLines>&, int, Wide, Wide, Wide&,
                                          Wide&, Wide*);
template void fill_odds<PlayerLines>(const BasicLine<PlayerLines>&, int, uint32_t, uint32_t,
                                     float*);
template void fill_odds<LongLines>(const BasicLine<LongLines>&, int, Wide, Wide, float*);

}  // namespace solver
