/*
 * Ends or diverts a solve by throwing from inside its line solving, checking the stop flag and
 * line counts before the clock.
 */
#include "solver/watch.h"

namespace solver {

void Watch::look() {
    if (stop_ != nullptr && *stop_ != 0) throw Stopped{};
    if (solve_limit_ > 0 && solves_ >= solve_limit_) throw Stopped{};
    // Counts move in steps of 1024, so 250,000 from zero fires at 250,880.
    if (hand_over_at_ > 0 && solves_ >= hand_over_at_) {
        // Cleared first, so later looks through the same watch don't throw it again.
        hand_over_at_ = 0;
        throw BudgetSpent{};
    }
    if (limit_ms_ <= 0 && !progress_) return;
    const long elapsed = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start_)
                                               .count());
    if (limit_ms_ > 0 && elapsed >= limit_ms_) throw Stopped{};
    if (progress_) progress_(elapsed);
}

}  // namespace solver
