#include "rurtool/solver.h"

#include <array>
#include <bit>
#include <stdexcept>

namespace rurtool {

namespace {

using Mask = uint32_t;
// Positions of the placement tables run from 0 to length + 1: one past the virtual empty cell
// that closes the line.
using Positions = uint64_t;

// A line of length n holds at most (n + 1) / 2 runs.
constexpr int max_line_clues = (max_line_length + 1) / 2;

Positions bit(int i) { return Positions{1} << i; }

// Lines 0..count-1.
Mask all_lines(int count) { return count == max_line_length ? ~Mask{0} : (Mask{1} << count) - 1; }

// Every run of cells from a start in starts, length cells long.
Positions smear(Positions starts, int length) {
    Positions cells = 0;
    for (int t = 0; t < length; ++t) cells |= starts << t;
    return cells;
}

// Bits 0..count-1 of value in reverse order.
Positions reversed(Positions value, int count) {
    value = ((value >> 1) & 0x5555555555555555ull) | ((value & 0x5555555555555555ull) << 1);
    value = ((value >> 2) & 0x3333333333333333ull) | ((value & 0x3333333333333333ull) << 2);
    value = ((value >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((value & 0x0F0F0F0F0F0F0F0Full) << 4);
    value = ((value >> 8) & 0x00FF00FF00FF00FFull) | ((value & 0x00FF00FF00FF00FFull) << 8);
    value = ((value >> 16) & 0x0000FFFF0000FFFFull) | ((value & 0x0000FFFF0000FFFFull) << 16);
    value = (value >> 32) | (value << 32);
    return value >> (64 - count);
}

// The placement table of a line with a virtual empty cell n after its end, so that every run
// is followed by an empty cell: reach[j] holds the positions i at which cells [0, i) can take
// exactly the first j runs, each with the empty cell after it. Position n + 1 of reach[count]
// tells whether the whole line fits.
void reach_forward(const int* clues, int count, Positions may_be_empty, const Positions* fits,
                   Positions* reach) {
    reach[0] = bit(0);
    for (int j = 0;; ++j) {
        // Through empty cells: a start inside a stretch of cells that may be empty reaches
        // every cell of the stretch and the position after it; the carry of the addition
        // does the walking.
        const Positions inside = reach[j] & may_be_empty;
        reach[j] |= (inside + may_be_empty) ^ may_be_empty;
        if (j == count) break;
        reach[j + 1] = (reach[j] & fits[j]) << (clues[j] + 1);
    }
}

// Where a run of every length in clues may start: cells [s, s + length) may be filled and
// cell s + length may be empty.
void run_starts(const int* clues, int count, Positions may_be_filled, Positions may_be_empty,
                Positions* fits) {
    for (int j = 0; j < count; ++j) {
        const int length = clues[j];
        Positions run = may_be_filled;
        for (int t = 1; t < length; ++t) run &= may_be_filled >> t;
        fits[j] = run & (may_be_empty >> length);
    }
}

// The line's placements from both ends: the forward table of the line and that of its mirror.
// A cell may be empty, or filled, where a placement that both tables reach puts an empty
// cell or a run.
bool solve_line_masks(const int* clues, int count, int n, Mask known_filled, Mask known_empty,
                      Mask& filled, Mask& empty) {
    if (count > max_line_clues) return false;
    for (int j = 0; j < count; ++j)
        if (clues[j] <= 0 || clues[j] > n) return false;
    const int positions = n + 2;
    const Positions cells = bit(n) - 1;
    const Positions may_be_empty = (~Positions{known_filled} & cells) | bit(n);
    const Positions may_be_filled = ~Positions{known_empty} & cells;

    std::array<Positions, max_line_clues> fits{};
    run_starts(clues, count, may_be_filled, may_be_empty, fits.data());
    std::array<Positions, max_line_clues + 1> forward{};
    reach_forward(clues, count, may_be_empty, fits.data(), forward.data());
    if ((forward[count] & bit(n + 1)) == 0) return false;

    // The mirror keeps the virtual empty cell at its end: cell i becomes cell n - 1 - i.
    std::array<int, max_line_clues> mirrored_clues{};
    for (int j = 0; j < count; ++j) mirrored_clues[count - 1 - j] = clues[j];
    const Positions mirrored_empty = reversed(may_be_empty & cells, n) | bit(n);
    const Positions mirrored_filled = reversed(may_be_filled, n);
    std::array<Positions, max_line_clues> mirrored_fits{};
    run_starts(mirrored_clues.data(), count, mirrored_filled, mirrored_empty,
               mirrored_fits.data());
    std::array<Positions, max_line_clues + 1> mirrored{};
    reach_forward(mirrored_clues.data(), count, mirrored_empty, mirrored_fits.data(),
                  mirrored.data());
    // Position m of the mirror is the boundary before line cell n - m. Mirrored prefixes end
    // on an empty cell, so rest[j] holds the cells i that may be empty and after which cells
    // [i + 1, n] can take runs j onwards.
    std::array<Positions, max_line_clues + 1> rest{};
    for (int j = 0; j <= count; ++j) rest[j] = reversed(mirrored[count - j], positions) >> 1;

    Positions can_empty = 0;
    Positions can_fill = 0;
    for (int j = 0; j <= count; ++j) can_empty |= forward[j] & rest[j];
    for (int j = 0; j < count; ++j) {
        const Positions starts = forward[j] & fits[j] & (rest[j + 1] >> clues[j]);
        can_fill |= smear(starts, clues[j]);
        can_empty |= starts << clues[j];
    }
    can_empty &= cells;
    can_fill &= cells;
    if ((can_empty | can_fill) != cells) return false;
    filled = static_cast<Mask>(can_fill & ~can_empty);
    empty = static_cast<Mask>(can_empty & ~can_fill);
    return true;
}

struct Line {
    std::array<int, max_line_clues> clues{};
    int count = 0;
    bool impossible = false;  // more runs than any line of its length holds
};

// Results of line solving by line and known cells. Probing solves the same lines in the same
// states over and over, in every round and in every node of the search; a slot that another
// line state hashes to is simply overwritten.
class LineCache {
public:
    LineCache() : slots_(slot_count) {}

    template <typename Solve>
    bool solve(uint32_t line_number, Mask known_filled, Mask known_empty, Mask& filled,
               Mask& empty, Solve&& solve_afresh) {
        const uint64_t state = (uint64_t{known_filled} << 32) | known_empty;
        Slot& slot = slots_[index(line_number, state)];
        if (slot.tag == line_number + 1 && slot.state == state) {
            filled = slot.filled;
            empty = slot.empty;
            return slot.fits;
        }
        const bool fits = solve_afresh(filled, empty);
        slot = Slot{state, line_number + 1, fits, filled, empty};
        return fits;
    }

private:
    static constexpr std::size_t slot_bits = 16;
    static constexpr std::size_t slot_count = std::size_t{1} << slot_bits;

    struct Slot {
        uint64_t state = 0;
        uint32_t tag = 0;  // line number + 1; 0 for a slot never used
        bool fits = false;
        Mask filled = 0;
        Mask empty = 0;
    };

    static std::size_t index(uint32_t line_number, uint64_t state) {
        uint64_t h = state ^ (uint64_t{line_number} * 0x9E3779B97F4A7C15ull);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return static_cast<std::size_t>(h & (slot_count - 1));
    }

    std::vector<Slot> slots_;
};

struct Problem {
    int width = 0;
    int height = 0;
    std::vector<Line> rows;
    std::vector<Line> columns;
    LineCache* cache = nullptr;
};

Line line_of(const ClueList& clues, int length) {
    Line line;
    if (static_cast<int>(clues.size()) > (length + 1) / 2) {
        line.impossible = true;
        return line;
    }
    line.count = static_cast<int>(clues.size());
    for (int j = 0; j < line.count; ++j) line.clues[static_cast<std::size_t>(j)] = clues[j];
    return line;
}

struct Grid {
    std::array<Mask, max_line_length> row_filled{};
    std::array<Mask, max_line_length> row_empty{};
    std::array<Mask, max_line_length> column_filled{};
    std::array<Mask, max_line_length> column_empty{};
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
};

bool solve(const Line& line, int n, Mask known_filled, Mask known_empty, Mask& filled,
           Mask& empty) {
    if (line.impossible) return false;
    return solve_line_masks(line.clues.data(), line.count, n, known_filled, known_empty, filled,
                            empty);
}

bool solve_cached(const Problem& p, uint32_t line_number, const Line& line, int n,
                  Mask known_filled, Mask known_empty, Mask& filled, Mask& empty) {
    return p.cache->solve(line_number, known_filled, known_empty, filled, empty,
                          [&](Mask& f, Mask& e) {
                              return solve(line, n, known_filled, known_empty, f, e);
                          });
}

// Line solving of the dirty lines until nothing changes; false on a contradiction.
bool propagate(const Problem& p, Grid& g, Mask dirty_rows, Mask dirty_columns) {
    while ((dirty_rows | dirty_columns) != 0) {
        while (dirty_rows != 0) {
            const int r = std::countr_zero(dirty_rows);
            dirty_rows &= dirty_rows - 1;
            Mask filled = 0;
            Mask empty = 0;
            if (!solve_cached(p, static_cast<uint32_t>(r), p.rows[r], p.width, g.row_filled[r],
                              g.row_empty[r], filled, empty))
                return false;
            Mask new_filled = filled & ~g.row_filled[r];
            Mask new_empty = empty & ~g.row_empty[r];
            if ((new_filled | new_empty) == 0) continue;
            g.row_filled[r] = filled;
            g.row_empty[r] = empty;
            g.known += std::popcount(new_filled | new_empty);
            dirty_columns |= new_filled | new_empty;
            for (; new_filled != 0; new_filled &= new_filled - 1)
                g.column_filled[std::countr_zero(new_filled)] |= Mask{1} << r;
            for (; new_empty != 0; new_empty &= new_empty - 1)
                g.column_empty[std::countr_zero(new_empty)] |= Mask{1} << r;
        }
        while (dirty_columns != 0) {
            const int c = std::countr_zero(dirty_columns);
            dirty_columns &= dirty_columns - 1;
            Mask filled = 0;
            Mask empty = 0;
            if (!solve_cached(p, static_cast<uint32_t>(max_line_length + c), p.columns[c],
                              p.height, g.column_filled[c], g.column_empty[c], filled, empty))
                return false;
            Mask new_filled = filled & ~g.column_filled[c];
            Mask new_empty = empty & ~g.column_empty[c];
            if ((new_filled | new_empty) == 0) continue;
            g.column_filled[c] = filled;
            g.column_empty[c] = empty;
            g.known += std::popcount(new_filled | new_empty);
            dirty_rows |= new_filled | new_empty;
            for (; new_filled != 0; new_filled &= new_filled - 1)
                g.row_filled[std::countr_zero(new_filled)] |= Mask{1} << c;
            for (; new_empty != 0; new_empty &= new_empty - 1)
                g.row_empty[std::countr_zero(new_empty)] |= Mask{1} << c;
        }
    }
    return true;
}

// The cell to branch on and the two pictures its probes led to.
struct Branch {
    bool chosen = false;
    int total_gain = -1;
    Grid first;
    Grid second;
};

class Search {
public:
    Search(const Problem& problem, int limit) : p_(problem), limit_(limit) {}

    // g has been propagated; probing looks at the cells of the lines in probe_rows and
    // probe_columns, those that changed since the cells were last probed.
    void explore(Grid& g, Mask probe_rows, Mask probe_columns) {
        ++nodes_;
        Branch branch;
        if (!settle(g, branch, probe_rows, probe_columns)) return;
        if (complete(g)) {
            found_.push_back(g);
            return;
        }
        // Copied so that the children can change them freely.
        Grid second = branch.second;
        explore_child(branch.first, g);
        if (static_cast<int>(found_.size()) >= limit_) return;
        explore_child(second, g);
    }

    const std::vector<Grid>& found() const { return found_; }
    long nodes() const { return nodes_; }

private:
    bool complete(const Grid& g) const { return g.known == p_.width * p_.height; }

    void explore_child(Grid& child, const Grid& parent) {
        if (restricted_children)
            explore(child, changed_rows(child, parent), changed_columns(child, parent));
        else
            explore(child, all_rows(), all_columns());
    }
public:
    bool restricted_children = false;
    bool restricted_rounds = true;
private:

    Mask changed_rows(const Grid& now, const Grid& before) const {
        Mask changed = 0;
        for (int r = 0; r < p_.height; ++r)
            if (now.row_filled[r] != before.row_filled[r] || now.row_empty[r] != before.row_empty[r])
                changed |= Mask{1} << r;
        return changed;
    }

    Mask changed_columns(const Grid& now, const Grid& before) const {
        Mask changed = 0;
        for (int c = 0; c < p_.width; ++c)
            if (now.column_filled[c] != before.column_filled[c] ||
                now.column_empty[c] != before.column_empty[c])
                changed |= Mask{1} << c;
        return changed;
    }

    // Probing: an unknown cell is tried both ways. A way that contradicts gives the other;
    // cells on which both ways agree are known. Only cells on lines that changed since they
    // were last probed are tried: elsewhere a probe would mostly repeat itself. Repeated on
    // the lines that a round changed until a round learns nothing; branch then holds the
    // cell whose weaker way settles the most cells. False when the picture contradicts.
    bool settle(Grid& g, Branch& branch, Mask probe_rows, Mask probe_columns) {
        for (;;) {
            const Grid before = g;
            bool progress = false;
            branch.chosen = false;
            branch.total_gain = -1;
            for (int r = 0; r < p_.height; ++r) {
                const bool whole_row = ((probe_rows >> r) & 1) != 0;
                for (int c = 0; c < p_.width; ++c) {
                    if (complete(g)) return true;
                    if (g.is_known(r, c)) continue;
                    if (!whole_row && ((probe_columns >> c) & 1) == 0) continue;
                    Grid filled = g;
                    filled.set(r, c, true);
                    const bool filled_fits = propagate(p_, filled, Mask{1} << r, Mask{1} << c);
                    Grid empty = g;
                    empty.set(r, c, false);
                    const bool empty_fits = propagate(p_, empty, Mask{1} << r, Mask{1} << c);
                    if (!filled_fits && !empty_fits) return false;
                    if (!filled_fits || !empty_fits) {
                        g = filled_fits ? filled : empty;
                        progress = true;
                        continue;
                    }
                    if (learn_agreement(g, filled, empty)) {
                        if (!propagate_all_changes(g)) return false;
                        progress = true;
                        continue;
                    }
                    consider(branch, g, filled, empty);
                }
            }
            if (!progress && branch.chosen) return true;
            if (!progress) {
                // Nothing was left to probe on the changed lines: probe everything once.
                probe_rows = all_rows();
                probe_columns = all_columns();
                continue;
            }
            probe_rows = restricted_rounds ? changed_rows(g, before) : all_rows();
            probe_columns = restricted_rounds ? changed_columns(g, before) : all_columns();
        }
    }

    Mask all_rows() const { return all_lines(p_.height); }
    Mask all_columns() const { return all_lines(p_.width); }

    // Cells that both probes settled the same way and g does not know yet.
    bool learn_agreement(Grid& g, const Grid& a, const Grid& b) {
        dirty_rows_ = 0;
        dirty_columns_ = 0;
        for (int r = 0; r < p_.height; ++r) {
            const Mask known = g.row_filled[r] | g.row_empty[r];
            const Mask filled = a.row_filled[r] & b.row_filled[r] & ~known;
            const Mask empty = a.row_empty[r] & b.row_empty[r] & ~known;
            if ((filled | empty) == 0) continue;
            for (Mask m = filled; m != 0; m &= m - 1) g.set(r, std::countr_zero(m), true);
            for (Mask m = empty; m != 0; m &= m - 1) g.set(r, std::countr_zero(m), false);
            dirty_rows_ |= Mask{1} << r;
            dirty_columns_ |= filled | empty;
        }
        return dirty_rows_ != 0;
    }

    bool propagate_all_changes(Grid& g) { return propagate(p_, g, dirty_rows_, dirty_columns_); }

    // The cell whose two ways settle the most cells together: one way then usually settles
    // much and leads to a picture, or to a contradiction, within few nodes.
    void consider(Branch& branch, const Grid& g, const Grid& a, const Grid& b) {
        const int gain_a = a.known - g.known;
        const int gain_b = b.known - g.known;
        const int total = gain_a + gain_b;
        if (branch.chosen && total <= branch.total_gain) return;
        branch.chosen = true;
        branch.total_gain = total;
        // The way that settles more first.
        branch.first = gain_a >= gain_b ? a : b;
        branch.second = gain_a >= gain_b ? b : a;
    }

    const Problem& p_;
    int limit_;
    std::vector<Grid> found_;
    long nodes_ = 0;
    Mask dirty_rows_ = 0;
    Mask dirty_columns_ = 0;
};

Picture picture_of(const Grid& g, int width, int height) {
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
    const Mask cells = length == max_line_length ? ~Mask{0} : (Mask{1} << length) - 1;
    if ((known.filled & known.empty) != 0) return std::nullopt;
    LineState result;
    if (!solve(line, length, known.filled & cells, known.empty & cells, result.filled,
               result.empty))
        return std::nullopt;
    return result;
}

SolveResult solve(const Clues& clues, int solution_limit) {
    const int width = clues.width();
    const int height = clues.height();
    if (width < 1 || width > max_line_length || height < 1 || height > max_line_length)
        throw std::invalid_argument("board size outside 1.." + std::to_string(max_line_length));
    LineCache cache;
    Problem problem;
    problem.cache = &cache;
    problem.width = width;
    problem.height = height;
    for (const ClueList& row : clues.rows) problem.rows.push_back(line_of(row, width));
    for (const ClueList& column : clues.columns)
        problem.columns.push_back(line_of(column, height));

    const int limit = solution_limit < 1 ? 1 : solution_limit;
    Search search(problem, limit);
    SolveResult result;
    Grid start;
    if (propagate(problem, start, all_lines(height), all_lines(width)))
        search.explore(start, all_lines(height), all_lines(width));
    for (const Grid& g : search.found()) result.solutions.push_back(picture_of(g, width, height));
    result.search_nodes = search.nodes();
    result.verdict = result.solutions.empty()       ? Verdict::none
                     : result.solutions.size() == 1 ? Verdict::one
                                                    : Verdict::several;
    return result;
}

}  // namespace rurtool
