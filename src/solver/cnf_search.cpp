#include "solver/cnf_search.h"

#include <algorithm>
#include <utility>

namespace solver {

namespace {

// Activities decay by this much a conflict (by growing the bump), and are scaled down
// before they overflow.
constexpr double activity_decay = 0.95;
constexpr double activity_ceiling = 1e100;
// The glue averages and the restart margin, as focused searches use them: boards of many
// solutions are found by short runs that keep their phases.
constexpr double fast_glue_weight = 0.03;
constexpr double slow_glue_weight = 1e-5;
constexpr double restart_margin = 1.1;
constexpr long least_run = 2;
// Learnt clauses are thinned after this many conflicts, and after as many more each time
// plus the growth: the store grows about as the root of the conflicts.
constexpr long first_thinning = 2000;
constexpr long thinning_growth = 300;
// Clauses of this glue or less are kept for good; those of a glue up to the second that were
// used since the last thinning are kept for another round.
constexpr int core_glue = 2;
constexpr int kept_glue = 6;
// A store past its cap is thinned at the next decision, but at most once in so many
// conflicts: what it holds stays below the cap and as many clauses more, and a search with a
// small cap still learns enough between thinnings to get on.
constexpr long least_between_thinnings = 500;
// The runs of how long a search takes to find a first solution of a large open board have a
// long tail: a search that has not found one after this many conflicts, and after as many
// more each time plus the growth, starts afresh in a new random order of the variables, from
// the first phases, keeping what it learnt. On the 50 x 50 boards of the benchmark this
// brings the most conflicts to a first solution from about 400,000 to under 100,000.
constexpr long first_shuffle = 5000;
constexpr long shuffle_growth = 5000;

}  // namespace

CnfSearch::CnfSearch(int variables, Watch& watch, std::size_t learnt_cap)
    : watch_(watch),
      learnt_cap_(learnt_cap),
      watches_(static_cast<std::size_t>(variables) * 2),
      values_(static_cast<std::size_t>(variables) * 2, 0),
      levels_(static_cast<std::size_t>(variables), 0),
      reasons_(static_cast<std::size_t>(variables), no_reason),
      phases_(static_cast<std::size_t>(variables), 0),
      seen_(static_cast<std::size_t>(variables), 0),
      activity_(static_cast<std::size_t>(variables), 0.0),
      heap_index_(static_cast<std::size_t>(variables), -1),
      glue_stamp_(static_cast<std::size_t>(variables) + 1, 0),
      model_(static_cast<std::size_t>(variables), 0),
      next_thinning_(first_thinning),
      next_shuffle_(first_shuffle) {
    heap_.reserve(static_cast<std::size_t>(variables));
    for (int v = 0; v < variables; ++v) heap_insert(v);
}

bool CnfSearch::add_clause(std::vector<CnfLiteral> literals) {
    if (unsatisfiable_) return false;
    backtrack(0);
    std::sort(literals.begin(), literals.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < literals.size(); ++i) {
        const CnfLiteral l = literals[i];
        if (value(l) > 0 || (kept > 0 && literals[kept - 1] == negation(l))) return true;
        if (value(l) < 0 || (kept > 0 && literals[kept - 1] == l)) continue;
        literals[kept++] = l;
    }
    literals.resize(kept);
    if (literals.empty()) {
        unsatisfiable_ = true;
        return false;
    }
    if (literals.size() == 1) {
        assign(literals[0], no_reason);
        if (propagate()) unsatisfiable_ = true;
        return !unsatisfiable_;
    }
    originals_.push_back(store(literals, false, 0));
    return true;
}

CnfSearch::ClauseRef CnfSearch::store(const std::vector<CnfLiteral>& literals, bool learnt,
                                      int glue) {
    const auto c = static_cast<ClauseRef>(arena_.size());
    arena_.push_back(static_cast<uint32_t>(literals.size()));
    arena_.push_back((learnt ? learnt_flag : 0) | (static_cast<uint32_t>(glue) << glue_shift));
    arena_.insert(arena_.end(), literals.begin(), literals.end());
    watch_clause(c);
    return c;
}

void CnfSearch::watch_clause(ClauseRef c) {
    const CnfLiteral* lits = literals_of(c);
    if (size_of(c) == 2) {
        watches_[lits[0]].push_back({binary_reason | lits[1], lits[1]});
        watches_[lits[1]].push_back({binary_reason | lits[0], lits[0]});
    } else {
        watches_[lits[0]].push_back({c, lits[1]});
        watches_[lits[1]].push_back({c, lits[0]});
    }
}

void CnfSearch::assign(CnfLiteral l, uint32_t reason) {
    const auto v = static_cast<std::size_t>(variable_of(l));
    values_[l] = 1;
    values_[negation(l)] = -1;
    levels_[v] = decision_level();
    reasons_[v] = reason;
    trail_.push_back(l);
}

// Watch lists are kept by the literal whose falsity visits them: a clause watching l is in
// watches_[l] and is looked at when l becomes false.
bool CnfSearch::propagate() {
    while (propagated_ < trail_.size()) {
        const CnfLiteral falsified = negation(trail_[propagated_++]);
        std::vector<Watcher>& list = watches_[falsified];
        std::size_t kept = 0;
        const std::size_t count = list.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Watcher w = list[i];
            if (value(w.blocker) > 0) {
                list[kept++] = w;
                continue;
            }
            if ((w.clause & binary_reason) != 0) {
                list[kept++] = w;
                if (value(w.blocker) < 0) {
                    conflict_.assign({w.blocker, falsified});
                    for (++i; i < count; ++i) list[kept++] = list[i];
                    list.resize(kept);
                    return true;
                }
                assign(w.blocker, binary_reason | falsified);
                continue;
            }
            CnfLiteral* lits = literals_of(w.clause);
            if (lits[0] == falsified) std::swap(lits[0], lits[1]);
            const CnfLiteral first = lits[0];
            if (first != w.blocker && value(first) > 0) {
                list[kept++] = {w.clause, first};
                continue;
            }
            const uint32_t size = size_of(w.clause);
            bool moved = false;
            for (uint32_t k = 2; k < size; ++k)
                if (value(lits[k]) >= 0) {
                    std::swap(lits[1], lits[k]);
                    watches_[lits[1]].push_back({w.clause, first});
                    moved = true;
                    break;
                }
            if (moved) continue;
            list[kept++] = {w.clause, first};
            if (value(first) < 0) {
                conflict_.assign(lits, lits + size);
                for (++i; i < count; ++i) list[kept++] = list[i];
                list.resize(kept);
                return true;
            }
            assign(first, w.clause);
        }
        list.resize(kept);
    }
    return false;
}

void CnfSearch::reason_literals(uint32_t reason, CnfLiteral implied, std::vector<CnfLiteral>& out) {
    out.clear();
    if ((reason & binary_reason) != 0) {
        out.push_back(reason & ~binary_reason);
        return;
    }
    const CnfLiteral* lits = literals_of(reason);
    flags_of(reason) |= used_flag;
    for (uint32_t k = 0; k < size_of(reason); ++k)
        if (lits[k] != implied) out.push_back(lits[k]);
}

void CnfSearch::bump(int v) {
    const auto i = static_cast<std::size_t>(v);
    if ((activity_[i] += bump_by_) > activity_ceiling) {
        for (double& a : activity_) a *= 1 / activity_ceiling;
        bump_by_ *= 1 / activity_ceiling;
    }
    if (heap_index_[i] >= 0) heap_up(static_cast<std::size_t>(heap_index_[i]));
}

int CnfSearch::analyze() {
    learnt_.assign(1, 0);
    int paths = 0;
    std::size_t index = trail_.size();
    CnfLiteral implied = 0;
    std::vector<CnfLiteral>& causes = causes_;
    causes = conflict_;
    const int level = decision_level();
    for (;;) {
        for (const CnfLiteral q : causes) {
            const int v = variable_of(q);
            const auto vi = static_cast<std::size_t>(v);
            if (seen_[vi] != 0 || level_of(v) == 0) continue;
            seen_[vi] = 1;
            to_clear_.push_back(v);
            bump(v);
            if (level_of(v) >= level)
                ++paths;
            else
                learnt_.push_back(q);
        }
        do --index;
        while (seen_[static_cast<std::size_t>(variable_of(trail_[index]))] == 0);
        implied = trail_[index];
        const auto vi = static_cast<std::size_t>(variable_of(implied));
        seen_[vi] = 0;
        if (--paths == 0) break;
        reason_literals(reasons_[vi], implied, causes);
    }
    learnt_[0] = negation(implied);

    // Literals whose reasons lie wholly in the clause (through other such literals) go.
    uint32_t levels = 0;
    for (std::size_t i = 1; i < learnt_.size(); ++i)
        levels |= 1u << (level_of(variable_of(learnt_[i])) & 31);
    std::size_t kept = 1;
    for (std::size_t i = 1; i < learnt_.size(); ++i) {
        const int v = variable_of(learnt_[i]);
        if (reasons_[static_cast<std::size_t>(v)] == no_reason || !redundant(learnt_[i], levels))
            learnt_[kept++] = learnt_[i];
    }
    learnt_.resize(kept);
    for (const int v : to_clear_) seen_[static_cast<std::size_t>(v)] = 0;
    to_clear_.clear();

    // The highest level below goes second, where it is watched.
    int back = 0;
    if (learnt_.size() > 1) {
        std::size_t highest = 1;
        for (std::size_t i = 2; i < learnt_.size(); ++i)
            if (level_of(variable_of(learnt_[i])) > level_of(variable_of(learnt_[highest])))
                highest = i;
        std::swap(learnt_[1], learnt_[highest]);
        back = level_of(variable_of(learnt_[1]));
    }
    return back;
}

bool CnfSearch::redundant(CnfLiteral l, uint32_t levels) {
    stack_.assign(1, l);
    const std::size_t clear_from = to_clear_.size();
    std::vector<CnfLiteral>& causes = redundant_causes_;
    while (!stack_.empty()) {
        const CnfLiteral top = stack_.back();
        stack_.pop_back();
        const uint32_t reason = reasons_[static_cast<std::size_t>(variable_of(top))];
        reason_literals(reason, negation(top), causes);
        for (const CnfLiteral q : causes) {
            const int v = variable_of(q);
            const auto vi = static_cast<std::size_t>(v);
            if (seen_[vi] != 0 || level_of(v) == 0) continue;
            if (reasons_[vi] == no_reason || ((1u << (level_of(v) & 31)) & levels) == 0) {
                for (std::size_t k = clear_from; k < to_clear_.size(); ++k)
                    seen_[static_cast<std::size_t>(to_clear_[k])] = 0;
                to_clear_.resize(clear_from);
                return false;
            }
            seen_[vi] = 1;
            to_clear_.push_back(v);
            stack_.push_back(q);
        }
    }
    return true;
}

void CnfSearch::backtrack(int level) {
    if (decision_level() <= level) return;
    const std::size_t from = level_starts_[static_cast<std::size_t>(level)];
    for (std::size_t i = trail_.size(); i-- > from;) {
        const CnfLiteral l = trail_[i];
        const auto v = static_cast<std::size_t>(variable_of(l));
        values_[l] = 0;
        values_[negation(l)] = 0;
        phases_[v] = (l & 1) == 0 ? 1 : 0;
        if (heap_index_[v] < 0) heap_insert(static_cast<int>(v));
    }
    trail_.resize(from);
    level_starts_.resize(static_cast<std::size_t>(level));
    propagated_ = std::min(propagated_, from);
}

void CnfSearch::learn() {
    // Glue: the levels the clause spans.
    ++stamp_;
    int glue = 0;
    for (const CnfLiteral l : learnt_) {
        const auto at = static_cast<std::size_t>(level_of(variable_of(l)));
        if (glue_stamp_[at] != stamp_) {
            glue_stamp_[at] = stamp_;
            ++glue;
        }
    }
    const double fast = std::max(fast_glue_weight, 1.0 / static_cast<double>(conflicts_));
    const double slow = std::max(slow_glue_weight, 1.0 / static_cast<double>(conflicts_));
    glue_fast_ += fast * (glue - glue_fast_);
    glue_slow_ += slow * (glue - glue_slow_);
    if (learnt_.size() == 1) {
        assign(learnt_[0], no_reason);
        return;
    }
    const ClauseRef c = store(learnt_, true, glue);
    learnts_.push_back(c);
    learnt_literals_ += learnt_.size();
    assign(learnt_[0], learnt_.size() == 2 ? (binary_reason | learnt_[1]) : c);
}

void CnfSearch::thin_learnt() {
    // At level 0 no learnt clause is a reason that analysis will read, so any can go.
    std::vector<ClauseRef> candidates;
    std::vector<ClauseRef> kept;
    for (const ClauseRef c : learnts_) {
        const int glue = static_cast<int>(flags_of(c) >> glue_shift);
        const bool used = (flags_of(c) & used_flag) != 0;
        flags_of(c) &= ~used_flag;
        if (glue <= core_glue || size_of(c) == 2 || (used && glue <= kept_glue))
            kept.push_back(c);
        else
            candidates.push_back(c);
    }
    std::sort(candidates.begin(), candidates.end(), [&](ClauseRef a, ClauseRef b) {
        const uint32_t ga = flags_of(a) >> glue_shift;
        const uint32_t gb = flags_of(b) >> glue_shift;
        return ga != gb ? ga < gb : size_of(a) < size_of(b);
    });
    std::size_t keep = candidates.size() / 2;
    std::size_t literals = 0;
    for (const ClauseRef c : kept) literals += size_of(c);
    // Past the cap, the best of the candidates alone, as far as they fit.
    for (std::size_t i = 0; i < keep; ++i) {
        if (literals + size_of(candidates[i]) > learnt_cap_) {
            keep = i;
            break;
        }
        literals += size_of(candidates[i]);
    }
    for (std::size_t i = keep; i < candidates.size(); ++i) flags_of(candidates[i]) |= deleted_flag;
    // Past the cap even so, the kept ones by glue as well.
    if (literals > learnt_cap_) {
        std::sort(kept.begin(), kept.end(), [&](ClauseRef a, ClauseRef b) {
            return (flags_of(a) >> glue_shift) < (flags_of(b) >> glue_shift);
        });
        std::size_t total = 0;
        for (const ClauseRef c : kept) {
            total += size_of(c);
            if (total > learnt_cap_ / 2) flags_of(c) |= deleted_flag;
        }
    }

    // Rebuilt without the deleted: at level 0 the first two literals of each clause are
    // still the ones watched, so the watches are made again from them.
    std::vector<uint32_t> arena;
    arena.reserve(arena_.size());
    const auto move = [&](std::vector<ClauseRef>& refs) {
        std::size_t out = 0;
        for (const ClauseRef c : refs) {
            if ((flags_of(c) & deleted_flag) != 0) continue;
            const auto moved = static_cast<ClauseRef>(arena.size());
            arena.insert(arena.end(), arena_.begin() + c, arena_.begin() + c + 2 + size_of(c));
            refs[out++] = moved;
        }
        refs.resize(out);
    };
    move(originals_);
    move(learnts_);
    arena_ = std::move(arena);
    for (std::vector<Watcher>& list : watches_) list.clear();
    for (const ClauseRef c : originals_) watch_clause(c);
    learnt_literals_ = 0;
    for (const ClauseRef c : learnts_) {
        watch_clause(c);
        learnt_literals_ += size_of(c);
    }
    for (const CnfLiteral l : trail_)
        reasons_[static_cast<std::size_t>(variable_of(l))] = no_reason;
    ++thinnings_;
    last_thinning_ = conflicts_;
    next_thinning_ = conflicts_ + first_thinning + thinning_growth * thinnings_;
}

void CnfSearch::shuffle() {
    ++shuffles_;
    next_shuffle_ = conflicts_ + first_shuffle + shuffle_growth * shuffles_;
    backtrack(0);
    // xorshift32, seeded by the round: the same order on every machine.
    uint32_t x = static_cast<uint32_t>(shuffles_) * 2654435761u + 12345;
    for (double& a : activity_) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        a = static_cast<double>(x % 1000) * 1e-6;
    }
    bump_by_ = 1;
    std::fill(phases_.begin(), phases_.end(), uint8_t{0});
    heap_.clear();
    std::fill(heap_index_.begin(), heap_index_.end(), -1);
    for (int v = 0; v < variables(); ++v) heap_insert(v);
}

CnfLiteral CnfSearch::decide() {
    while (!heap_.empty()) {
        const int v = heap_pop();
        if (values_[literal_of(v, true)] == 0)
            return literal_of(v, phases_[static_cast<std::size_t>(v)] != 0);
    }
    return 0xFFFFFFFFu;
}

CnfAnswer CnfSearch::solve() {
    if (unsatisfiable_) return CnfAnswer::unsatisfiable;
    backtrack(0);
    if (propagate()) {
        unsatisfiable_ = true;
        return CnfAnswer::unsatisfiable;
    }
    for (;;) {
        if (propagate()) {
            watch_.tick();
            ++conflicts_;
            ++conflicts_since_restart_;
            if (decision_level() == 0) {
                unsatisfiable_ = true;
                return CnfAnswer::unsatisfiable;
            }
            const int back = analyze();
            backtrack(back);
            learn();
            bump_by_ *= 1 / activity_decay;
            if (conflicts_ >= next_shuffle_) shuffle();
            continue;
        }
        const bool restart =
            conflicts_since_restart_ >= least_run && glue_fast_ > restart_margin * glue_slow_;
        const bool thin = conflicts_ >= next_thinning_ ||
                          (learnt_literals_ > learnt_cap_ &&
                           conflicts_ >= last_thinning_ + least_between_thinnings);
        if (restart || thin) {
            conflicts_since_restart_ = 0;
            backtrack(0);
            if (thin) thin_learnt();
        }
        watch_.tick();
        const CnfLiteral next = decide();
        if (next == 0xFFFFFFFFu) {
            for (int v = 0; v < variables(); ++v)
                model_[static_cast<std::size_t>(v)] = values_[literal_of(v, true)] > 0 ? 1 : 0;
            return CnfAnswer::satisfiable;
        }
        ++decisions_;
        level_starts_.push_back(trail_.size());
        assign(next, no_reason);
    }
}

void CnfSearch::heap_insert(int v) {
    heap_index_[static_cast<std::size_t>(v)] = static_cast<int>(heap_.size());
    heap_.push_back(v);
    heap_up(heap_.size() - 1);
}

int CnfSearch::heap_pop() {
    const int top = heap_.front();
    heap_index_[static_cast<std::size_t>(top)] = -1;
    const int last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) {
        heap_[0] = last;
        heap_index_[static_cast<std::size_t>(last)] = 0;
        heap_down(0);
    }
    return top;
}

void CnfSearch::heap_up(std::size_t i) {
    const int v = heap_[i];
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!heap_less(v, heap_[parent])) break;
        heap_[i] = heap_[parent];
        heap_index_[static_cast<std::size_t>(heap_[i])] = static_cast<int>(i);
        i = parent;
    }
    heap_[i] = v;
    heap_index_[static_cast<std::size_t>(v)] = static_cast<int>(i);
}

void CnfSearch::heap_down(std::size_t i) {
    const int v = heap_[i];
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= heap_.size()) break;
        if (child + 1 < heap_.size() && heap_less(heap_[child + 1], heap_[child])) ++child;
        if (!heap_less(heap_[child], v)) break;
        heap_[i] = heap_[child];
        heap_index_[static_cast<std::size_t>(heap_[i])] = static_cast<int>(i);
        i = child;
    }
    heap_[i] = v;
    heap_index_[static_cast<std::size_t>(v)] = static_cast<int>(i);
}

}  // namespace solver
