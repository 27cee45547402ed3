// Deciding a board through clauses: each line's clues in the order encoding of where its runs
// start, searched by clause learning. Where the searches over the board wander (large open
// boards, on which probing settles next to nothing), learning what each wrong choice cost
// finds the first pictures in a small part of their time.
#pragma once

#include <optional>
#include <vector>

#include "solver/clues.h"
#include "solver/cnf_search.h"
#include "solver/watch.h"

namespace solver {

// The clauses of a board: variable r * width + c is the cell of row r, column c (true:
// filled); the others say where the runs start and which cells they cover. The clauses lie
// one after the other, each closed by clause_end.
struct BoardClauses {
    static constexpr CnfLiteral clause_end = 0xFFFFFFFFu;
    int variables = 0;
    std::vector<CnfLiteral> literals;
};

// The clauses say exactly that every line fits its clues; a line that no placement fits (a
// run of 0 or less, runs longer than the line) gives an empty clause.
BoardClauses board_clauses(const Clues& clues);

// Up to limit solutions (at least 1) of the clues, known (solutions already found, which
// count among them) first; each new one differs from all before it and is checked against
// the clues. proved: clauses over the cells that every solution satisfies (what other
// searches proved), which spare the search finding them again. Nothing when a model fails
// the check, which would be a fault of the encoding. The watch may throw Stopped.
std::optional<std::vector<Picture>> clause_solutions(
    const Clues& clues, int limit, const std::vector<Picture>& known, Watch& watch,
    const std::vector<std::vector<CnfLiteral>>& proved = {});

}  // namespace solver
