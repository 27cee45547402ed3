// Probing: an unknown cell tried both ways with line solving; a way that contradicts gives
// the other, and cells on which both ways agree are known. Repeated until it learns nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "solver/board_grid.h"

namespace solver {

// What the two probes of every cell settled, as last measured.
template <class Size>
struct Gains {
    static constexpr int longest = Size::longest;
    std::array<int16_t, longest * longest> filled{};
    std::array<int16_t, longest * longest> empty{};

    static std::size_t cell_index(int row, int column) {
        return static_cast<std::size_t>(row * longest + column);
    }
};

// Probes boards of one problem, with scratch boards of its own (it never recurses). Made for
// PlayerLines and LongLines.
template <class Size>
class Prober {
    using Mask = typename Size::Mask;
    using Grid = solver::Grid<Size>;
    using Gains = solver::Gains<Size>;
    using Problem = solver::Problem<Size>;
    static constexpr int longest = Size::longest;

  public:
    explicit Prober(const Problem& problem) : p_(problem) {}

    // Probes the unknown cells of g (propagated) on the given lines: every cell of the probe
    // rows, and the cells of the probe columns in the other rows. Repeated on the lines that
    // a round changed until a round learns nothing; gains gets the measures of the cells
    // probed. False when g contradicts.
    bool settle(Grid& g, Mask probe_rows, Mask probe_columns, Gains& gains);

    // The same for the whole of g: how the grade is measured, and the root that searches
    // start from.
    bool settle_all(Grid& g, Gains& gains);

    // Probing by one way of each cell, the way the picture of solution does not take: when
    // it contradicts, the cell takes the picture's value. Proves part of what the probing of
    // both ways does, at half the cost a round; on most boards drawn from a picture with one
    // solution, all of it. False when g contradicts.
    bool settle_towards(Grid& g, const Grid& solution);

  private:
    enum class Way { contradicts, alone, spreads };

    bool complete(const Grid& g) const { return g.known == p_.width * p_.height; }
    Way probe_way(const Grid& g, int r, int c, bool filled, Grid& out) const;
    void note_fitting(Way way, const Grid& probe, int r, int c, bool filled);
    bool learn_agreement(Grid& g);

    const Problem& p_;
    // Scratch boards of the probing.
    Grid round_start_;
    Grid probe_filled_;
    Grid probe_empty_;
    Mask dirty_rows_ = 0;
    Mask dirty_columns_ = 0;
    // Cells that some probe which fitted settled, by value, since the board last changed.
    std::array<Mask, longest> may_fill_{};
    std::array<Mask, longest> may_empty_{};
};

extern template class Prober<PlayerLines>;
extern template class Prober<LongLines>;

}  // namespace solver
