// A conflict-driven clause-learning search over clauses of true/false variables: two watched
// literals, first-UIP learning with minimised clauses, activity ordering in a heap, saved
// phases, restarts when the learnt clauses' glue rises, a fresh order of the variables now
// and then, and a learnt store that is thinned as it grows and kept near its cap. Clauses can be
// added between solves (a solution's blocking clause), and what was learnt stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/watch.h"

namespace solver {

// Variable v (from 0) true is the literal 2v, false 2v + 1.
using CnfLiteral = uint32_t;
constexpr CnfLiteral literal_of(int variable, bool value) {
    return static_cast<CnfLiteral>(variable) * 2 + (value ? 0 : 1);
}
constexpr CnfLiteral negation(CnfLiteral l) {
    return l ^ 1;
}
constexpr int variable_of(CnfLiteral l) {
    return static_cast<int>(l >> 1);
}

enum class CnfAnswer { satisfiable, unsatisfiable };

class CnfSearch {
  public:
    // The watch is ticked at every conflict and decision, and may throw Stopped from solve.
    // learnt_cap is the most literals the learnt clauses hold after a thinning; between two
    // they grow by at most a few hundred clauses.
    CnfSearch(int variables, Watch& watch, std::size_t learnt_cap = std::size_t{1} << 23);

    int variables() const { return static_cast<int>(activity_.size()); }
    // Adds a clause (duplicates and true-and-false pairs allowed); false once the clauses
    // have no solution. Any time but within solve.
    bool add_clause(std::vector<CnfLiteral> literals);
    // Searches for an assignment that satisfies every clause.
    CnfAnswer solve();
    // The value of a variable in the assignment the last satisfiable solve found.
    bool model_value(int variable) const { return model_[static_cast<std::size_t>(variable)] != 0; }

    long conflicts() const { return conflicts_; }
    long decisions() const { return decisions_; }
    std::size_t learnt_literals() const { return learnt_literals_; }

  private:
    // A clause in the arena: its size, its flags (learnt, deleted, used since the last
    // thinning, glue from bit 3), then its literals; the two first are watched.
    using ClauseRef = uint32_t;
    static constexpr uint32_t learnt_flag = 1;
    static constexpr uint32_t deleted_flag = 2;
    static constexpr uint32_t used_flag = 4;
    static constexpr int glue_shift = 3;
    // A reason: none, a clause, or (with this bit) the other literal of a binary clause.
    static constexpr uint32_t no_reason = 0xFFFFFFFFu;
    static constexpr uint32_t binary_reason = 0x80000000u;

    struct Watcher {
        uint32_t clause;  // binary_reason | the other literal, for a binary clause
        CnfLiteral blocker;
    };

    int8_t value(CnfLiteral l) const { return values_[l]; }  // 1 true, -1 false, 0 open
    int level_of(int v) const { return levels_[static_cast<std::size_t>(v)]; }
    int decision_level() const { return static_cast<int>(level_starts_.size()); }
    uint32_t size_of(ClauseRef c) const { return arena_[c]; }
    uint32_t& flags_of(ClauseRef c) { return arena_[c + 1]; }
    CnfLiteral* literals_of(ClauseRef c) { return &arena_[c + 2]; }

    void assign(CnfLiteral l, uint32_t reason);
    // The conflicting clause's literals into conflict_, or false when none.
    bool propagate();
    // Learns from conflict_ into learnt_; returns the level to go back to.
    int analyze();
    bool redundant(CnfLiteral l, uint32_t levels);
    void reason_literals(uint32_t reason, CnfLiteral implied, std::vector<CnfLiteral>& out);
    void backtrack(int level);
    ClauseRef store(const std::vector<CnfLiteral>& literals, bool learnt, int glue);
    void watch_clause(ClauseRef c);
    void learn();
    // Keeps the learnt clauses of low glue or recent use and half of the others, at level 0.
    void thin_learnt();
    void bump(int v);
    // Starts afresh in a new order of the variables (see first_shuffle), at level 0.
    void shuffle();
    CnfLiteral decide();

    // The heap of open variables by activity.
    void heap_insert(int v);
    int heap_pop();
    void heap_up(std::size_t i);
    void heap_down(std::size_t i);
    bool heap_less(int a, int b) const {
        return activity_[static_cast<std::size_t>(a)] > activity_[static_cast<std::size_t>(b)];
    }

    Watch& watch_;
    std::size_t learnt_cap_;
    bool unsatisfiable_ = false;
    std::vector<uint32_t> arena_;
    std::vector<ClauseRef> learnts_;
    std::vector<ClauseRef> originals_;
    std::vector<std::vector<Watcher>> watches_;  // by the literal whose falsity visits them
    std::vector<int8_t> values_;                 // by literal
    std::vector<int> levels_;
    std::vector<uint32_t> reasons_;
    std::vector<uint8_t> phases_;  // the last value of each variable
    std::vector<uint8_t> seen_;
    std::vector<CnfLiteral> trail_;
    std::vector<std::size_t> level_starts_;
    std::size_t propagated_ = 0;
    std::vector<double> activity_;
    double bump_by_ = 1;
    std::vector<int> heap_;
    std::vector<int> heap_index_;  // -1 when not in the heap
    std::vector<CnfLiteral> conflict_;
    std::vector<CnfLiteral> learnt_;
    std::vector<CnfLiteral> causes_;            // of analyze, kept for its capacity
    std::vector<CnfLiteral> redundant_causes_;  // of redundant, likewise
    std::vector<CnfLiteral> stack_;
    std::vector<int> to_clear_;
    std::vector<uint32_t> glue_stamp_;
    uint32_t stamp_ = 0;
    std::vector<uint8_t> model_;
    long conflicts_ = 0;
    long decisions_ = 0;
    std::size_t learnt_literals_ = 0;
    // Moving averages of the learnt glue, fast and slow: a restart when the fast one rises
    // above the slow one, the search having wandered into a part that is hard to refute.
    double glue_fast_ = 0;
    double glue_slow_ = 0;
    long conflicts_since_restart_ = 0;
    long next_thinning_;
    long last_thinning_ = 0;
    long next_shuffle_;
    long shuffles_ = 0;
    long thinnings_ = 0;
};

}  // namespace solver
