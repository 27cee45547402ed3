#include "solver/solver.h"

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "solver/board_grid.h"
#include "solver/clause_search.h"
#include "solver/cnf_search.h"
#include "solver/dive.h"
#include "solver/line_cache.h"
#include "solver/line_solver.h"
#include "solver/probing.h"
#include "solver/search.h"
#include "solver/watch.h"

namespace solver {

std::optional<LineState> solve_line(const ClueList& clues, int length, LineState known) {
    if (length < 1 || length > max_line_length)
        throw std::invalid_argument("line length outside 1.." + std::to_string(max_line_length));
    const Line line = line_of(clues, length);
    const uint32_t cells = all_lines(length);
    if ((known.filled & known.empty) != 0) return std::nullopt;
    LineState result;
    if (!solve_line_masks(line, length, known.filled & cells, known.empty & cells, result.filled,
                          result.empty))
        return std::nullopt;
    return result;
}

std::optional<std::vector<int8_t>> solve_line_cells(const ClueList& clues,
                                                    const std::vector<int8_t>& known) {
    const int length = static_cast<int>(known.size());
    if (length < 1 || length > longest_solved_line)
        throw std::invalid_argument("line length outside 1.." +
                                    std::to_string(longest_solved_line));
    Wide filled = 0;
    Wide empty = 0;
    for (int i = 0; i < length; ++i) {
        const int8_t cell = known[static_cast<std::size_t>(i)];
        if (cell > 0) filled |= Wide{1} << i;
        if (cell == 0) empty |= Wide{1} << i;
    }
    Wide now_filled = 0;
    Wide now_empty = 0;
    if (!solve_line_masks<LongLines>(line_of<LongLines>(clues, length), length, filled, empty,
                                     now_filled, now_empty))
        return std::nullopt;
    std::vector<int8_t> cells(known.size(), -1);
    for (int i = 0; i < length; ++i)
        cells[static_cast<std::size_t>(i)] = ((now_filled >> i) & 1) != 0  ? int8_t{1}
                                             : ((now_empty >> i) & 1) != 0 ? int8_t{0}
                                                                           : int8_t{-1};
    return cells;
}

namespace {

// The node budgets of the fully probing searches: the first pair gets the first budget,
// each later pair more, without end; a search that finishes within its budget decides.
constexpr long first_node_budget = 128;
constexpr long budget_growth = 2;
// Searches after the first pair rank the cells with noise, each its own (see CellChoice): a
// wrong choice that costs one search a large subtree is then seldom repeated.
constexpr int unshuffled_attempts = 2;
// The first searches probe lightly (see Probing), which decides most boards with many
// solutions at a fraction of the cost; the later ones probe fully, which the hard boards need.
// A light search takes more nodes for the same board, so it gets a budget of its own.
constexpr int light_attempts = 2;
constexpr long light_node_budget = 96;
// Dives before each of the first probing searches; a dive gives up after as many nodes as
// the board has unknown cells, and this many more.
constexpr std::array<int, 3> dives_before = {2, 6, 24};
constexpr long dive_node_margin = 16;
// Scanning searches (see Choice::scan) join the turns once the budget has grown to this:
// boards that the measures decide sooner never pay for them. On boards past the player's,
// open ones above all, where probing settles almost nothing and the measured searches
// wander, a scan finds a first solution in a small part of their nodes: there the scans
// join from the first fully probing pair.
constexpr long first_scan_budget = 512;
constexpr long first_scan_budget_past_the_players = 0;
// A scan that goes in from the right end decides in far fewer nodes than the measured
// searches beside it, so it gets more of them: the turns then cost about what the scan does.
constexpr long scan_budget_factor = 4;
// On boards past the player's, once the searches have solved this many lines (about 0.1 s)
// without deciding, clause learning decides instead. The searches wander on large open
// boards, where probing settles next to nothing: they decide most of them sooner, but some
// never. Clause learning, which learns what each wrong choice cost, finds their pictures.
constexpr long clause_search_after = 250'000;

template <class Size>
Decided decided_of(const Grid<Size>& g, int width, int height) {
    Decided decided;
    decided.width = width;
    decided.height = height;
    decided.cells.assign(static_cast<std::size_t>(width * height), -1);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (g.is_known(r, c))
                decided.cells[static_cast<std::size_t>(r * width + c)] =
                    ((g.row_filled[r] >> c) & 1) != 0 ? 1 : 0;
    return decided;
}

// Clause learning, told what the searches found and proved: the cells settled at the root
// and the nogoods.
template <class Size>
std::optional<std::vector<Picture>> clause_search(const Clues& clues, int limit,
                                                  const std::vector<Grid<Size>>& found,
                                                  const Grid<Size>& settled,
                                                  const std::vector<Nogood>& nogoods,
                                                  Watch& watch) {
    const int width = clues.width();
    const int height = clues.height();
    std::vector<Picture> known;
    for (const Grid<Size>& g : found)
        if (static_cast<int>(known.size()) < limit) known.push_back(picture_of(g, width, height));
    std::vector<std::vector<CnfLiteral>> proved;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (settled.is_known(r, c))
                proved.push_back(
                    {literal_of(r * width + c, ((settled.row_filled[r] >> c) & 1) != 0)});
    for (const Nogood& nogood : nogoods) {
        std::vector<CnfLiteral> clause;
        for (const Literal& l : nogood)
            clause.push_back(literal_of(l.row * width + l.column, !l.filled));
        proved.push_back(std::move(clause));
    }
    return clause_solutions(clues, limit, known, watch, proved);
}

// clauses: whether clause learning may take over (see clause_search_after).
template <class Size>
SolveResult solve_board(LineCache<Size>& cache, const Clues& clues, const SolveOptions& options,
                        bool clauses = true) {
    using Grid = solver::Grid<Size>;
    using Mask = typename Size::Mask;
    Watch watch(options.stop, options.time_limit_ms, options.line_solve_limit, options.progress);
    const Problem<Size> problem = problem_of(clues, cache, watch);
    const int width = problem.width;
    const int height = problem.height;
    const long solves_before = cache.solves();

    const int limit = options.solution_limit < 1 ? 1 : options.solution_limit;
    SolveResult result;
    Grid start;
    std::vector<Grid> found;
    std::optional<SettledRoot<Size>> root;
    std::vector<Nogood> nogoods;
    // The solutions when clause learning decided.
    std::optional<std::vector<Picture>> clause_found;
    bool undecided = false;
    bool fits = false;
    Grade grade = Grade::none;
    bool hand_over = false;  // to clause learning
    if (Size::longest > PlayerLines::longest && clauses) watch.hand_over_after(clause_search_after);
    try {
        fits = propagate(problem, start, lines_below<Mask>(height), lines_below<Mask>(width));
        // Measured before any search: a board that line solving or probing completes has
        // that one solution, and the probed root is where the searches start anyway.
        bool settled = false;
        if (fits && options.grade) {
            if (start.known == width * height) {
                grade = Grade::easy;
                found.push_back(start);
                settled = true;
            } else {
                Prober<Size> prober(problem);
                SettledRoot<Size> probed{start, Gains<Size>{}};
                if (!prober.settle_all(probed.board, probed.gains)) {
                    settled = true;
                } else if (probed.board.known == width * height) {
                    grade = Grade::medium;
                    found.push_back(probed.board);
                    settled = true;
                } else {
                    grade = Grade::hard;
                    root = probed;
                }
            }
        }
        if (fits && !settled) {
            // Searches of this kind have long tails: a choice that is wrong but does not
            // contradict soon can cost a large subtree, and which way of choosing avoids it
            // differs from board to board. So several ways take turns, with growing
            // budgets, until a search finishes or the solutions found by all of them
            // together reach the limit. Dives come first and between the first probing
            // searches, more each time: they cost little beside probing and mostly decide
            // the open boards. Of the probing searches, the first two probe lightly; both
            // ways of choosing then take turns with budgets that double, so the searches
            // that give up cost at most about as much as the one that decides; later ones
            // shuffle near ties, each starts from what those that gave up proved, and once
            // a solution is known each looks first where the board leaves it.
            const long dive_budget = options.node_budget > 0
                                         ? options.node_budget
                                         : width * height - start.known + dive_node_margin;
            int dives = 0;
            // Takes the solutions of a search; true once the searches have decided.
            const auto decided = [&](const std::vector<Grid>& search_found, bool exhausted) {
                if (!exhausted) {
                    found = search_found;
                    return true;
                }
                for (const Grid& g : search_found) {
                    bool known = false;
                    for (const Grid& f : found) known = known || same_picture(f, g, height);
                    if (!known) found.push_back(g);
                }
                return static_cast<int>(found.size()) >= limit;
            };
            long budget = options.node_budget > 0 ? options.node_budget : first_node_budget;
            const long light_budget =
                options.node_budget > 0 ? options.node_budget : light_node_budget;
            int scan_pairs = 0;
            for (int attempt = 0;; ++attempt) {
                bool done = false;
                const int dives_now = attempt < static_cast<int>(dives_before.size())
                                          ? dives_before[static_cast<std::size_t>(attempt)]
                                          : 0;
                for (int d = 0; d < dives_now && !done; ++d) {
                    const DiveOutcome<Size> dived =
                        dive(problem, start, limit, static_cast<uint32_t>(dives++), dive_budget);
                    result.search_nodes += dived.nodes;
                    done = decided(dived.found, dived.exhausted);
                }
                if (done) break;
                Attempt how;
                how.choice = attempt % 2 == 1 ? Choice::weaker_gain : Choice::gain_product;
                how.probing =
                    attempt < light_attempts ? Probing::branch_lines : Probing::changed_lines;
                how.node_budget = attempt < light_attempts ? light_budget : budget;
                how.salt = attempt < unshuffled_attempts ? 0 : static_cast<uint32_t>(attempt);
                SearchOutcome<Size> searched =
                    search(problem, start, root ? &*root : nullptr, limit, how,
                           found.empty() ? nullptr : &found.front(), nogoods);
                if (!root) root = std::move(searched.settled_root);
                nogoods.insert(nogoods.end(), searched.learned.begin(), searched.learned.end());
                result.search_nodes += searched.nodes;
                if (decided(searched.found, searched.exhausted)) break;
                const bool pair_done = attempt >= light_attempts && attempt % 2 == 1;
                constexpr long scans_from = Size::longest > PlayerLines::longest
                                                ? first_scan_budget_past_the_players
                                                : first_scan_budget;
                if (pair_done && budget >= scans_from) {
                    // Two scans from opposite sides: whichever corner a chain of lines
                    // starts from, one of them goes in from an end of it.
                    const bool rows = scan_pairs++ % 2 == 0;
                    for (const Side side :
                         {rows ? Side::bottom : Side::left, rows ? Side::top : Side::right}) {
                        Attempt scan;
                        scan.choice = Choice::scan;
                        scan.side = side;
                        scan.node_budget = budget * scan_budget_factor;
                        SearchOutcome<Size> scanned =
                            search(problem, start, root ? &*root : nullptr, limit, scan,
                                   found.empty() ? nullptr : &found.front(), nogoods);
                        if (!root) root = std::move(scanned.settled_root);
                        nogoods.insert(nogoods.end(), scanned.learned.begin(),
                                       scanned.learned.end());
                        result.search_nodes += scanned.nodes;
                        done = decided(scanned.found, scanned.exhausted);
                        if (done) break;
                    }
                    if (done) break;
                }
                if (pair_done && budget < std::numeric_limits<long>::max() / budget_growth)
                    budget *= budget_growth;
            }
        }
    } catch (const Stopped&) {
        undecided = true;
        result.stopped = options.stop != nullptr && *options.stop != 0;
    } catch (const BudgetSpent&) {
        hand_over = true;
    }
    if (hand_over) {
        try {
            clause_found =
                clause_search(clues, limit, found, root ? root->board : start, nogoods, watch);
        } catch (const Stopped&) {
            undecided = true;
            result.stopped = options.stop != nullptr && *options.stop != 0;
        }
        // A model that fails the clues would be a fault of the encoding: the searches decide
        // instead, from the start.
        if (!undecided && !clause_found) return solve_board(cache, clues, options, false);
    }
    result.line_solves = cache.solves() - solves_before;
    if (undecided) {
        // Solutions found on the way prove nothing about the others.
        result.verdict = Verdict::undecided;
        result.decided = decided_of(root ? root->board : start, width, height);
        return result;
    }
    if (clause_found) {
        result.solutions = std::move(*clause_found);
    } else {
        if (static_cast<int>(found.size()) > limit) found.resize(static_cast<std::size_t>(limit));
        for (const Grid& g : found) result.solutions.push_back(picture_of(g, width, height));
    }
    result.verdict = result.solutions.empty()       ? Verdict::none
                     : result.solutions.size() == 1 ? Verdict::one
                                                    : Verdict::several;
    result.grade = result.verdict == Verdict::one ? grade : Grade::none;
    return result;
}

template <class Size>
Deduced deduce_board(LineCache<Size>& cache, const Clues& clues, Deduction how,
                     const Picture* fitting) {
    using Mask = typename Size::Mask;
    const SolveOptions no_limits;
    Watch watch(no_limits.stop, no_limits.time_limit_ms, no_limits.line_solve_limit,
                no_limits.progress);
    const Problem<Size> problem = problem_of(clues, cache, watch);
    Deduced deduced;
    Grid<Size> g;
    deduced.contradiction =
        !propagate(problem, g, lines_below<Mask>(problem.height), lines_below<Mask>(problem.width));
    const int cells = problem.width * problem.height;
    if (!deduced.contradiction && how == Deduction::probing && g.known < cells) {
        Prober<Size> prober(problem);
        if (fitting != nullptr && fitting->width() == problem.width &&
            fitting->height() == problem.height) {
            Grid<Size> solution;
            for (int r = 0; r < problem.height; ++r)
                for (int c = 0; c < problem.width; ++c)
                    if (fitting->filled(r, c)) solution.row_filled[r] |= Mask{1} << c;
            deduced.contradiction = !prober.settle_towards(g, solution);
        }
        Gains<Size> gains;
        if (!deduced.contradiction && g.known < cells)
            deduced.contradiction = !prober.settle_all(g, gains);
    }
    deduced.unknown = cells - g.known;
    deduced.decided = decided_of(g, problem.width, problem.height);
    return deduced;
}

// Whether a board of these clues takes the long lines; throws for one past them.
bool long_lines(const Clues& clues) {
    const int width = clues.width();
    const int height = clues.height();
    if (width < 1 || width > longest_solved_line || height < 1 || height > longest_solved_line)
        throw std::invalid_argument("board size outside 1.." + std::to_string(longest_solved_line));
    return width > max_line_length || height > max_line_length;
}

}  // namespace

Solver::Solver() : cache_(std::make_unique<LineCache<PlayerLines>>()) {}
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

SolveResult Solver::solve(const Clues& clues, int solution_limit) {
    SolveOptions options;
    options.solution_limit = solution_limit;
    return solve(clues, options);
}

LineCache<LongLines>& Solver::long_cache() {
    if (!long_cache_) long_cache_ = std::make_unique<LineCache<LongLines>>();
    return *long_cache_;
}

SolveResult Solver::solve(const Clues& clues, const SolveOptions& options) {
    if (long_lines(clues)) return solve_board(long_cache(), clues, options);
    return solve_board(*cache_, clues, options);
}

Deduced Solver::deduce(const Clues& clues, Deduction how) {
    return deduce(clues, how, nullptr);
}

bool Solver::probing_completes(const Clues& clues, const Picture& fitting) {
    return deduce(clues, Deduction::probing, &fitting).unknown == 0;
}

Deduced Solver::deduce(const Clues& clues, Deduction how, const Picture* fitting) {
    if (long_lines(clues)) return deduce_board(long_cache(), clues, how, fitting);
    return deduce_board(*cache_, clues, how, fitting);
}

SolveResult solve(const Clues& clues, int solution_limit) {
    return Solver().solve(clues, solution_limit);
}

SolveResult solve(const Clues& clues, const SolveOptions& options) {
    return Solver().solve(clues, options);
}

Deduced deduce(const Clues& clues, Deduction how) {
    return Solver().deduce(clues, how);
}

}  // namespace solver
