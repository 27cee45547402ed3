#include "rurtool/unique_picture.h"

#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace rurtool {

namespace {

// Flips tried at each step, from the cells on which the two solutions differ: enough to find
// a good one, few enough that a step on a 27 x 30 board stays well under a second.
constexpr std::size_t most_candidates = 48;

void flip(Picture& picture, int row, int column) {
    picture.set(row, column, !picture.filled(row, column));
}

}  // namespace

UniquePicture make_unique(const Picture& picture, long time_limit_ms,
                          const volatile std::sig_atomic_t* stop) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto remaining_ms = [&]() -> long {
        if (time_limit_ms <= 0) return 0;
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return time_limit_ms - static_cast<long>(spent);
    };
    Solver solver;
    UniquePicture result;
    result.picture = picture;
    const int cells = picture.width() * picture.height();
    while (result.changed <= cells) {
        if (stop != nullptr && *stop != 0) {
            result.stopped = true;
            return result;
        }
        SolveOptions options;
        options.stop = stop;
        if (time_limit_ms > 0) {
            options.time_limit_ms = remaining_ms();
            if (options.time_limit_ms <= 0) return result;
        }
        const SolveResult solved = solver.solve(clues_of(result.picture), options);
        if (solved.stopped) {
            result.stopped = true;
            return result;
        }
        if (solved.verdict == Verdict::one) {
            result.verdict = Verdict::one;
            return result;
        }
        // The picture itself fits its clues, so anything but one is several or undecided.
        if (solved.verdict != Verdict::several || solved.solutions.size() < 2) return result;
        std::vector<std::pair<int, int>> candidates;
        const Picture& a = solved.solutions[0];
        const Picture& b = solved.solutions[1];
        for (int r = 0; r < picture.height() && candidates.size() < most_candidates; ++r)
            for (int c = 0; c < picture.width() && candidates.size() < most_candidates; ++c)
                if (a.filled(r, c) != b.filled(r, c)) candidates.emplace_back(r, c);
        std::pair<int, int> best = candidates.front();
        int fewest_unknown = std::numeric_limits<int>::max();
        for (const auto& [r, c] : candidates) {
            if (stop != nullptr && *stop != 0) break;
            flip(result.picture, r, c);
            const Deduced deduced = solver.deduce(clues_of(result.picture), Deduction::probing);
            flip(result.picture, r, c);
            if (!deduced.contradiction && deduced.unknown < fewest_unknown) {
                fewest_unknown = deduced.unknown;
                best = {r, c};
            }
        }
        flip(result.picture, best.first, best.second);
        ++result.changed;
    }
    return result;
}

}  // namespace rurtool
