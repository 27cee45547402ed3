// The solving's watch: counts the lines solved and, every so many, looks at the clock, the
// limit in line solves and the stop flag.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>

namespace solver {

// Lines solved between two looks at the clock and the stop flag: a look costs about as much
// as a few dozen line solves, so it stays below a part in a thousand, and at a few tenths of
// a microsecond a line the solver still looks every millisecond or so.
constexpr long line_solves_between_looks = 1024;

// Thrown out of the solving when its time is up or its stop flag is set; solve catches it.
struct Stopped {};
// Thrown once the lines solved pass the budget set by hand_over_after: the solve then goes
// another way.
struct BudgetSpent {};

// Counts line solves and looks at the clock and the stop flag every so many. Each limit of 0
// (or no flag) is none; progress, when set, is called with the time since the start at
// every look, and is held by reference.
class Watch {
  public:
    Watch(const volatile std::sig_atomic_t* stop, long time_limit_ms, long line_solve_limit,
          const std::function<void(long elapsed_ms)>& progress)
        : stop_(stop),
          limit_ms_(time_limit_ms),
          solve_limit_(line_solve_limit),
          progress_(progress),
          start_(std::chrono::steady_clock::now()) {}

    // From now, after about this many more line solves (at least 1) a look throws
    // BudgetSpent, once; 0: never.
    void hand_over_after(long solves) { hand_over_at_ = solves > 0 ? solves_ + solves : 0; }

    // Called before each line solved; throws Stopped at a look that finds a limit passed.
    void tick() {
        if (--left_ > 0) return;
        left_ = line_solves_between_looks;
        solves_ += line_solves_between_looks;
        look();
    }

  private:
    void look();

    const volatile std::sig_atomic_t* stop_;
    long limit_ms_;
    long solve_limit_;
    const std::function<void(long)>& progress_;
    std::chrono::steady_clock::time_point start_;
    long left_ = line_solves_between_looks;
    long solves_ = 0;
    long hand_over_at_ = 0;
};

}  // namespace solver
