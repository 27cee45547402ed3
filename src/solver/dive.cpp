#include "solver/dive.h"

#include <array>
#include <deque>
#include <tuple>
#include <utility>

namespace solver {

namespace {

// A search without probing, for open boards: it fills first the unknown cell that the most
// placements of its row and of its column fill (the largest product of the two odds), and
// line solving follows. On boards with many solutions such a dive mostly runs straight to
// one, at a small part of the cost of probing; on tight boards its guesses meet
// contradictions, so it gives up after a few, leaving such boards to the probing searches.
template <class Size>
class Dive {
    using Mask = typename Size::Mask;
    using Grid = solver::Grid<Size>;
    using Problem = solver::Problem<Size>;
    static constexpr int longest = Size::longest;

  public:
    Dive(const Problem& problem, int limit, uint32_t salt, long node_budget)
        : p_(problem), limit_(limit), salt_(salt), node_budget_(node_budget) {}

    // start has been propagated.
    void run(const Grid& start) {
        boards_.emplace_back(start);
        for (int r = 0; r < p_.height; ++r) count_row(boards_.front(), r, false);
        for (int c = 0; c < p_.width; ++c) count_column(boards_.front(), c, false);
        dive(0);
    }

    DiveOutcome<Size> outcome() && { return {std::move(found_), nodes_, exhausted_}; }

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

}  // namespace

template <class Size>
DiveOutcome<Size> dive(const Problem<Size>& problem, const Grid<Size>& start, int limit,
                       uint32_t salt, long node_budget) {
    Dive<Size> diver(problem, limit, salt, node_budget);
    diver.run(start);
    return std::move(diver).outcome();
}

template DiveOutcome<PlayerLines> dive(const Problem<PlayerLines>&, const Grid<PlayerLines>&, int,
                                       uint32_t, long);
template DiveOutcome<LongLines> dive(const Problem<LongLines>&, const Grid<LongLines>&, int,
                                     uint32_t, long);

}  // namespace solver
