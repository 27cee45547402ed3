/*
 * Turns clues into the line tables that propagation works on, and boards back into pictures.
 * problem_of comes first, since it ties cache and watch to the lines; the other two read only a
 * Grid's filled masks.
 */
#include "solver/board_grid.h"

#include <stdexcept>
#include <string>

namespace solver {

template <class Size>
Problem<Size> problem_of(const Clues& clues, LineCache<Size>& cache, Watch& watch) {
    constexpr int longest = Size::longest;
    const int width = clues.width();
    const int height = clues.height();
    // Checked before the loops below, as the row and column arrays hold just longest entries; a
    // board without rows or columns is refused too.
    if (width < 1 || width > longest || height < 1 || height > longest)
        throw std::invalid_argument("board size outside 1.." + std::to_string(longest));
    Problem<Size> problem;
    problem.cache = &cache;
    problem.watch = &watch;
    problem.width = width;
    problem.height = height;
    for (int r = 0; r < height; ++r)
        problem.rows[static_cast<std::size_t>(r)] =
            line_of<Size>(clues.rows[static_cast<std::size_t>(r)], width);
    for (int c = 0; c < width; ++c)
        problem.columns[static_cast<std::size_t>(c)] =
            line_of<Size>(clues.columns[static_cast<std::size_t>(c)], height);
    cache.start_solve(problem.rows.data(), height, width, problem.columns.data());
    return problem;
}

// Only filled bits are compared, so an unknown cell and an empty one count as equal.
template <class Size>
bool same_picture(const Grid<Size>& a, const Grid<Size>& b, int height) {
    for (int r = 0; r < height; ++r)
        if (a.row_filled[r] != b.row_filled[r]) return false;
    return true;
}

template <class Size>
Picture picture_of(const Grid<Size>& g, int width, int height) {
    Picture picture(width, height);
    // Bit c of row r is column c; a cell still unknown comes out unfilled.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) picture.set(r, c, ((g.row_filled[r] >> c) & 1) != 0);
    return picture;
}

// The template bodies stand in this source file, so a further line size needs its own
// instantiations here.
template Problem<PlayerLines> problem_of(const Clues&, LineCache<PlayerLines>&, Watch&);
template Problem<LongLines> problem_of(const Clues&, LineCache<LongLines>&, Watch&);
template bool same_picture(const Grid<PlayerLines>&, const Grid<PlayerLines>&, int);
template bool same_picture(const Grid<LongLines>&, const Grid<LongLines>&, int);
template Picture picture_of(const Grid<PlayerLines>&, int, int);
template Picture picture_of(const Grid<LongLines>&, int, int);

}  // namespace solver
