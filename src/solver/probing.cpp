#include "solver/probing.h"

namespace solver {

template <class Size>
bool Prober<Size>::settle_all(Grid& g, Gains& gains) {
    return settle(g, lines_below<Mask>(p_.height), lines_below<Mask>(p_.width), gains);
}

template <class Size>
bool Prober<Size>::settle_towards(Grid& g, const Grid& solution) {
    for (bool progress = true; progress;) {
        progress = false;
        may_fill_.fill(0);
        may_empty_.fill(0);
        for (int r = 0; r < p_.height; ++r) {
            for (int c = 0; c < p_.width; ++c) {
                if (complete(g)) return true;
                if (g.is_known(r, c)) continue;
                const bool other = ((solution.row_filled[r] >> c) & 1) == 0;
                if ((((other ? may_fill_ : may_empty_)[r] >> c) & 1) != 0) continue;
                const Way way = probe_way(g, r, c, other, probe_filled_);
                if (way != Way::contradicts) {
                    note_fitting(way, probe_filled_, r, c, other);
                    continue;
                }
                g.set(r, c, !other);
                if (!propagate(p_, g, Mask{1} << r, Mask{1} << c)) return false;
                progress = true;
                may_fill_.fill(0);
                may_empty_.fill(0);
            }
        }
    }
    return true;
}

template <class Size>
bool Prober<Size>::settle(Grid& g, Mask probe_rows, Mask probe_columns, Gains& gains) {
    for (;;) {
        round_start_ = g;
        bool progress = false;
        // Cells that some probe which fitted settled, by value, since g last changed:
        // probing such a cell that way cannot contradict, as line solving only grows
        // with what is known. A cell fitted both ways cannot be learned from.
        may_fill_.fill(0);
        may_empty_.fill(0);
        for (int r = 0; r < p_.height; ++r) {
            const bool whole_row = ((probe_rows >> r) & 1) != 0;
            for (Mask todo = whole_row ? lines_below<Mask>(p_.width) : probe_columns; todo != 0;
                 todo &= todo - 1) {
                const int c = lowest_bit(todo);
                if (complete(g)) return true;
                if (g.is_known(r, c)) continue;
                if ((((may_fill_[r] & may_empty_[r]) >> c) & 1) != 0) continue;
                const Way filled_way = probe_way(g, r, c, true, probe_filled_);
                const Way empty_way = probe_way(g, r, c, false, probe_empty_);
                if (filled_way == Way::contradicts && empty_way == Way::contradicts) return false;
                if (filled_way == Way::contradicts || empty_way == Way::contradicts) {
                    const bool filled = empty_way == Way::contradicts;
                    // A way that settles nothing else leaves every other line as it was.
                    if ((filled ? filled_way : empty_way) == Way::alone)
                        g.set(r, c, filled);
                    else
                        g = filled ? probe_filled_ : probe_empty_;
                    progress = true;
                    may_fill_.fill(0);
                    may_empty_.fill(0);
                    continue;
                }
                if (filled_way == Way::spreads && empty_way == Way::spreads && learn_agreement(g)) {
                    if (!propagate(p_, g, dirty_rows_, dirty_columns_)) return false;
                    progress = true;
                    may_fill_.fill(0);
                    may_empty_.fill(0);
                    continue;
                }
                note_fitting(filled_way, probe_filled_, r, c, true);
                note_fitting(empty_way, probe_empty_, r, c, false);
                gains.filled[Gains::cell_index(r, c)] = static_cast<int16_t>(
                    filled_way == Way::alone ? 1 : probe_filled_.known - g.known);
                gains.empty[Gains::cell_index(r, c)] = static_cast<int16_t>(
                    empty_way == Way::alone ? 1 : probe_empty_.known - g.known);
            }
        }
        if (!progress) return true;
        probe_rows = changed_rows(g, round_start_, p_.height);
        probe_columns = changed_columns(g, round_start_, p_.width);
    }
}

// One way of an unknown cell: whether it contradicts, settles nothing beyond itself (its
// row and column learn nothing from it; out is then left as it was), or spreads, when
// out is g with the cell set and everything that follows from it.
template <class Size>
typename Prober<Size>::Way Prober<Size>::probe_way(const Grid& g, int r, int c, bool filled,
                                                   Grid& out) const {
    const Mask row_bit = Mask{1} << c;
    const Mask column_bit = Mask{1} << r;
    Mask row_filled = 0;
    Mask row_empty = 0;
    if (!solve_cached(p_, static_cast<uint32_t>(r), p_.rows[r], p_.width,
                      g.row_filled[r] | (filled ? row_bit : 0),
                      g.row_empty[r] | (filled ? 0 : row_bit), row_filled, row_empty))
        return Way::contradicts;
    Mask column_filled = 0;
    Mask column_empty = 0;
    if (!solve_cached(p_, static_cast<uint32_t>(longest + c), p_.columns[c], p_.height,
                      g.column_filled[c] | (filled ? column_bit : 0),
                      g.column_empty[c] | (filled ? 0 : column_bit), column_filled, column_empty))
        return Way::contradicts;
    const Mask known_in_row = g.row_filled[r] | g.row_empty[r] | row_bit;
    const Mask known_in_column = g.column_filled[c] | g.column_empty[c] | column_bit;
    if ((row_filled | row_empty) == known_in_row &&
        (column_filled | column_empty) == known_in_column)
        return Way::alone;
    // The row's new cells lie in other columns and the column's in other rows, so each
    // result still holds once the other is taken.
    out = g;
    out.set(r, c, filled);
    const Mask dirty_columns = out.take_row(r, row_filled, row_empty);
    const Mask dirty_rows = out.take_column(c, column_filled, column_empty);
    return propagate(p_, out, dirty_rows, dirty_columns) ? Way::spreads : Way::contradicts;
}

// A way that fitted: no cell it settled can contradict the way it settled it, as line
// solving only grows with what is known.
template <class Size>
void Prober<Size>::note_fitting(Way way, const Grid& probe, int r, int c, bool filled) {
    if (way == Way::alone) {
        (filled ? may_fill_ : may_empty_)[r] |= Mask{1} << c;
        return;
    }
    for (int i = 0; i < p_.height; ++i) {
        may_fill_[i] |= probe.row_filled[i];
        may_empty_[i] |= probe.row_empty[i];
    }
}

// Cells that both probes settled the same way and g does not know yet.
template <class Size>
bool Prober<Size>::learn_agreement(Grid& g) {
    dirty_rows_ = 0;
    dirty_columns_ = 0;
    for (int r = 0; r < p_.height; ++r) {
        const Mask known = g.row_filled[r] | g.row_empty[r];
        const Mask filled = probe_filled_.row_filled[r] & probe_empty_.row_filled[r] & ~known;
        const Mask empty = probe_filled_.row_empty[r] & probe_empty_.row_empty[r] & ~known;
        if ((filled | empty) == 0) continue;
        for (Mask m = filled; m != 0; m &= m - 1) g.set(r, lowest_bit(m), true);
        for (Mask m = empty; m != 0; m &= m - 1) g.set(r, lowest_bit(m), false);
        dirty_rows_ |= Mask{1} << r;
        dirty_columns_ |= filled | empty;
    }
    return dirty_rows_ != 0;
}

template class Prober<PlayerLines>;
template class Prober<LongLines>;

}  // namespace solver
