/*
 * Derives run lengths from pictures and adds up clue lists; a line with no filled cell has an
 * empty list, not a single 0.
 */
#include "solver/clues.h"

#include <numeric>

namespace solver {

ClueList runs_of(const std::vector<bool>& line) {
    ClueList runs;
    int run = 0;
    for (bool filled : line) {
        if (filled) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    // A run touching the line's end meets no empty cell to close it: of 1101, the loop stores 2
    // and this stores the 1.
    if (run > 0) runs.push_back(run);
    return runs;
}

Clues clues_of(const Picture& picture) {
    Clues clues;
    for (int r = 0; r < picture.height(); ++r) {
        std::vector<bool> line;
        for (int c = 0; c < picture.width(); ++c) line.push_back(picture.filled(r, c));
        clues.rows.push_back(runs_of(line));
    }
    for (int c = 0; c < picture.width(); ++c) {
        std::vector<bool> line;
        for (int r = 0; r < picture.height(); ++r) line.push_back(picture.filled(r, c));
        clues.columns.push_back(runs_of(line));
    }
    return clues;
}

int clue_sum(const ClueList& clues) {
    return std::accumulate(clues.begin(), clues.end(), 0);
}

long row_total(const Clues& clues) {
    long total = 0;
    for (const ClueList& row : clues.rows) total += clue_sum(row);
    return total;
}

long column_total(const Clues& clues) {
    long total = 0;
    for (const ClueList& column : clues.columns) total += clue_sum(column);
    return total;
}

int least_length(const ClueList& clues) {
    // Neighbouring runs need an empty cell between them: {3, 1} needs 3 + 1 + 1 = 5. The empty
    // list is handled apart, as the formula would give -1.
    return clues.empty() ? 0 : clue_sum(clues) + static_cast<int>(clues.size()) - 1;
}

}  // namespace solver
