/*
 * Finds the next step for a partly marked board and the reason for it. next_hint solves the clues
 * alone, without the marks, and returns at the first case that applies: no picture, wrong marks, a
 * finished board, one line's logic, probing, and last the picture itself. Line logic and probing
 * both go through solve_known, which turns one line of a Grid into bit masks for the line solver.
 * The order of the cases matters, since later ones rely on what earlier ones ruled out.
 */
#include "solver/hint.h"

#include <array>

#include "solver/line_solver.h"
#include "solver/solver.h"

namespace solver {

namespace {

using Mask = PlayerLines::Mask;
using Positions = PlayerLines::Positions;
using PlayerLine = BasicLine<PlayerLines>;
constexpr int longest_line = PlayerLines::longest - 1;

// The board as it is known while the hint is looked for: 1 filled, 0 empty, -1 not known.
struct Grid {
    int width = 0;
    int height = 0;
    std::vector<int8_t> cells;

    int8_t& at(int row, int column) {
        return cells[static_cast<std::size_t>(row * width + column)];
    }
    int8_t at(int row, int column) const {
        return cells[static_cast<std::size_t>(row * width + column)];
    }
    // On a board 10 wide and 5 high a row has 10 cells and there are 5 rows; for columns the two
    // numbers swap.
    int length(LineKind kind) const { return kind == LineKind::row ? width : height; }
    int lines(LineKind kind) const { return kind == LineKind::row ? height : width; }
    // Cell i of line `index`.
    int8_t& cell(LineKind kind, int index, int i) {
        return kind == LineKind::row ? at(index, i) : at(i, index);
    }
    int8_t cell(LineKind kind, int index, int i) const {
        return kind == LineKind::row ? at(index, i) : at(i, index);
    }
};

// One line solved against what is known of it.
struct SolvedLine {
    bool fits = false;
    Mask known_filled = 0, known_empty = 0;
    Mask filled = 0, empty = 0;  // what every placement agrees on, the known cells included
    // Bit s of starts[j] is set when run j can start at cell s in a placement that fits.
    // Meaningful only when fits is true, and only for the first runs.count entries.
    std::array<Positions, PlayerLine::most_clues> starts{};
    PlayerLine runs;
};

// Cells not known go into neither mask. A clue of 3 on 5 unknown cells can start at 0, 1 or 2, so
// filled comes back with cell 2 alone and empty with none.
SolvedLine solve_known(const Clues& clues, const Grid& grid, LineKind kind, int index) {
    SolvedLine line;
    const int n = grid.length(kind);
    line.runs =
        line_of<PlayerLines>(kind == LineKind::row ? clues.rows[static_cast<std::size_t>(index)]
                                                   : clues.columns[static_cast<std::size_t>(index)],
                             n);
    for (int i = 0; i < n; ++i) {
        const int8_t cell = grid.cell(kind, index, i);
        if (cell == 1) line.known_filled |= Mask{1} << i;
        if (cell == 0) line.known_empty |= Mask{1} << i;
    }
    line.fits = !line.runs.impossible &&
                solve_line_masks<PlayerLines>(line.runs, n, line.known_filled, line.known_empty,
                                              line.filled, line.empty, line.starts.data());
    return line;
}

// The bounds come before the shift because shifting a 32-bit mask by 32 or more is undefined;
// callers may therefore ask about the cell just past a stretch.
bool has(Mask mask, int i) {
    return i >= 0 && i < 32 && ((mask >> i) & 1) != 0;
}

// The cells a line settles that were not known, told from the first of them: the stretch
// around it settled alike, and why.
Hint line_hint(const SolvedLine& line, LineKind kind, int index) {
    // At least one cell must be new, which next_hint checks first; otherwise there is no first
    // cell to explain. Known cells are taken out, so a stretch ends at a cell already marked.
    const Mask new_filled = line.filled & ~line.known_filled;
    const Mask new_empty = line.empty & ~line.known_empty;
    const int i = lowest_bit(new_filled | new_empty);
    Hint hint;
    hint.kind = HintKind::line;
    hint.line = kind;
    hint.line_index = index;
    hint.filled = has(new_filled, i);
    const Mask same = hint.filled ? new_filled : new_empty;
    hint.first = hint.last = i;
    while (has(same, hint.last + 1)) ++hint.last;
    const int count = line.runs.count;
    if (hint.filled) {
        // A run whose every start covers the cell: it covers from its last start to the end
        // from its first.
        for (int j = 0; j < count; ++j) {
            const int length = line.runs.clues[static_cast<std::size_t>(j)];
            const int earliest = lowest_bit(line.starts[static_cast<std::size_t>(j)]);
            const int latest = highest_bit(line.starts[static_cast<std::size_t>(j)]);
            // Checking the two outermost starts is enough: any start between them covers cell i as
            // well. A clue of 4 on 5 cells starts at 0 or 1, so it covers cells 1 to 3 wherever it
            // goes.
            if (latest <= i && i < earliest + length) {
                hint.reason = LineReason::covered;
                hint.run = j;
                hint.run_length = length;
                // The stretch may run on into cells settled for another reason; this run vouches
                // only for those up to its earliest end.
                if (hint.last > earliest + length - 1) hint.last = earliest + length - 1;
                return hint;
            }
        }
    } else {
        // Cells no run can reach, whatever the others do.
        auto reached = [&](int cell) {
            // This tests the whole span from first start to last end, gaps included. With a clue
            // of 2 on 7 cells and cells 2 and 4 crossed, the starts are 0 and 5; cell 3 is settled
            // empty but lies inside the span 0 to 6, so its reason is every_way.
            for (int j = 0; j < count; ++j) {
                const int length = line.runs.clues[static_cast<std::size_t>(j)];
                const int earliest = lowest_bit(line.starts[static_cast<std::size_t>(j)]);
                const int latest = highest_bit(line.starts[static_cast<std::size_t>(j)]);
                if (earliest <= cell && cell < latest + length) return true;
            }
            return false;
        };
        if (!reached(i)) {
            hint.reason = LineReason::unreached;
            int last = i;
            while (last < hint.last && !reached(last + 1)) ++last;
            hint.last = last;
            return hint;
        }
    }
    hint.reason = LineReason::every_way;
    return hint;
}

void place_cell(Hint& hint) {
    hint.row = hint.line == LineKind::row ? hint.line_index : hint.first;
    hint.column = hint.line == LineKind::row ? hint.first : hint.line_index;
}

// Line solving of every line through a changed cell until nothing changes. False, with the
// line that cannot fit, on a contradiction.
bool propagate(const Clues& clues, Grid& grid, LineKind& broken_kind, int& broken_index) {
    std::vector<bool> dirty_rows(static_cast<std::size_t>(grid.height), true);
    std::vector<bool> dirty_columns(static_cast<std::size_t>(grid.width), true);
    for (bool changed = true; changed;) {
        changed = false;
        for (LineKind kind : {LineKind::row, LineKind::column}) {
            std::vector<bool>& dirty = kind == LineKind::row ? dirty_rows : dirty_columns;
            std::vector<bool>& across = kind == LineKind::row ? dirty_columns : dirty_rows;
            for (int index = 0; index < grid.lines(kind); ++index) {
                if (!dirty[static_cast<std::size_t>(index)]) continue;
                // Cleared before solving, and the line's own new cells do not set it again: they
                // are what its placements already agree on. Only crossing lines learn something.
                // The loop ends because cells only ever go from unknown to known.
                dirty[static_cast<std::size_t>(index)] = false;
                const SolvedLine line = solve_known(clues, grid, kind, index);
                if (!line.fits) {
                    broken_kind = kind;
                    broken_index = index;
                    return false;
                }
                for (int i = 0; i < grid.length(kind); ++i) {
                    if (grid.cell(kind, index, i) >= 0) continue;
                    if (!has(line.filled, i) && !has(line.empty, i)) continue;
                    grid.cell(kind, index, i) = has(line.filled, i) ? int8_t{1} : int8_t{0};
                    across[static_cast<std::size_t>(i)] = true;
                    changed = true;
                }
            }
        }
    }
    return true;
}

// A cell that one way makes some line unable to fit its clues, so it takes the other.
bool probe_hint(const Clues& clues, const Grid& grid, Hint& hint) {
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column) {
            if (grid.at(row, column) >= 0) continue;
            for (int8_t tried : {int8_t{1}, int8_t{0}}) {
                // A fresh copy for each try, since propagate writes its conclusions into the grid
                // even when it ends in a contradiction.
                Grid probed = grid;
                probed.at(row, column) = tried;
                LineKind kind = LineKind::row;
                int index = 0;
                if (propagate(clues, probed, kind, index)) continue;
                hint.kind = HintKind::probe;
                hint.row = row;
                hint.column = column;
                // The cell takes the value that did not break: if filling it (tried 1) fails, the
                // hint is to cross it. The line kept is the one where propagation failed, which
                // need not pass through the cell.
                hint.filled = tried == 0;
                hint.line = kind;
                hint.line_index = index;
                return true;
            }
        }
    return false;
}

bool playable(const Clues& clues, const Marks& marks) {
    // The sides are bounded and matched before they are multiplied, so the product stays small,
    // and every later index into the marks is in range.
    return clues.width() >= 1 && clues.width() <= longest_line && clues.height() >= 1 &&
           clues.height() <= longest_line && marks.width == clues.width() &&
           marks.height == clues.height() &&
           marks.cells.size() == static_cast<std::size_t>(marks.width * marks.height);
}

// The marks a solving of the clues shows wrong, where it found one picture.
WrongMarks wrong_of(const SolveResult& result, const Marks& marks) {
    WrongMarks wrong;
    wrong.no_picture = result.verdict == Verdict::none;
    // Without a single picture there is nothing to hold the marks against, so cells stays empty.
    if (result.verdict != Verdict::one) return wrong;
    wrong.one_picture = true;
    const Picture& picture = result.solutions.front();
    for (int row = 0; row < marks.height; ++row)
        for (int column = 0; column < marks.width; ++column) {
            const int8_t mark = marks.at(row, column);
            // Unmarked cells are never wrong. A cross (0) on a filled cell gives false != true and
            // is listed, as is a filled mark on an empty one.
            if (mark >= 0 && (mark == 1) != picture.filled(row, column))
                wrong.cells.push_back(row * marks.width + column);
        }
    return wrong;
}

}  // namespace

WrongMarks wrong_marks(const Clues& clues, const Marks& marks) {
    if (!playable(clues, marks)) {
        WrongMarks none;
        none.no_picture = true;
        return none;
    }
    return wrong_of(solve(clues, 2), marks);
}

Hint next_hint(const Clues& clues, const Marks& marks) {
    Hint hint;
    if (!playable(clues, marks)) {
        hint.kind = HintKind::no_picture;
        return hint;
    }
    const SolveResult result = solve(clues, 2);
    if (result.verdict == Verdict::none) {
        hint.kind = HintKind::no_picture;
        return hint;
    }
    const bool one = result.verdict == Verdict::one;
    if (one) {
        // This has to come before line logic, which takes the marks as facts and would build on a
        // wrong one.
        const WrongMarks wrong = wrong_of(result, marks);
        if (!wrong.cells.empty()) {
            hint.kind = HintKind::wrong_marks;
            hint.wrong = static_cast<int>(wrong.cells.size());
            // Undoes row * width + column: on a board 10 wide, 37 is row 3, column 7.
            hint.row = wrong.cells.front() / marks.width;
            hint.column = wrong.cells.front() % marks.width;
            return hint;
        }
    }
    Grid grid{marks.width, marks.height, marks.cells};
    // Done when the picture's every filled cell is marked (the rest may stay unmarked).
    if (one) {
        bool left = false;
        const Picture& picture = result.solutions.front();
        for (int row = 0; row < grid.height && !left; ++row)
            for (int column = 0; column < grid.width && !left; ++column)
                left = picture.filled(row, column) && grid.at(row, column) != 1;
        // hint is still as constructed here, and its default kind is solved.
        if (!left) return hint;
    }
    for (LineKind kind : {LineKind::row, LineKind::column})
        for (int index = 0; index < grid.lines(kind); ++index) {
            const SolvedLine line = solve_known(clues, grid, kind, index);
            // When there is one picture, the marks agree with it by now and each line fits; marks
            // can break a line here only when the clues have no single picture.
            if (!line.fits) {
                hint.kind = HintKind::contradiction;
                hint.line = kind;
                hint.line_index = index;
                return hint;
            }
            if (((line.filled & ~line.known_filled) | (line.empty & ~line.known_empty)) == 0)
                continue;
            // line_hint builds a new Hint that knows only positions along the line, so place_cell
            // must follow to set row and column.
            hint = line_hint(line, kind, index);
            place_cell(hint);
            return hint;
        }
    // probe_hint writes to hint only when it succeeds, so the cases below start from an untouched
    // one.
    if (probe_hint(clues, grid, hint)) return hint;
    if (!one) {
        hint.kind = HintKind::several;
        return hint;
    }
    // Some filled cell of the picture is not marked filled, and it cannot be crossed, as that
    // would have been a wrong mark. So an unmarked cell exists and the loop returns at the first,
    // whether the picture fills it or not.
    const Picture& picture = result.solutions.front();
    for (int row = 0; row < grid.height; ++row)
        for (int column = 0; column < grid.width; ++column) {
            if (grid.at(row, column) >= 0) continue;
            hint.kind = HintKind::picture;
            hint.row = row;
            hint.column = column;
            hint.filled = picture.filled(row, column);
            return hint;
        }
    return hint;
}

}  // namespace solver
