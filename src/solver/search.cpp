#include "solver/search.h"

#include <deque>
#include <utility>

namespace solver {

namespace {

// A node probes the cells of some lines (see Probing) and keeps its parent's measures for the
// others, which rarely change. The search gives up (exhausted) after a number of nodes,
// keeping the solutions found so far.
template <class Size>
class Search {
    using Mask = typename Size::Mask;
    using Grid = solver::Grid<Size>;
    using Gains = solver::Gains<Size>;
    using Problem = solver::Problem<Size>;
    using SettledRoot = solver::SettledRoot<Size>;

  public:
    Search(const Problem& problem, int limit, const Attempt& attempt, const Grid* reference,
           const std::vector<Nogood>& nogoods)
        : p_(problem),
          prober_(problem),
          nogoods_(nogoods),
          limit_(limit),
          choice_{attempt.choice, attempt.side, attempt.salt},
          probing_(attempt.probing),
          node_budget_(attempt.node_budget),
          reference_(reference != nullptr ? std::optional<Grid>(*reference) : std::nullopt) {}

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

    SearchOutcome<Size> outcome() && {
        return {std::move(found_), nodes_, exhausted_, std::move(learned_),
                std::move(settled_root_)};
    }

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
            if (!prober_.settle(g, probe_rows, probe_columns, here.gains)) return false;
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
            const auto [row, column] = chosen_cell(g, here.gains, p_.width, p_.height, choice_);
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

    bool agrees_with_reference(const Grid& g) const {
        for (int r = 0; r < p_.height; ++r)
            if ((g.row_filled[r] & ~reference_->row_filled[r]) != 0 ||
                (g.row_empty[r] & reference_->row_filled[r]) != 0)
                return false;
        return true;
    }

    Mask changed_rows(const Grid& now, const Grid& before) const {
        return solver::changed_rows(now, before, p_.height);
    }
    Mask changed_columns(const Grid& now, const Grid& before) const {
        return solver::changed_columns(now, before, p_.width);
    }

    const Problem& p_;
    Prober<Size> prober_;
    const std::vector<Nogood>& nogoods_;
    std::vector<Step> path_;
    std::vector<Nogood> learned_;
    int limit_;
    CellChoice choice_;
    Probing probing_;
    long node_budget_;
    std::optional<Grid> reference_;
    std::vector<Grid> found_;
    long nodes_ = 0;
    bool exhausted_ = false;
    std::deque<Frame> frames_;
    std::optional<SettledRoot> settled_root_;
    bool probes_root_ = false;
    Grid before_;  // scratch of branch, which never recurses
};

}  // namespace

template <class Size>
SearchOutcome<Size> search(const Problem<Size>& problem, const Grid<Size>& start,
                           const SettledRoot<Size>* root, int limit, const Attempt& attempt,
                           const Grid<Size>* reference, const std::vector<Nogood>& nogoods) {
    Search<Size> searching(problem, limit, attempt, reference, nogoods);
    searching.run(start, root);
    return std::move(searching).outcome();
}

template SearchOutcome<PlayerLines> search(const Problem<PlayerLines>&, const Grid<PlayerLines>&,
                                           const SettledRoot<PlayerLines>*, int, const Attempt&,
                                           const Grid<PlayerLines>*, const std::vector<Nogood>&);
template SearchOutcome<LongLines> search(const Problem<LongLines>&, const Grid<LongLines>&,
                                         const SettledRoot<LongLines>*, int, const Attempt&,
                                         const Grid<LongLines>*, const std::vector<Nogood>&);

}  // namespace solver
