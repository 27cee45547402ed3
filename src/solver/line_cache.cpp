/*
 * Keeps line results usable across solves by giving each line's clues and length an epoch that is
 * part of the slot tag: a changed line gets a new epoch, and its old slots stop matching without
 * being erased. The generation numbers the solves, so that older entries still answer but are
 * counted again.
 */
#include "solver/line_cache.h"

#include <algorithm>
#include <new>

namespace solver {

template <class Size>
LineCache<Size>::LineCache() : slots_(static_cast<Slot*>(std::calloc(slot_count, sizeof(Slot)))) {
    if (slots_ == nullptr) throw std::bad_alloc();
}

template <class Size>
void LineCache<Size>::start_solve(const Line* rows, int height, int width, const Line* columns) {
    // One solve can hand out 2 * longest epochs, so room for all of them is checked beforehand.
    // The generation must stay below fits_bit, which shares its word in a slot.
    if (++generation_ == fits_bit || next_epoch_ + 2 * longest >= max_epoch) clear();
    for (int i = 0; i < 2 * longest; ++i) {
        const bool row = i < longest;
        const int index = row ? i : i - longest;
        const bool used = index < (row ? height : width);
        const Line* line = used ? (row ? rows : columns) + index : nullptr;
        const int length = used ? (row ? width : height) : 0;
        Known& known = lines_[static_cast<std::size_t>(i)];
        if (line == nullptr) continue;
        if (known.epoch != 0 && known.length == length && same_line(known.line, *line)) continue;
        known.line = *line;
        known.length = length;
        known.epoch = next_epoch_++;
    }
}

template <class Size>
bool LineCache<Size>::same_line(const Line& a, const Line& b) {
    if (a.count != b.count || a.impossible != b.impossible) return false;
    for (int j = 0; j < a.count; ++j)
        if (a.clues[static_cast<std::size_t>(j)] != b.clues[static_cast<std::size_t>(j)])
            return false;
    return true;
}

template <class Size>
void LineCache<Size>::clear() {
    std::fill(slots_.get(), slots_.get() + slot_count, Slot{});
    lines_.fill(Known{});
    // Starting from 1 keeps emptied slots, whose tag is 0, from matching any line.
    next_epoch_ = 1;
    generation_ = 1;
}

template class LineCache<PlayerLines>;
template class LineCache<LongLines>;

}  // namespace solver
