// Solves paint-by-numbers clues: line solving to a fixed point, probing, and a depth-first
// search that stops as soon as it has found as many solutions as asked for.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "solver/clues.h"
#include "solver/line_solver.h"
#include "solver/watch.h"  // line_solves_between_looks

namespace solver {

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
// The same for a line of 1..longest_solved_line cells, cell by cell: 1 filled, 0 empty, -1
// not known.
std::optional<std::vector<int8_t>> solve_line_cells(const ClueList& clues,
                                                    const std::vector<int8_t>& known);

// undecided: stopped by its time limit or its stop flag before it knew.
enum class Verdict { none, one, several, undecided };

// How much it takes to solve clues with one solution: line solving alone (easy), probing
// (medium: every unknown cell tried both ways with line solving, a way that contradicts
// giving the other, cells on which both ways agree kept) or search beyond that (hard).
// none: not measured, or not one solution.
enum class Grade { none, easy, medium, hard };

// What is proved of each cell: 1 filled, 0 empty, -1 not known.
struct Decided {
    int width = 0;
    int height = 0;
    std::vector<int8_t> cells;  // row by row

    int at(int row, int column) const {
        return cells[static_cast<std::size_t>(row * width + column)];
    }
};

struct SolveOptions {
    int solution_limit = 2;  // at least 1
    bool grade = false;      // measure the grade (costs a probing of the whole board)
    long time_limit_ms = 0;  // past it the verdict is undecided; 0: none
    // Past about this many line solves the verdict is undecided, the same on every machine
    // (looked at with the clock; each conflict and decision of the clause search that large
    // boards go to counts as one); 0: none.
    long line_solve_limit = 0;
    // The node budget of the first dives and searches, doubling as the tuned ones do; 0: the
    // tuned budgets. A small one makes searches give up and pool what they found.
    long node_budget = 0;
    // Once it holds a nonzero value (a signal handler sets it), the verdict is undecided.
    const volatile std::sig_atomic_t* stop = nullptr;
    // Called with the time since the start whenever the solver looks at the clock.
    std::function<void(long elapsed_ms)> progress;
};

struct SolveResult {
    Verdict verdict = Verdict::none;
    std::vector<Picture> solutions;  // as many as were found, at most the limit
    long search_nodes = 0;           // nodes of every search it took, for measuring
    long line_solves = 0;            // lines it solved (not answered from its table), likewise
    Grade grade = Grade::none;       // when asked for and the verdict is one
    bool stopped = false;            // by the stop flag
    // When undecided: what line solving and probing had proved.
    Decided decided;
};

enum class Deduction { line_solving, probing };

struct Deduced {
    bool contradiction = false;
    int unknown = 0;  // cells left unknown
    Decided decided;
};

template <class Size>
class LineCache;

// Holds the scratch of solving: a table of line results of about 1.5 MB, which every solve
// and deduction made through the same Solver reuses (each starts with it empty in effect, so
// results do not depend on what it solved before). Making one costs more than solving a small
// board, so a caller that solves many boards keeps one. Boards whose sides both fit the
// player's lines (32 cells) are solved with one-word lines; larger ones, to 99 x 99, with
// lines of two words and a table of their own (about 5 MB), made when the first comes.
// One thread at a time.
class Solver {
  public:
    Solver();
    ~Solver();
    Solver(Solver&&) noexcept;
    Solver& operator=(Solver&&) noexcept;

    // Solutions of the clues, stopping at the limit (at least 1). Both sides must lie in
    // 1..longest_solved_line; throws std::invalid_argument otherwise.
    SolveResult solve(const Clues& clues, int solution_limit = 2);
    SolveResult solve(const Clues& clues, const SolveOptions& options);
    // What line solving alone, or with probing, proves from the clues; the board as for solve.
    Deduced deduce(const Clues& clues, Deduction how);
    // Whether probing settles every cell, helped by a picture that probably fits the clues
    // (the one they were drawn from): the way of each cell that the picture does not take is
    // tried first, which settles most such boards at half the cost. The answer is the
    // deduction's but for the rare board on which probing in this order gets further.
    bool probing_completes(const Clues& clues, const Picture& fitting);

  private:
    Deduced deduce(const Clues& clues, Deduction how, const Picture* fitting);
    LineCache<LongLines>& long_cache();
    std::unique_ptr<LineCache<PlayerLines>> cache_;
    std::unique_ptr<LineCache<LongLines>> long_cache_;
};

// The same through a Solver of their own.
SolveResult solve(const Clues& clues, int solution_limit = 2);
SolveResult solve(const Clues& clues, const SolveOptions& options);
Deduced deduce(const Clues& clues, Deduction how);

}  // namespace solver
