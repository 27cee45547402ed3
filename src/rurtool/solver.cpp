#include "rurtool/solver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "rurtool/line_solver.h"

namespace rurtool {

// Results of line solving by line and known cells. Probing solves the same lines in the same
// states over and over, in every round and in every node of the search; a slot that another
// line state hashes to is simply overwritten. One table a Solver, reused by every solve it
// makes. A line keeps its entries from one solve to the next while its clues and length stay
// the same: a generator that changes one cell of its picture at a time changes two lines, and
// the others are answered from the table. What is counted stays what a table emptied for
// each solve would count (an entry of an earlier solve is counted as a line solved, and
// then belongs to this one), so that the limits in line solves decide the same way whatever
// the table held before.
template <class Size>
class LineCache {
    using Mask = typename Size::Mask;
    using Line = BasicLine<Size>;
    static constexpr int longest = Size::longest;

  public:
    // From calloc: a fresh table's pages come zeroed from the system and are touched only as
    // lines land in them, so a small board does not pay for the whole table.
    LineCache() : slots_(static_cast<Slot*>(std::calloc(slot_count, sizeof(Slot)))) {
        if (slots_ == nullptr) throw std::bad_alloc();
    }

    // Lines solved afresh, or as if afresh (see above), since the table was made.
    long solves() const { return solves_; }

    // A new solve of these lines (rows 0..longest-1, columns from longest on, each with its
    // length).
    void start_solve(const Line* rows, int height, int width, const Line* columns) {
        if (++generation_ == fits_bit || next_epoch_ + 2 * longest >= max_epoch) clear();
        for (int i = 0; i < 2 * longest; ++i) {
            const bool row = i < longest;
            const int index = row ? i : i - longest;
            const bool used = index < (row ? height : width);
            const Line* line = used ? (row ? rows : columns) + index : nullptr;
            const int length = used ? (row ? width : height) : 0;
            Known& known = lines_[static_cast<std::size_t>(i)];
            if (line == nullptr) continue;
            if (known.epoch != 0 && known.length == length && same_line(known.line, *line))
                continue;
            known.line = *line;
            known.length = length;
            known.epoch = next_epoch_++;
        }
    }

    // count is called for every line solved afresh or as if afresh, before it is solved.
    template <typename Count, typename Solve>
    bool solve(uint32_t line_number, Mask known_filled, Mask known_empty, Mask& filled, Mask& empty,
               Count&& count, Solve&& solve_afresh) {
        const State state = state_of(known_filled, known_empty);
        const uint32_t tag = lines_[line_number].epoch << line_number_bits | line_number;
        Slot& slot = slots_[index(line_number, state)];
        if (slot.tag == tag && slot.state == state) {
            if ((slot.generation & ~fits_bit) != generation_) {
                count();
                ++solves_;
                slot.generation = (slot.generation & fits_bit) | generation_;
            }
            filled = slot.filled;
            empty = slot.empty;
            return (slot.generation & fits_bit) != 0;
        }
        count();
        const bool fits = solve_afresh(filled, empty);
        ++solves_;
        slot = Slot{state, tag, generation_ | (fits ? fits_bit : 0), filled, empty};
        return fits;
    }

  private:
    // Small enough to stay in the processor's second-level cache.
    static constexpr std::size_t slot_bits = 16;
    static constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
    // Rows are lines 0..longest-1, columns longest..2 longest-1.
    static constexpr uint32_t line_number_bits = std::bit_width(unsigned{2 * longest - 1});
    static constexpr uint32_t max_epoch = uint32_t{1} << (32 - line_number_bits);

    // The solve a slot was last used in, and whether the line fits in the top bit.
    static constexpr uint32_t fits_bit = uint32_t{1} << 31;

    // The known cells of a line: one word for the player's lines.
    struct WideState {
        Mask filled = 0;
        Mask empty = 0;
        bool operator==(const WideState&) const = default;
    };
    using State = std::conditional_t<sizeof(Mask) <= 4, uint64_t, WideState>;
    static State state_of(Mask filled, Mask empty) {
        if constexpr (sizeof(Mask) <= 4)
            return (uint64_t{filled} << 32) | empty;
        else
            return WideState{filled, empty};
    }
    static uint64_t folded(State state) {
        if constexpr (sizeof(Mask) <= 4) {
            return state;
        } else {
            const auto word = [](Mask m, int k) { return static_cast<uint64_t>(m >> (64 * k)); };
            return word(state.filled, 0) ^ word(state.filled, 1) * 0xD6E8FEB86659FD93ull ^
                   word(state.empty, 0) * 0xA0761D6478BD642Full ^
                   word(state.empty, 1) * 0xE7037ED1A0B428DBull;
        }
    }

    struct Slot {
        State state{};
        uint32_t tag = 0;  // epoch 0 is never a line's
        uint32_t generation = 0;
        Mask filled = 0;
        Mask empty = 0;
    };

    // The clues and length that a line number's entries were solved for.
    struct Known {
        Line line;
        int length = 0;
        uint32_t epoch = 0;
    };

    static bool same_line(const Line& a, const Line& b) {
        if (a.count != b.count || a.impossible != b.impossible) return false;
        for (int j = 0; j < a.count; ++j)
            if (a.clues[static_cast<std::size_t>(j)] != b.clues[static_cast<std::size_t>(j)])
                return false;
        return true;
    }

    void clear() {
        std::fill(slots_.get(), slots_.get() + slot_count, Slot{});
        lines_.fill(Known{});
        next_epoch_ = 1;
        generation_ = 1;
    }

    static std::size_t index(uint32_t line_number, State state) {
        uint64_t h = folded(state) ^ (uint64_t{line_number} * 0x9E3779B97F4A7C15ull);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return static_cast<std::size_t>(h & (slot_count - 1));
    }

    struct Free {
        void operator()(Slot* slots) const { std::free(slots); }
    };
    // All bytes 0 is the empty slot.
    std::unique_ptr<Slot[], Free> slots_;
    std::array<Known, 2 * longest> lines_{};
    uint32_t next_epoch_ = 1;
    uint32_t generation_ = 0;
    long solves_ = 0;
};

namespace {

// The node budgets of the fully probing searches: the first pair gets the first budget,
// each later pair more, without end; a search that finishes within its budget decides.
constexpr long first_node_budget = 128;
constexpr long budget_growth = 2;
// Searches after the first pair rank the cells with noise, each its own: a wrong choice that
// costs one search a large subtree is then seldom repeated. The noise takes values below
// 1 << shuffle_bits and a unit of the measure weighs gain_weight, so cells whose measures
// lie within four of each other can trade places.
constexpr int unshuffled_attempts = 2;
// The first searches probe lightly (see Probing), which decides most boards with many
// solutions at a fraction of the cost; the later ones probe fully, which the hard boards need.
// A light search takes more nodes for the same board, so it gets a budget of its own.
constexpr int light_attempts = 2;
constexpr long light_node_budget = 96;
constexpr unsigned shuffle_bits = 4;
// Dives before each of the first probing searches; a dive gives up after as many nodes as
// the board has unknown cells, and this many more.
constexpr std::array<int, 3> dives_before = {2, 6, 24};
constexpr long dive_node_margin = 16;
constexpr int gain_weight = 4;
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

// Thrown out of the solving when its time is up or its stop flag is set; solve catches it.
struct Stopped {};

// Counts line solves and looks at the clock and the stop flag every so many.
class Watch {
  public:
    explicit Watch(const SolveOptions& options)
        : stop_(options.stop),
          limit_ms_(options.time_limit_ms),
          solve_limit_(options.line_solve_limit),
          progress_(options.progress),
          start_(std::chrono::steady_clock::now()) {}

    void tick() {
        if (--left_ > 0) return;
        left_ = line_solves_between_looks;
        solves_ += line_solves_between_looks;
        look();
    }

  private:
    void look() const {
        if (stop_ != nullptr && *stop_ != 0) throw Stopped{};
        if (solve_limit_ > 0 && solves_ >= solve_limit_) throw Stopped{};
        if (limit_ms_ <= 0 && !progress_) return;
        const long elapsed =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start_)
                                  .count());
        if (limit_ms_ > 0 && elapsed >= limit_ms_) throw Stopped{};
        if (progress_) progress_(elapsed);
    }

    const volatile std::sig_atomic_t* stop_;
    long limit_ms_;
    long solve_limit_;
    const std::function<void(long)>& progress_;
    std::chrono::steady_clock::time_point start_;
    long left_ = line_solves_between_looks;
    long solves_ = 0;
};

template <class Size>
struct Problem {
    int width = 0;
    int height = 0;
    std::array<BasicLine<Size>, Size::longest> rows;
    std::array<BasicLine<Size>, Size::longest> columns;
    LineCache<Size>* cache = nullptr;
    Watch* watch = nullptr;
};

template <class Size>
struct Grid {
    using Mask = typename Size::Mask;
    static constexpr int longest = Size::longest;
    std::array<Mask, longest> row_filled{};
    std::array<Mask, longest> row_empty{};
    std::array<Mask, longest> column_filled{};
    std::array<Mask, longest> column_empty{};
    int known = 0;

    bool is_known(int row, int column) const {
        return (((row_filled[row] | row_empty[row]) >> column) & 1) != 0;
    }
    void set(int row, int column, bool filled) {
        if (filled) {
            row_filled[row] |= Mask{1} << column;
            column_filled[column] |= Mask{1} << row;
        } else {
            row_empty[row] |= Mask{1} << column;
            column_empty[column] |= Mask{1} << row;
        }
        ++known;
    }
    // Takes what line solving gave for a row (all it knows, the known cells included);
    // returns the columns whose cells it changed.
    Mask take_row(int row, Mask filled, Mask empty) {
        return take(row, filled, empty, row_filled, row_empty, column_filled, column_empty);
    }
    Mask take_column(int column, Mask filled, Mask empty) {
        return take(column, filled, empty, column_filled, column_empty, row_filled, row_empty);
    }

  private:
    using Lines = std::array<Mask, longest>;
    Mask take(int line, Mask filled, Mask empty, Lines& line_filled, Lines& line_empty,
              Lines& across_filled, Lines& across_empty) {
        Mask new_filled = filled & ~line_filled[line];
        Mask new_empty = empty & ~line_empty[line];
        const Mask changed = new_filled | new_empty;
        if (changed == 0) return 0;
        line_filled[line] = filled;
        line_empty[line] = empty;
        // Counted in the walks: without a popcount instruction in the baseline instruction
        // set, std::popcount is a library call.
        for (; new_filled != 0; new_filled &= new_filled - 1, ++known)
            across_filled[lowest_bit(new_filled)] |= Mask{1} << line;
        for (; new_empty != 0; new_empty &= new_empty - 1, ++known)
            across_empty[lowest_bit(new_empty)] |= Mask{1} << line;
        return changed;
    }
};

template <class Size, typename Mask = typename Size::Mask>
bool solve_cached(const Problem<Size>& p, uint32_t line_number, const BasicLine<Size>& line, int n,
                  Mask known_filled, Mask known_empty, Mask& filled, Mask& empty) {
    return p.cache->solve(
        line_number, known_filled, known_empty, filled, empty, [&] { p.watch->tick(); },
        [&](Mask& f, Mask& e) {
            return solve_line_masks<Size>(line, n, known_filled, known_empty, f, e);
        });
}

// The lines whose known cells differ between the two boards.
template <typename Mask, std::size_t longest>
Mask changed_lines(const std::array<Mask, longest>& now_filled,
                   const std::array<Mask, longest>& now_empty,
                   const std::array<Mask, longest>& before_filled,
                   const std::array<Mask, longest>& before_empty, int count) {
    Mask changed = 0;
    for (int i = 0; i < count; ++i)
        if (now_filled[i] != before_filled[i] || now_empty[i] != before_empty[i])
            changed |= Mask{1} << i;
    return changed;
}
template <class Size, typename Mask = typename Size::Mask>
Mask changed_rows(const Grid<Size>& now, const Grid<Size>& before, int height) {
    return changed_lines(now.row_filled, now.row_empty, before.row_filled, before.row_empty,
                         height);
}
template <class Size, typename Mask = typename Size::Mask>
Mask changed_columns(const Grid<Size>& now, const Grid<Size>& before, int width) {
    return changed_lines(now.column_filled, now.column_empty, before.column_filled,
                         before.column_empty, width);
}

// Line solving of the dirty lines until nothing changes; false on a contradiction.
template <class Size, typename Mask = typename Size::Mask>
bool propagate(const Problem<Size>& p, Grid<Size>& g, Mask dirty_rows, Mask dirty_columns) {
    constexpr int longest = Size::longest;
    while ((dirty_rows | dirty_columns) != 0) {
        while (dirty_rows != 0) {
            const int r = lowest_bit(dirty_rows);
            dirty_rows &= dirty_rows - 1;
            Mask filled = 0;
            Mask empty = 0;
            if (!solve_cached(p, static_cast<uint32_t>(r), p.rows[r], p.width, g.row_filled[r],
                              g.row_empty[r], filled, empty))
                return false;
            dirty_columns |= g.take_row(r, filled, empty);
        }
        while (dirty_columns != 0) {
            const int c = lowest_bit(dirty_columns);
            dirty_columns &= dirty_columns - 1;
            Mask filled = 0;
            Mask empty = 0;
            if (!solve_cached(p, static_cast<uint32_t>(longest + c), p.columns[c], p.height,
                              g.column_filled[c], g.column_empty[c], filled, empty))
                return false;
            dirty_rows |= g.take_column(c, filled, empty);
        }
    }
    return true;
}

// How the search picks the cell to branch on, from the cells its two probes settled.
enum class Choice {
    // The largest product of the cells settled by the two ways (plus one each): one way
    // then usually settles much and leads to a picture, or to a contradiction, within few
    // nodes, and a cell that settles much only one way is not taken before one that settles
    // a fair amount both ways.
    gain_product,
    // The most cells settled by the weaker way, then by both: every branch shrinks the board.
    weaker_gain,
    // The first unknown cell met going in from one side of the board, line by line. On
    // boards where every probe learns little but contradictions travel along a chain of
    // lines (a staircase of runs, say), the measures jump from one end of the chain to the
    // other and the subtrees multiply; going in from an end keeps the decided cells
    // together, so that each contradiction shows within a few nodes of its cause.
    scan,
};

// Where a scanning search starts.
enum class Side : int8_t { bottom, top, left, right };

// What a node probes before it branches, besides what its own probes change.
enum class Probing {
    // The row and column of the cell its parent branched on. On open boards, where most
    // probes learn nothing, this finds most of what full probing finds at a small part of
    // the cost; on hard boards it misses too much.
    branch_lines,
    // Every line that changed since its parent was probed.
    changed_lines,
};

// How one search chooses and how far it goes.
struct Attempt {
    Choice choice = Choice::gain_product;
    Side side = Side::bottom;  // of a scan
    Probing probing = Probing::changed_lines;
    long node_budget = 0;
    uint32_t salt = 0;  // 0: no noise in the ranking
};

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

// The board once the root of a search has probed it, with the measures: the same for every
// search, so only the first fully probing one probes it.
template <class Size>
struct SettledRoot {
    Grid<Size> board;
    Gains<Size> gains;
};

// Cells that no solution gives all of these values: what a search that gave up had proved.
struct Literal {
    int8_t row;
    int8_t column;
    bool filled;
};
using Nogood = std::vector<Literal>;

// Depth-first search with probing at every node. A node probes the cells of some lines (see
// Probing) and keeps its parent's measures for the others, which rarely change. The search
// gives up (exhausted) after a number of nodes, keeping the solutions found so far.
template <class Size>
class Search {
    using Mask = typename Size::Mask;
    using Grid = rurtool::Grid<Size>;
    using Gains = rurtool::Gains<Size>;
    using Problem = rurtool::Problem<Size>;
    using SettledRoot = rurtool::SettledRoot<Size>;
    static constexpr int longest = Size::longest;
    static std::size_t cell_index(int row, int column) { return Gains::cell_index(row, column); }

  public:
    // reference, when given, is a solution already known: the search looks for others.
    // nogoods hold for every solution; a board that has all cells of one but one gets the
    // other value in that one.
    Search(const Problem& problem, int limit, const Attempt& attempt, const Grid* reference,
           const std::vector<Nogood>& nogoods)
        : p_(problem),
          nogoods_(nogoods),
          limit_(limit),
          choice_(attempt.choice),
          side_(attempt.side),
          probing_(attempt.probing),
          node_budget_(attempt.node_budget),
          salt_(attempt.salt),
          reference_(reference != nullptr ? std::optional<Grid>(*reference) : std::nullopt) {}

    // start has been propagated; root, when given, is start settled by an earlier search.
    // A light search does not probe the root: on the open boards it is meant for, probing
    // the whole board learns next to nothing, and the cells measured along the way are
    // enough to choose from.
    void run(const Grid& start, const SettledRoot* root) {
        Grid board = root != nullptr ? root->board : start;
        frame(0).gains = root != nullptr ? root->gains : Gains{};
        probes_root_ = root == nullptr && probing_ == Probing::changed_lines;
        if (probes_root_)
            explore(board, lines_below<Mask>(p_.height), lines_below<Mask>(p_.width), 0);
        else
            explore(board, 0, 0, 0);
    }

    // Probes the whole of g (propagated) until probing learns nothing; false when it
    // contradicts. How the grade is measured, and the root that later searches start from.
    bool settle_all(Grid& g, Gains& gains) {
        return settle(g, lines_below<Mask>(p_.height), lines_below<Mask>(p_.width), gains);
    }

    // Probing by one way of each cell, the way the picture of solution does not take: when
    // it contradicts, the cell takes the picture's value. Proves part of what the probing of
    // both ways does, at half the cost a round; on most boards drawn from a picture with one
    // solution, all of it. False when g contradicts.
    bool settle_towards(Grid& g, const Grid& solution) {
        for (bool progress = true; progress;) {
            progress = false;
            may_fill_.fill(0);
            may_empty_.fill(0);
            for (int r = 0; r < p_.height; ++r) {
                for (int c = 0; c < p_.width; ++c) {
                    if (complete(g)) return true;
                    if (g.is_known(r, c)) continue;
                    const bool other = ((solution.row_filled[r] >> c) & 1) == 0;
                    if ((((other ? may_fill_ : may_empty_)[r] >> c) & 1) != 0) continue;
                    const Way way = probe_way(g, r, c, other, probe_filled_);
                    if (way != Way::contradicts) {
                        note_fitting(way, probe_filled_, r, c, other);
                        continue;
                    }
                    g.set(r, c, !other);
                    if (!propagate(p_, g, Mask{1} << r, Mask{1} << c)) return false;
                    progress = true;
                    may_fill_.fill(0);
                    may_empty_.fill(0);
                }
            }
        }
        return true;
    }

    // The root as this search settled it, when it probed it and got that far.
    const std::optional<SettledRoot>& settled_root() const { return settled_root_; }
    const std::vector<Grid>& found() const { return found_; }
    long nodes() const { return nodes_; }
    bool exhausted() const { return exhausted_; }
    // When the search gave up without a solution: for each second way on the path it was
    // on, the first way with the first ways above it has none (the subtree was searched).
    const std::vector<Nogood>& learned() const { return learned_; }

  private:
    // A branch on the path of the search: the cell, its value, and which way it is.
    struct Step {
        int row = 0;
        int column = 0;
        bool filled = false;
        bool first_way = true;
    };

    // The two children of a node and its measures. Kept off the stack, which a search as
    // deep as the board has cells would otherwise strain.
    struct Frame {
        Grid first;
        Grid second;
        Gains gains;
        int row = 0;  // the cell branched on
        int column = 0;
    };

    Frame& frame(int depth) {
        while (static_cast<int>(frames_.size()) <= depth) frames_.emplace_back();
        return frames_[static_cast<std::size_t>(depth)];
    }

    bool done() const { return exhausted_ || static_cast<int>(found_.size()) >= limit_; }
    bool complete(const Grid& g) const { return g.known == p_.width * p_.height; }

    void explore(Grid& g, Mask probe_rows, Mask probe_columns, int depth) {
        if (++nodes_ > node_budget_) {
            exhausted_ = true;
            if (found_.empty()) learn(depth);
            return;
        }
        Frame& here = frame(depth);
        if (!branch(g, probe_rows, probe_columns, here, depth == 0)) return;
        Frame& child = frame(depth + 1);
        if (static_cast<int>(path_.size()) <= depth)
            path_.resize(static_cast<std::size_t>(depth) + 1);
        for (Grid* way : {&here.first, &here.second}) {
            path_[static_cast<std::size_t>(depth)] = {
                here.row, here.column, ((way->row_filled[here.row] >> here.column) & 1) != 0,
                way == &here.first};
            child.gains = here.gains;
            if (probing_ == Probing::branch_lines)
                explore(*way, Mask{1} << here.row, Mask{1} << here.column, depth + 1);
            else
                explore(*way, changed_rows(*way, g), changed_columns(*way, g), depth + 1);
            if (done()) return;
        }
    }

    void learn(int depth) {
        for (int i = 0; i < depth; ++i) {
            const Step& step = path_[static_cast<std::size_t>(i)];
            if (step.first_way) continue;
            Nogood nogood;
            for (int k = 0; k < i; ++k) {
                const Step& above = path_[static_cast<std::size_t>(k)];
                if (above.first_way)
                    nogood.push_back({static_cast<int8_t>(above.row),
                                      static_cast<int8_t>(above.column), above.filled});
            }
            nogood.push_back(
                {static_cast<int8_t>(step.row), static_cast<int8_t>(step.column), !step.filled});
            learned_.push_back(std::move(nogood));
        }
    }

    // Applies the nogoods to g until none has a say; false when g has all cells of one.
    // Cells it sets are propagated.
    bool apply_nogoods(Grid& g) {
        for (bool changed = true; changed;) {
            changed = false;
            for (const Nogood& nogood : nogoods_) {
                const Literal* open = nullptr;
                bool holds = true;  // no cell has the other value
                for (const Literal& l : nogood) {
                    if (!g.is_known(l.row, l.column)) {
                        if (open != nullptr) {
                            holds = false;
                            break;
                        }
                        open = &l;
                    } else if ((((g.row_filled[l.row] >> l.column) & 1) != 0) != l.filled) {
                        holds = false;
                        break;
                    }
                }
                if (!holds) continue;
                if (open == nullptr) return false;
                g.set(open->row, open->column, !open->filled);
                if (!propagate(p_, g, Mask{1} << open->row, Mask{1} << open->column)) return false;
                changed = true;
            }
        }
        return true;
    }

    // Settles g and puts the two ways of the chosen cell into here.first and here.second;
    // false when g contradicts or is a solution (which is then recorded).
    bool branch(Grid& g, Mask probe_rows, Mask probe_columns, Frame& here, bool root) {
        for (;;) {
            if (!settle(g, probe_rows, probe_columns, here.gains)) return false;
            if (root && probes_root_ && !settled_root_) settled_root_ = SettledRoot{g, here.gains};
            if (!nogoods_.empty()) {
                before_ = g;
                if (!apply_nogoods(g)) return false;
                if (g.known != before_.known) {
                    probe_rows = changed_rows(g, before_);
                    probe_columns = changed_columns(g, before_);
                    continue;
                }
            }
            if (complete(g)) {
                found_.push_back(g);
                if (!reference_) reference_ = g;
                return false;
            }
            const auto [row, column] = chosen_cell(g, here.gains);
            here.row = row;
            here.column = column;
            // The measure may be older than the board: the cell is probed again.
            before_ = g;
            here.first = g;
            here.first.set(row, column, true);
            const bool filled_fits = propagate(p_, here.first, Mask{1} << row, Mask{1} << column);
            here.second = g;
            here.second.set(row, column, false);
            const bool empty_fits = propagate(p_, here.second, Mask{1} << row, Mask{1} << column);
            if (!filled_fits && !empty_fits) return false;
            if (filled_fits && empty_fits) {
                // Clues drawn from a picture always have a solution, so once one is known
                // the question is whether there is another: while the board still agrees
                // with the known one, the way that leaves it goes first, as any solution
                // below it is new. Otherwise the way that settles more first.
                if (reference_ && agrees_with_reference(g)) {
                    const bool reference_filled =
                        ((reference_->row_filled[row] >> column) & 1) != 0;
                    if (reference_filled) std::swap(here.first, here.second);
                } else if (here.second.known > here.first.known) {
                    std::swap(here.first, here.second);
                }
                return true;
            }
            g = filled_fits ? here.first : here.second;
            probe_rows = changed_rows(g, before_);
            probe_columns = changed_columns(g, before_);
        }
    }

    uint32_t noise(int r, int c) const {
        uint32_t h = (salt_ * 0x9E3779B9u) ^ static_cast<uint32_t>(r * longest + c);
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        return h & ((1u << shuffle_bits) - 1);
    }

    bool agrees_with_reference(const Grid& g) const {
        for (int r = 0; r < p_.height; ++r)
            if ((g.row_filled[r] & ~reference_->row_filled[r]) != 0 ||
                (g.row_empty[r] & reference_->row_filled[r]) != 0)
                return false;
        return true;
    }

    std::pair<int, int> scanned_cell(const Grid& g) const {
        const int h = p_.height;
        const int w = p_.width;
        const bool by_rows = side_ == Side::bottom || side_ == Side::top;
        const int lines = by_rows ? h : w;
        const int cells = by_rows ? w : h;
        for (int i = 0; i < lines; ++i) {
            const int line = side_ == Side::bottom  ? h - 1 - i
                             : side_ == Side::right ? w - 1 - i
                                                    : i;
            for (int j = 0; j < cells; ++j) {
                const int r = by_rows ? line : j;
                const int c = by_rows ? j : line;
                if (!g.is_known(r, c)) return {r, c};
            }
        }
        return {-1, -1};
    }

    std::pair<int, int> chosen_cell(const Grid& g, const Gains& gains) const {
        if (choice_ == Choice::scan) return scanned_cell(g);
        int best_row = -1;
        int best_column = -1;
        int best_primary = -1;
        int best_secondary = -1;
        for (int r = 0; r < p_.height; ++r) {
            for (int c = 0; c < p_.width; ++c) {
                if (g.is_known(r, c)) continue;
                const int filled = gains.filled[cell_index(r, c)];
                const int empty = gains.empty[cell_index(r, c)];
                const int product = (filled + 1) * (empty + 1);
                const int weaker = filled < empty ? filled : empty;
                int primary = choice_ == Choice::gain_product ? product : weaker;
                int secondary = choice_ == Choice::gain_product ? weaker : product;
                if (salt_ != 0) {
                    primary = primary * gain_weight + static_cast<int>(noise(r, c));
                    secondary = 0;
                }
                if (primary > best_primary ||
                    (primary == best_primary && secondary > best_secondary)) {
                    best_primary = primary;
                    best_secondary = secondary;
                    best_row = r;
                    best_column = c;
                }
            }
        }
        return {best_row, best_column};
    }

    Mask changed_rows(const Grid& now, const Grid& before) const {
        return rurtool::changed_rows(now, before, p_.height);
    }
    Mask changed_columns(const Grid& now, const Grid& before) const {
        return rurtool::changed_columns(now, before, p_.width);
    }
    // Probing: an unknown cell on the given lines is tried both ways. A way that contradicts
    // gives the other; cells on which both ways agree are known. Repeated on the lines that
    // a round changed until a round learns nothing. False when the board contradicts.
    bool settle(Grid& g, Mask probe_rows, Mask probe_columns, Gains& gains) {
        for (;;) {
            round_start_ = g;
            bool progress = false;
            // Cells that some probe which fitted settled, by value, since g last changed:
            // probing such a cell that way cannot contradict, as line solving only grows
            // with what is known. A cell fitted both ways cannot be learned from.
            may_fill_.fill(0);
            may_empty_.fill(0);
            for (int r = 0; r < p_.height; ++r) {
                const bool whole_row = ((probe_rows >> r) & 1) != 0;
                for (Mask todo = whole_row ? lines_below<Mask>(p_.width) : probe_columns; todo != 0;
                     todo &= todo - 1) {
                    const int c = lowest_bit(todo);
                    if (complete(g)) return true;
                    if (g.is_known(r, c)) continue;
                    if ((((may_fill_[r] & may_empty_[r]) >> c) & 1) != 0) continue;
                    const Way filled_way = probe_way(g, r, c, true, probe_filled_);
                    const Way empty_way = probe_way(g, r, c, false, probe_empty_);
                    if (filled_way == Way::contradicts && empty_way == Way::contradicts)
                        return false;
                    if (filled_way == Way::contradicts || empty_way == Way::contradicts) {
                        const bool filled = empty_way == Way::contradicts;
                        // A way that settles nothing else leaves every other line as it was.
                        if ((filled ? filled_way : empty_way) == Way::alone)
                            g.set(r, c, filled);
                        else
                            g = filled ? probe_filled_ : probe_empty_;
                        progress = true;
                        may_fill_.fill(0);
                        may_empty_.fill(0);
                        continue;
                    }
                    if (filled_way == Way::spreads && empty_way == Way::spreads &&
                        learn_agreement(g)) {
                        if (!propagate(p_, g, dirty_rows_, dirty_columns_)) return false;
                        progress = true;
                        may_fill_.fill(0);
                        may_empty_.fill(0);
                        continue;
                    }
                    note_fitting(filled_way, probe_filled_, r, c, true);
                    note_fitting(empty_way, probe_empty_, r, c, false);
                    gains.filled[cell_index(r, c)] = static_cast<int16_t>(
                        filled_way == Way::alone ? 1 : probe_filled_.known - g.known);
                    gains.empty[cell_index(r, c)] = static_cast<int16_t>(
                        empty_way == Way::alone ? 1 : probe_empty_.known - g.known);
                }
            }
            if (!progress) return true;
            probe_rows = changed_rows(g, round_start_);
            probe_columns = changed_columns(g, round_start_);
        }
    }

    enum class Way { contradicts, alone, spreads };

    // One way of an unknown cell: whether it contradicts, settles nothing beyond itself (its
    // row and column learn nothing from it; out is then left as it was), or spreads, when
    // out is g with the cell set and everything that follows from it.
    Way probe_way(const Grid& g, int r, int c, bool filled, Grid& out) const {
        const Mask row_bit = Mask{1} << c;
        const Mask column_bit = Mask{1} << r;
        Mask row_filled = 0;
        Mask row_empty = 0;
        if (!solve_cached(p_, static_cast<uint32_t>(r), p_.rows[r], p_.width,
                          g.row_filled[r] | (filled ? row_bit : 0),
                          g.row_empty[r] | (filled ? 0 : row_bit), row_filled, row_empty))
            return Way::contradicts;
        Mask column_filled = 0;
        Mask column_empty = 0;
        if (!solve_cached(p_, static_cast<uint32_t>(longest + c), p_.columns[c], p_.height,
                          g.column_filled[c] | (filled ? column_bit : 0),
                          g.column_empty[c] | (filled ? 0 : column_bit), column_filled,
                          column_empty))
            return Way::contradicts;
        const Mask known_in_row = g.row_filled[r] | g.row_empty[r] | row_bit;
        const Mask known_in_column = g.column_filled[c] | g.column_empty[c] | column_bit;
        if ((row_filled | row_empty) == known_in_row &&
            (column_filled | column_empty) == known_in_column)
            return Way::alone;
        // The row's new cells lie in other columns and the column's in other rows, so each
        // result still holds once the other is taken.
        out = g;
        out.set(r, c, filled);
        const Mask dirty_columns = out.take_row(r, row_filled, row_empty);
        const Mask dirty_rows = out.take_column(c, column_filled, column_empty);
        return propagate(p_, out, dirty_rows, dirty_columns) ? Way::spreads : Way::contradicts;
    }

    // A way that fitted: no cell it settled can contradict the way it settled it, as line
    // solving only grows with what is known.
    void note_fitting(Way way, const Grid& probe, int r, int c, bool filled) {
        if (way == Way::alone) {
            (filled ? may_fill_ : may_empty_)[r] |= Mask{1} << c;
            return;
        }
        for (int i = 0; i < p_.height; ++i) {
            may_fill_[i] |= probe.row_filled[i];
            may_empty_[i] |= probe.row_empty[i];
        }
    }

    // Cells that both probes settled the same way and g does not know yet.
    bool learn_agreement(Grid& g) {
        dirty_rows_ = 0;
        dirty_columns_ = 0;
        for (int r = 0; r < p_.height; ++r) {
            const Mask known = g.row_filled[r] | g.row_empty[r];
            const Mask filled = probe_filled_.row_filled[r] & probe_empty_.row_filled[r] & ~known;
            const Mask empty = probe_filled_.row_empty[r] & probe_empty_.row_empty[r] & ~known;
            if ((filled | empty) == 0) continue;
            for (Mask m = filled; m != 0; m &= m - 1) g.set(r, lowest_bit(m), true);
            for (Mask m = empty; m != 0; m &= m - 1) g.set(r, lowest_bit(m), false);
            dirty_rows_ |= Mask{1} << r;
            dirty_columns_ |= filled | empty;
        }
        return dirty_rows_ != 0;
    }

    const Problem& p_;
    const std::vector<Nogood>& nogoods_;
    std::vector<Step> path_;
    std::vector<Nogood> learned_;
    int limit_;
    Choice choice_;
    Side side_;
    Probing probing_;
    long node_budget_;
    uint32_t salt_;
    std::optional<Grid> reference_;
    std::vector<Grid> found_;
    long nodes_ = 0;
    bool exhausted_ = false;
    std::deque<Frame> frames_;
    std::optional<SettledRoot> settled_root_;
    bool probes_root_ = false;
    // Scratch boards of the probing, which never recurses.
    Grid round_start_;
    Grid probe_filled_;
    Grid probe_empty_;
    Grid before_;
    Mask dirty_rows_ = 0;
    Mask dirty_columns_ = 0;
    std::array<Mask, longest> may_fill_{};
    std::array<Mask, longest> may_empty_{};
};

// A search without probing, for open boards: it fills first the unknown cell that the most
// placements of its row and of its column fill (the largest product of the two odds), and
// line solving follows. On boards with many solutions such a dive mostly runs straight to
// one, at a small part of the cost of probing; on tight boards its guesses meet
// contradictions, so it gives up after a few, leaving such boards to the probing searches.
template <class Size>
class Dive {
    using Mask = typename Size::Mask;
    using Grid = rurtool::Grid<Size>;
    using Problem = rurtool::Problem<Size>;
    static constexpr int longest = Size::longest;

  public:
    // salt 0 ranks the cells by their odds alone; others shuffle them a little, each its own
    // way, so that dives after the first choose otherwise.
    Dive(const Problem& problem, int limit, uint32_t salt, long node_budget)
        : p_(problem), limit_(limit), salt_(salt), node_budget_(node_budget) {}

    // start has been propagated.
    void run(const Grid& start) {
        boards_.emplace_back(start);
        for (int r = 0; r < p_.height; ++r) count_row(boards_.front(), r, false);
        for (int c = 0; c < p_.width; ++c) count_column(boards_.front(), c, false);
        dive(0);
    }

    const std::vector<Grid>& found() const { return found_; }
    long nodes() const { return nodes_; }
    bool exhausted() const { return exhausted_; }

  private:
    // A dive that meets more contradictions than this is off its way.
    static constexpr int failure_budget = 10;
    // A line that changed without holding the cell chosen keeps its odds (but for its newly
    // known cells) unless it gained this many cells: counting placements costs several line
    // solves, and the odds of a line that gained a cell or two barely move.
    static constexpr int recount_cells = 3;

    // Odds of a line before a change, for undoing it.
    struct SavedOdds {
        int line;  // rows 0..31, columns 32..63
        std::array<float, longest> odds;
    };

    bool done() const { return exhausted_ || static_cast<int>(found_.size()) >= limit_; }

    void dive(std::size_t depth) {
        const Grid& g = boards_[depth];
        if (++nodes_ > node_budget_) {
            exhausted_ = true;
            return;
        }
        if (g.known == p_.width * p_.height) {
            found_.push_back(g);
            return;
        }
        auto [row, column] = likeliest_cell(g);
        if (g.is_known(row, column)) {
            // Kept bests that went stale; a full scan knows better.
            rescan_ = lines_below<Mask>(p_.height);
            std::tie(row, column) = likeliest_cell(g);
        }
        if (boards_.size() <= depth + 1) boards_.emplace_back();
        for (const bool filled : {true, false}) {
            Grid& child = boards_[depth + 1];
            child = g;
            child.set(row, column, filled);
            if (!propagate(p_, child, Mask{1} << row, Mask{1} << column)) {
                if (++failures_ > failure_budget) {
                    exhausted_ = true;
                    return;
                }
                continue;
            }
            const std::size_t mark = trail_.size();
            recount(g, child, row, column);
            dive(depth + 1);
            undo(mark);
            if (done()) return;
        }
    }

    // Brings the odds up to date with child, the board g with the chosen cell set.
    void recount(const Grid& g, const Grid& child, int row, int column) {
        for (Mask m = changed_rows(child, g, p_.height); m != 0; m &= m - 1) {
            const int r = lowest_bit(m);
            const Mask fresh =
                (child.row_filled[r] | child.row_empty[r]) & ~(g.row_filled[r] | g.row_empty[r]);
            if (r == row || bit_count(fresh) >= recount_cells) {
                count_row(child, r, true);
                continue;
            }
            auto& odds = row_odds_[static_cast<std::size_t>(r)];
            trail_.push_back({r, odds});
            for (Mask f = fresh; f != 0; f &= f - 1) odds[lowest_bit(f)] = 0;
            rescan_ |= Mask{1} << r;
        }
        for (Mask m = changed_columns(child, g, p_.width); m != 0; m &= m - 1) {
            const int c = lowest_bit(m);
            const Mask fresh = (child.column_filled[c] | child.column_empty[c]) &
                               ~(g.column_filled[c] | g.column_empty[c]);
            if (c == column || bit_count(fresh) >= recount_cells) {
                count_column(child, c, true);
                continue;
            }
            save_column(c);
            for (Mask f = fresh; f != 0; f &= f - 1) column_odds_[lowest_bit(f)][c] = 0;
            rescan_ |= fresh;
        }
    }

    void count_row(const Grid& g, int r, bool save) {
        auto& odds = row_odds_[static_cast<std::size_t>(r)];
        if (save) trail_.push_back({r, odds});
        fill_odds(p_.rows[r], p_.width, g.row_filled[r], g.row_empty[r], odds.data());
        rescan_ |= Mask{1} << r;
    }

    // Column odds are kept by row, next to the row odds they are multiplied with; the best
    // cell of each row follows them where it can without a scan of the row.
    void count_column(const Grid& g, int c, bool save) {
        std::array<float, longest> odds;
        fill_odds(p_.columns[c], p_.height, g.column_filled[c], g.column_empty[c], odds.data());
        if (save) save_column(c);
        for (int r = 0; r < p_.height; ++r) {
            const std::size_t at = static_cast<std::size_t>(r);
            column_odds_[at][static_cast<std::size_t>(c)] = odds[at];
            if (((rescan_ >> r) & 1) != 0) continue;
            const float score =
                row_odds_[at][static_cast<std::size_t>(c)] * odds[at] * shuffle(r, c);
            if (c == row_best_column_[at]) {
                if (score >= row_best_[at])
                    row_best_[at] = score;
                else
                    rescan_ |= Mask{1} << r;
            } else if (score > row_best_[at]) {
                row_best_[at] = score;
                row_best_column_[at] = c;
            }
        }
    }

    void save_column(int c) {
        SavedOdds saved{longest + c, {}};
        for (int r = 0; r < p_.height; ++r)
            saved.odds[static_cast<std::size_t>(r)] =
                column_odds_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        trail_.push_back(saved);
    }

    void undo(std::size_t mark) {
        if (trail_.size() == mark) return;
        for (; trail_.size() > mark; trail_.pop_back()) {
            const SavedOdds& saved = trail_.back();
            if (saved.line < longest) {
                row_odds_[static_cast<std::size_t>(saved.line)] = saved.odds;
                continue;
            }
            const std::size_t c = static_cast<std::size_t>(saved.line - longest);
            for (std::size_t r = 0; r < static_cast<std::size_t>(p_.height); ++r)
                column_odds_[r][c] = saved.odds[r];
        }
        rescan_ = lines_below<Mask>(p_.height);
    }

    float shuffle(int r, int c) const {
        if (salt_ == 0) return 1.0f;
        uint32_t h = (salt_ * 0x9E3779B9u) ^ static_cast<uint32_t>(r * longest + c);
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        return 1.0f + static_cast<float>(h & 15u) / 10.0f;
    }

    // The unknown cell with the largest product of odds. Known cells score 0 whatever odds
    // they were left with.
    std::pair<int, int> likeliest_cell(const Grid& g) {
        for (; rescan_ != 0; rescan_ &= rescan_ - 1) {
            const int r = lowest_bit(rescan_);
            const std::size_t at = static_cast<std::size_t>(r);
            const Mask known = g.row_filled[at] | g.row_empty[at];
            float best = 0;
            int best_column = -1;
            for (int c = 0; c < p_.width; ++c) {
                const std::size_t cell = static_cast<std::size_t>(c);
                const float score =
                    ((known >> c) & 1) != 0
                        ? 0.0f
                        : row_odds_[at][cell] * column_odds_[at][cell] * shuffle(r, c);
                if (score > best) {
                    best = score;
                    best_column = c;
                }
            }
            row_best_[at] = best;
            row_best_column_[at] = best_column;
        }
        float best = 0;
        int best_row = -1;
        for (int r = 0; r < p_.height; ++r)
            if (row_best_[static_cast<std::size_t>(r)] > best) {
                best = row_best_[static_cast<std::size_t>(r)];
                best_row = r;
            }
        if (best_row >= 0) return {best_row, row_best_column_[static_cast<std::size_t>(best_row)]};
        // Odds are positive on every unknown cell of a settled board; should rounding leave
        // none, any unknown cell will do.
        for (int r = 0; r < p_.height; ++r)
            for (int c = 0; c < p_.width; ++c)
                if (!g.is_known(r, c)) return {r, c};
        return {0, 0};
    }

    const Problem& p_;
    int limit_;
    uint32_t salt_;
    long node_budget_;
    std::vector<Grid> found_;
    long nodes_ = 0;
    int failures_ = 0;
    bool exhausted_ = false;
    std::deque<Grid> boards_;  // by depth; a deque, so that references stay valid as it grows
    std::array<std::array<float, longest>, longest> row_odds_{};
    std::array<std::array<float, longest>, longest> column_odds_{};
    std::vector<SavedOdds> trail_;
    std::array<float, longest> row_best_{};
    std::array<int, longest> row_best_column_{};
    Mask rescan_ = 0;  // rows whose best cell is not known
};

template <class Size>
bool same_picture(const Grid<Size>& a, const Grid<Size>& b, int height) {
    for (int r = 0; r < height; ++r)
        if (a.row_filled[r] != b.row_filled[r]) return false;
    return true;
}

template <class Size>
Picture picture_of(const Grid<Size>& g, int width, int height) {
    Picture picture(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) picture.set(r, c, ((g.row_filled[r] >> c) & 1) != 0);
    return picture;
}

}  // namespace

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

template <class Size>
Problem<Size> problem_of(const Clues& clues, LineCache<Size>& cache, Watch& watch) {
    constexpr int longest = Size::longest;
    const int width = clues.width();
    const int height = clues.height();
    if (width < 1 || width > longest || height < 1 || height > longest)
        throw std::invalid_argument("board size outside 1.." + std::to_string(longest));
    Problem<Size> problem;
    problem.cache = &cache;
    problem.watch = &watch;
    problem.width = width;
    problem.height = height;
    for (int r = 0; r < height; ++r)
        problem.rows[static_cast<std::size_t>(r)] =
            line_of<Size>(clues.rows[static_cast<std::size_t>(r)], width);
    for (int c = 0; c < width; ++c)
        problem.columns[static_cast<std::size_t>(c)] =
            line_of<Size>(clues.columns[static_cast<std::size_t>(c)], height);
    cache.start_solve(problem.rows.data(), height, width, problem.columns.data());
    return problem;
}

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

// The searches that probe every line from the root, as the grade is measured.
Attempt full_probing() {
    Attempt how;
    how.choice = Choice::gain_product;
    how.probing = Probing::changed_lines;
    how.node_budget = first_node_budget;
    return how;
}

template <class Size>
SolveResult solve_board(LineCache<Size>& cache, const Clues& clues, const SolveOptions& options) {
    using Grid = rurtool::Grid<Size>;
    using Mask = typename Size::Mask;
    Watch watch(options);
    const Problem<Size> problem = problem_of(clues, cache, watch);
    const int width = problem.width;
    const int height = problem.height;
    const long solves_before = cache.solves();

    const int limit = options.solution_limit < 1 ? 1 : options.solution_limit;
    SolveResult result;
    Grid start;
    std::vector<Grid> found;
    std::optional<SettledRoot<Size>> root;
    bool undecided = false;
    bool fits = false;
    Grade grade = Grade::none;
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
                const std::vector<Nogood> no_nogoods;
                Search<Size> prober(problem, limit, full_probing(), nullptr, no_nogoods);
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
            std::vector<Nogood> nogoods;
            int scan_pairs = 0;
            for (int attempt = 0;; ++attempt) {
                bool done = false;
                const int dives_now = attempt < static_cast<int>(dives_before.size())
                                          ? dives_before[static_cast<std::size_t>(attempt)]
                                          : 0;
                for (int d = 0; d < dives_now && !done; ++d) {
                    Dive<Size> dive(problem, limit, static_cast<uint32_t>(dives++), dive_budget);
                    dive.run(start);
                    result.search_nodes += dive.nodes();
                    done = decided(dive.found(), dive.exhausted());
                }
                if (done) break;
                Attempt how;
                how.choice = attempt % 2 == 1 ? Choice::weaker_gain : Choice::gain_product;
                how.probing =
                    attempt < light_attempts ? Probing::branch_lines : Probing::changed_lines;
                how.node_budget = attempt < light_attempts ? light_budget : budget;
                how.salt = attempt < unshuffled_attempts ? 0 : static_cast<uint32_t>(attempt);
                Search<Size> search(problem, limit, how, found.empty() ? nullptr : &found.front(),
                                    nogoods);
                search.run(start, root ? &*root : nullptr);
                if (!root) root = search.settled_root();
                nogoods.insert(nogoods.end(), search.learned().begin(), search.learned().end());
                result.search_nodes += search.nodes();
                if (decided(search.found(), search.exhausted())) break;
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
                        Search<Size> scanning(problem, limit, scan,
                                              found.empty() ? nullptr : &found.front(), nogoods);
                        scanning.run(start, root ? &*root : nullptr);
                        if (!root) root = scanning.settled_root();
                        nogoods.insert(nogoods.end(), scanning.learned().begin(),
                                       scanning.learned().end());
                        result.search_nodes += scanning.nodes();
                        done = decided(scanning.found(), scanning.exhausted());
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
    }
    result.line_solves = cache.solves() - solves_before;
    if (undecided) {
        // Solutions found on the way prove nothing about the others.
        result.verdict = Verdict::undecided;
        result.decided = decided_of(root ? root->board : start, width, height);
        return result;
    }
    if (static_cast<int>(found.size()) > limit) found.resize(static_cast<std::size_t>(limit));
    for (const Grid& g : found) result.solutions.push_back(picture_of(g, width, height));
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
    Watch watch(no_limits);
    const Problem<Size> problem = problem_of(clues, cache, watch);
    Deduced deduced;
    Grid<Size> g;
    deduced.contradiction =
        !propagate(problem, g, lines_below<Mask>(problem.height), lines_below<Mask>(problem.width));
    const int cells = problem.width * problem.height;
    if (!deduced.contradiction && how == Deduction::probing && g.known < cells) {
        const std::vector<Nogood> no_nogoods;
        Search<Size> prober(problem, 1, full_probing(), nullptr, no_nogoods);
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

}  // namespace rurtool
