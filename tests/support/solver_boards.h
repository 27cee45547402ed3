// Boards for the solver's module tests: pictures and grids drawn as rows of characters, and
// a board of clues with its own line cache and a watch without limits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "solver/board_grid.h"
#include "solver/clues.h"

namespace solver_test {

using Lines = solver::PlayerLines;
using Grid = solver::Grid<Lines>;

// '#' filled, anything else empty.
inline solver::Picture picture_of_rows(const std::vector<std::string>& rows) {
    solver::Picture picture(rows.empty() ? 0 : static_cast<int>(rows[0].size()),
                            static_cast<int>(rows.size()));
    for (int r = 0; r < picture.height(); ++r)
        for (int c = 0; c < picture.width(); ++c)
            picture.set(r, c,
                        rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#');
    return picture;
}

// '#' filled, 'x' empty, '.' not known.
inline Grid grid_of_rows(const std::vector<std::string>& rows) {
    Grid grid;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] != '.')
                grid.set(static_cast<int>(r), static_cast<int>(c), rows[r][c] == '#');
    return grid;
}

// The grid's cells as grid_of_rows draws them.
inline std::vector<std::string> rows_of_grid(const Grid& grid, int width, int height) {
    std::vector<std::string> rows(static_cast<std::size_t>(height),
                                  std::string(static_cast<std::size_t>(width), '.'));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (grid.is_known(r, c))
                rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                    ((grid.row_filled[r] >> c) & 1) != 0 ? '#' : 'x';
    return rows;
}

// Clues made ready to solve, as the solver makes them.
struct Board {
    explicit Board(const solver::Clues& clues) : problem(solver::problem_of(clues, cache, watch)) {}
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Everything that is known once line solving has run on every line; false when it
    // contradicts.
    bool propagated(Grid& grid) const {
        return solver::propagate(problem, grid, solver::lines_below<uint32_t>(problem.height),
                                 solver::lines_below<uint32_t>(problem.width));
    }

    solver::LineCache<Lines> cache;
    std::function<void(long)> no_progress;
    solver::Watch watch{nullptr, 0, 0, no_progress};
    solver::Problem<Lines> problem;
};

}  // namespace solver_test
