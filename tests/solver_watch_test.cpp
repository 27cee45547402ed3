// The watch: it looks every so many line solves, and stops at the first look past a limit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include "solver/watch.h"

namespace {

using solver::line_solves_between_looks;

// Ticks until the watch throws, up to most; most + 1 when it never does.
long ticks_to_stop(solver::Watch& watch, long most) {
    for (long tick = 1; tick <= most; ++tick) {
        try {
            watch.tick();
        } catch (const solver::Stopped&) {
            return tick;
        }
    }
    return most + 1;
}

TEST(SolverWatch, StopsAtTheFirstLookPastALimit) {
    constexpr long look = line_solves_between_looks;
    const struct {
        const char* name;
        long line_solve_limit;
        std::sig_atomic_t flag;
        long stops_at;  // ticks; 5 looks + 1 for never
    } cases[] = {
        {"no limit never stops", 0, 0, 5 * look + 1},
        {"a limit below one look stops at the first look", 1, 0, look},
        {"a limit of one look stops at it", look, 0, look},
        {"a limit just past a look waits for the next", look + 1, 0, 2 * look},
        {"a limit of three looks stops at the third", 3 * look, 0, 3 * look},
        {"the stop flag stops at the first look", 0, 1, look},
        {"the stop flag comes before a distant limit", 4 * look, 1, look},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const volatile std::sig_atomic_t flag = c.flag;
        const std::function<void(long)> no_progress;
        solver::Watch watch(&flag, 0, c.line_solve_limit, no_progress);
        EXPECT_EQ(ticks_to_stop(watch, 5 * look), c.stops_at);
    }
}

TEST(SolverWatch, TellsTheTimeAtEveryLookAndStopsPastItsTimeLimit) {
    std::vector<long> told;
    const std::function<void(long)> progress = [&](long elapsed) { told.push_back(elapsed); };
    solver::Watch watch(nullptr, 0, 0, progress);
    EXPECT_EQ(ticks_to_stop(watch, 3 * line_solves_between_looks + 10),
              3 * line_solves_between_looks + 11);
    ASSERT_EQ(told.size(), 3u);
    for (std::size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i], told[i - 1]);

    // A time limit already passed stops at the first look, not before.
    const std::function<void(long)> no_progress;
    solver::Watch timed(nullptr, 1, 0, no_progress);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ticks_to_stop(timed, 2 * line_solves_between_looks), line_solves_between_looks);
}

// The hand-over: a budget throws BudgetSpent once, at the first look past it, counted from
// when it was set; the limits still stop as before after it.
TEST(SolverWatch, HandsOverOnceAtTheFirstLookPastItsBudget) {
    constexpr long look = line_solves_between_looks;
    const std::function<void(long)> no_progress;
    const auto ticks_to_hand_over = [](solver::Watch& watch, long most) {
        for (long tick = 1; tick <= most; ++tick) {
            try {
                watch.tick();
            } catch (const solver::BudgetSpent&) {
                return tick;
            }
        }
        return most + 1;
    };
    solver::Watch watch(nullptr, 0, 6 * look, no_progress);
    watch.hand_over_after(look + 1);
    EXPECT_EQ(ticks_to_hand_over(watch, 4 * look), 2 * look);
    EXPECT_EQ(ticks_to_hand_over(watch, 2 * look), 2 * look + 1) << "handed over twice";
    watch.hand_over_after(look);  // from the fourth look on
    EXPECT_EQ(ticks_to_hand_over(watch, 2 * look), look);
    watch.hand_over_after(0);
    EXPECT_EQ(ticks_to_stop(watch, 4 * look), look) << "the line solve limit, at the sixth look";
}

}  // namespace
