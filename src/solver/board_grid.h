// The board as the solver knows it, by rows and by columns at once, its clues, and line
// solving of the lines that changed until nothing changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "solver/clues.h"
#include "solver/line_cache.h"
#include "solver/line_solver.h"
#include "solver/watch.h"

namespace solver {

// The clues of a board as lines, and what its line solves go through.
template <class Size>
struct Problem {
    int width = 0;
    int height = 0;
    std::array<BasicLine<Size>, Size::longest> rows;
    std::array<BasicLine<Size>, Size::longest> columns;
    LineCache<Size>* cache = nullptr;
    Watch* watch = nullptr;
};

// The lines of the clues, the cache started on them; throws std::invalid_argument when a
// side lies outside 1..Size::longest.
template <class Size>
Problem<Size> problem_of(const Clues& clues, LineCache<Size>& cache, Watch& watch);

// The known cells, kept twice: by row (bit c of row r) and by column (bit r of column c).
template <class Size>
struct Grid {
    using Mask = typename Size::Mask;
    static constexpr int longest = Size::longest;
    std::array<Mask, longest> row_filled{};
    std::array<Mask, longest> row_empty{};
    std::array<Mask, longest> column_filled{};
    std::array<Mask, longest> column_empty{};
    int known = 0;

    bool is_known(int row, int column) const {
        return (((row_filled[row] | row_empty[row]) >> column) & 1) != 0;
    }
    void set(int row, int column, bool filled) {
        if (filled) {
            row_filled[row] |= Mask{1} << column;
            column_filled[column] |= Mask{1} << row;
        } else {
            row_empty[row] |= Mask{1} << column;
            column_empty[column] |= Mask{1} << row;
        }
        ++known;
    }
    // Takes what line solving gave for a row (all it knows, the known cells included);
    // returns the columns whose cells it changed.
    Mask take_row(int row, Mask filled, Mask empty) {
        return take(row, filled, empty, row_filled, row_empty, column_filled, column_empty);
    }
    Mask take_column(int column, Mask filled, Mask empty) {
        return take(column, filled, empty, column_filled, column_empty, row_filled, row_empty);
    }

  private:
    using Lines = std::array<Mask, longest>;
    Mask take(int line, Mask filled, Mask empty, Lines& line_filled, Lines& line_empty,
              Lines& across_filled, Lines& across_empty) {
        Mask new_filled = filled & ~line_filled[line];
        Mask new_empty = empty & ~line_empty[line];
        const Mask changed = new_filled | new_empty;
        if (changed == 0) return 0;
        line_filled[line] = filled;
        line_empty[line] = empty;
        // Counted in the walks: without a popcount instruction in the baseline instruction
        // set, std::popcount is a library call.
        for (; new_filled != 0; new_filled &= new_filled - 1, ++known)
            across_filled[lowest_bit(new_filled)] |= Mask{1} << line;
        for (; new_empty != 0; new_empty &= new_empty - 1, ++known)
            across_empty[lowest_bit(new_empty)] |= Mask{1} << line;
        return changed;
    }
};

// Line number (rows 0.., columns from Size::longest on) solved through the problem's cache,
// counted by its watch.
template <class Size, typename Mask = typename Size::Mask>
bool solve_cached(const Problem<Size>& p, uint32_t line_number, const BasicLine<Size>& line, int n,
                  Mask known_filled, Mask known_empty, Mask& filled, Mask& empty) {
    return p.cache->solve(
        line_number, known_filled, known_empty, filled, empty, [&] { p.watch->tick(); },
        [&](Mask& f, Mask& e) {
            return solve_line_masks<Size>(line, n, known_filled, known_empty, f, e);
        });
}

// The lines whose known cells differ between the two boards.
template <typename Mask, std::size_t longest>
Mask changed_lines(const std::array<Mask, longest>& now_filled,
                   const std::array<Mask, longest>& now_empty,
                   const std::array<Mask, longest>& before_filled,
                   const std::array<Mask, longest>& before_empty, int count) {
    Mask changed = 0;
    for (int i = 0; i < count; ++i)
        if (now_filled[i] != before_filled[i] || now_empty[i] != before_empty[i])
            changed |= Mask{1} << i;
    return changed;
}
template <class Size, typename Mask = typename Size::Mask>
Mask changed_rows(const Grid<Size>& now, const Grid<Size>& before, int height) {
    return changed_lines(now.row_filled, now.row_empty, before.row_filled, before.row_empty,
                         height);
}
template <class Size, typename Mask = typename Size::Mask>
Mask changed_columns(const Grid<Size>& now, const Grid<Size>& before, int width) {
    return changed_lines(now.column_filled, now.column_empty, before.column_filled,
                         before.column_empty, width);
}

// Line solving of the dirty lines until nothing changes; false on a contradiction. In the
// header, as probing calls it for every probe.
template <class Size, typename Mask = typename Size::Mask>
bool propagate(const Problem<Size>& p, Grid<Size>& g, Mask dirty_rows, Mask dirty_columns) {
    constexpr int longest = Size::longest;
    while ((dirty_rows | dirty_columns) != 0) {
        while (dirty_rows != 0) {
            const int r = lowest_bit(dirty_rows);
            dirty_rows &= dirty_rows - 1;
            Mask filled = 0;
            Mask empty = 0;
            if (!solve_cached(p, static_cast<uint32_t>(r), p.rows[r], p.width, g.row_filled[r],
                              g.row_empty[r], filled, empty))
                return false;
            dirty_columns |= g.take_row(r, filled, empty);
        }
        while (dirty_columns != 0) {
            const int c = lowest_bit(dirty_columns);
            dirty_columns &= dirty_columns - 1;
            Mask filled = 0;
            Mask empty = 0;
            if (!solve_cached(p, static_cast<uint32_t>(longest + c), p.columns[c], p.height,
                              g.column_filled[c], g.column_empty[c], filled, empty))
                return false;
            dirty_rows |= g.take_column(c, filled, empty);
        }
    }
    return true;
}

// Whether two boards fill the same cells (of complete boards: the same picture).
template <class Size>
bool same_picture(const Grid<Size>& a, const Grid<Size>& b, int height);

// The filled cells of a board as a picture.
template <class Size>
Picture picture_of(const Grid<Size>& g, int width, int height);

}  // namespace solver
