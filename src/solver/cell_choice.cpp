/*
 * Picks the unknown cell a search branches on. chosen_cell either hands over to scanned_cell,
 * which walks inward from one side, or ranks the unknown cells by the gains of their two probes,
 * with hashed noise added when a salt is given. Nothing is kept between calls, so equal arguments
 * give the same cell.
 */
#include "solver/cell_choice.h"

namespace solver {

namespace {

// The noise of a shuffled ranking takes values below 1 << shuffle_bits and a unit of the
// measure weighs gain_weight, so cells whose measures lie within four of each other can
// trade places.
constexpr unsigned shuffle_bits = 4;
constexpr int gain_weight = 4;

uint32_t noise(uint32_t salt, int longest, int r, int c) {
    // Numbering by longest, not by the board's width, still gives each cell its own number, as c
    // stays below longest.
    uint32_t h = (salt * 0x9E3779B9u) ^ static_cast<uint32_t>(r * longest + c);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h & ((1u << shuffle_bits) - 1);
}

template <class Size>
std::pair<int, int> scanned_cell(const Grid<Size>& g, int w, int h, Side side) {
    const bool by_rows = side == Side::bottom || side == Side::top;
    const int lines = by_rows ? h : w;
    const int cells = by_rows ? w : h;
    for (int i = 0; i < lines; ++i) {
        // i counts inward: on a board 5 high, bottom starts at row 4 and top at row 0.
        const int line = side == Side::bottom ? h - 1 - i : side == Side::right ? w - 1 - i : i;
        for (int j = 0; j < cells; ++j) {
            const int r = by_rows ? line : j;
            const int c = by_rows ? j : line;
            if (!g.is_known(r, c)) return {r, c};
        }
    }
    return {-1, -1};
}

}  // namespace

template <class Size>
std::pair<int, int> chosen_cell(const Grid<Size>& g, const Gains<Size>& gains, int width,
                                int height, const CellChoice& how) {
    if (how.choice == Choice::scan) return scanned_cell(g, width, height, how.side);
    int best_row = -1;
    int best_column = -1;
    int best_primary = -1;
    int best_secondary = -1;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (g.is_known(r, c)) continue;
            const int filled = gains.filled[Gains<Size>::cell_index(r, c)];
            const int empty = gains.empty[Gains<Size>::cell_index(r, c)];
            // The plus ones keep a way that settled nothing from zeroing the product: gains 0 and
            // 7 give 8, gains 3 and 3 give 16.
            const int product = (filled + 1) * (empty + 1);
            const int weaker = filled < empty ? filled : empty;
            int primary = how.choice == Choice::gain_product ? product : weaker;
            int secondary = how.choice == Choice::gain_product ? weaker : product;
            if (how.salt != 0) {
                // A lead of 3 weighs 12, which noise of up to 15 can overturn; a lead of 4 weighs
                // 16 and holds.
                primary =
                    primary * gain_weight + static_cast<int>(noise(how.salt, Size::longest, r, c));
                secondary = 0;
            }
            // Strictly greater, so among equals the earlier cell stays; the start at -1 lets a
            // cell of measure 0 be taken.
            if (primary > best_primary || (primary == best_primary && secondary > best_secondary)) {
                best_primary = primary;
                best_secondary = secondary;
                best_row = r;
                best_column = c;
            }
        }
    }
    return {best_row, best_column};
}

template std::pair<int, int> chosen_cell(const Grid<PlayerLines>&, const Gains<PlayerLines>&, int,
                                         int, const CellChoice&);
template std::pair<int, int> chosen_cell(const Grid<LongLines>&, const Gains<LongLines>&, int, int,
                                         const CellChoice&);

}  // namespace solver
