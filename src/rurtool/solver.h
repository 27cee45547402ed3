// Solves paint-by-numbers clues: line solving to a fixed point, probing, and a depth-first
// search that stops as soon as it has found as many solutions as asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rurtool/clues.h"
#include "rurtool/line_solver.h"

namespace rurtool {

// What is known of one line: bit i of filled / empty for cell i.
struct LineState {
    uint32_t filled = 0;
    uint32_t empty = 0;
    bool operator==(const LineState&) const = default;
};

// Every cell on which all placements of the clues that agree with the known cells agree,
// added to what was known; nothing when no placement agrees. Linear in the length for each
// clue. A clue of 0 or less has no placement.
std::optional<LineState> solve_line(const ClueList& clues, int length, LineState known);

enum class Verdict { none, one, several };

struct SolveResult {
    Verdict verdict = Verdict::none;
    std::vector<Picture> solutions;  // as many as were found, at most the limit
    long search_nodes = 0;           // nodes of every search it took, for measuring
    long line_solves = 0;            // lines it solved (not answered from its table), likewise
};

// Solutions of the clues, stopping at the limit (at least 1). Both sides must lie in
// 1..max_line_length; throws std::invalid_argument otherwise.
SolveResult solve(const Clues& clues, int solution_limit = 2);

}  // namespace rurtool
