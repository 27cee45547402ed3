// The solver's names as the tool's modules use them: the solver is a layer of its own, below
// the tool and the player's comforts.
#pragma once

#include "solver/clues.h"
#include "solver/line_solver.h"
#include "solver/solver.h"

namespace rurtool {

using solver::all_lines;
using solver::bit_count;
using solver::clue_sum;
using solver::ClueList;
using solver::Clues;
using solver::clues_of;
using solver::column_total;
using solver::Decided;
using solver::deduce;
using solver::Deduced;
using solver::Deduction;
using solver::fill_odds;
using solver::Grade;
using solver::highest_bit;
using solver::least_length;
using solver::Line;
using solver::line_of;
using solver::line_solves_between_looks;
using solver::LineState;
using solver::longest_solved_line;
using solver::LongLines;
using solver::lowest_bit;
using solver::max_line_clues;
using solver::max_line_length;
using solver::Picture;
using solver::PlayerLines;
using solver::row_total;
using solver::runs_of;
using solver::solve;
using solver::solve_line;
using solver::solve_line_cells;
using solver::solve_line_masks;
using solver::SolveOptions;
using solver::Solver;
using solver::SolveResult;
using solver::Verdict;
using solver::Wide;

}  // namespace rurtool
