// The next step a player can take, found by the solver's own logic and told with its reason:
// what one line's clues settle given the marks, else what probing settles, else what only the
// one picture shows. The player's boards only (sides of 1 to 31 cells).
#pragma once

#include <cstdint>
#include <vector>

#include "solver/clues.h"

namespace solver {

// A board as the player has marked it, row by row: 1 filled, 0 crossed, -1 not marked.
struct Marks {
    int width = 0;
    int height = 0;
    std::vector<int8_t> cells;

    int8_t at(int row, int column) const {
        return cells[static_cast<std::size_t>(row * width + column)];
    }
};

enum class LineKind { row, column };

enum class HintKind {
    line,           // the line's clues and marks settle cells first..last
    probe,          // the other way makes a line unable to fit its clues
    picture,        // only the one picture shows it (no line logic or probing does)
    several,        // the clues have several pictures and nothing settles the rest
    no_picture,     // no picture fits the clues
    contradiction,  // a line's marks cannot fit its clues
    wrong_marks,    // marks that the one picture does not have
    solved,         // nothing left to settle
};

// Why a line settles its cells.
enum class LineReason {
    covered,    // one run covers them wherever it fits (run, run_length)
    unreached,  // no run reaches them
    every_way,  // every way the runs fit settles them so
};

struct Hint {
    HintKind kind = HintKind::solved;
    // The cell to mark (from 0), and its mark: filled or crossed.
    int row = 0;
    int column = 0;
    bool filled = false;
    // line: the line, and the cells along it (from 0) that settle alike, the cell among them.
    // probe, contradiction: the line that the other way (or the marks) breaks.
    LineKind line = LineKind::row;
    int line_index = 0;
    int first = 0;
    int last = 0;
    LineReason reason = LineReason::every_way;
    int run = 0;  // the run (from 0) of the line's clues, and its length
    int run_length = 0;
    int wrong = 0;  // wrong_marks: how many
};

// The first step, rows before columns and top to bottom, left to right within them. Marks
// the picture has not are found first only where the clues have one picture; a board wider
// or taller than 31 cells, or marks of another size, is no_picture.
Hint next_hint(const Clues& clues, const Marks& marks);

// The marks that the one picture of the clues does not have (filled where it is empty,
// crossed where it is filled), row by row; nothing when the clues have no picture or several.
struct WrongMarks {
    bool one_picture = false;
    bool no_picture = false;  // no picture fits the clues (or the marks are of another board)
    std::vector<int> cells;   // row * width + column
};
WrongMarks wrong_marks(const Clues& clues, const Marks& marks);

}  // namespace solver
