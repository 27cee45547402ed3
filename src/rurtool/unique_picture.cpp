#include "rurtool/unique_picture.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace rurtool {

namespace {

// Flips tried at each step: every cell that line solving leaves open on boards up to 27 x 30
// in most steps; spread over the open cells when there are more.
constexpr std::size_t most_candidates = 256;
// The search's time at each step.
constexpr long search_ms = 50;

void flip(Picture& picture, int row, int column) {
    picture.set(row, column, !picture.filled(row, column));
}

}  // namespace

UniquePicture make_unique(const Picture& picture, long time_limit_ms,
                          const volatile std::sig_atomic_t* stop) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto remaining_ms = [&]() -> long {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return time_limit_ms - static_cast<long>(spent);
    };
    const auto stopped = [&] { return stop != nullptr && *stop != 0; };
    Solver solver;
    UniquePicture result;
    result.picture = picture;
    const int width = picture.width();
    const int height = picture.height();
    // A cell is flipped at most once: the search cannot go round in circles.
    std::vector<bool> flipped(static_cast<std::size_t>(width * height), false);
    std::vector<int> order;  // the cells flipped, first first
    // Whether the clues of the picture as it is now have one solution, as far as line
    // solving and a moment of search tell.
    const auto one_solution = [&]() -> Verdict {
        if (solver.deduce(clues_of(result.picture), Deduction::line_solving).unknown == 0)
            return Verdict::one;
        SolveOptions options;
        options.stop = stop;
        options.time_limit_ms = time_limit_ms > 0 ? std::min(remaining_ms(), search_ms) : search_ms;
        if (options.time_limit_ms <= 0) return Verdict::undecided;
        return solver.solve(clues_of(result.picture), options).verdict;
    };
    // A flip that later ones made needless is undone: each is tried back in turn.
    const auto undo_needless = [&] {
        result.verdict = Verdict::one;
        for (int cell : order) {
            if (stopped() || (time_limit_ms > 0 && remaining_ms() <= 0)) break;
            flip(result.picture, cell / width, cell % width);
            if (one_solution() == Verdict::one)
                --result.changed;
            else
                flip(result.picture, cell / width, cell % width);
        }
        return result;
    };
    for (;;) {
        if (stopped()) {
            result.stopped = true;
            return result;
        }
        if (time_limit_ms > 0 && remaining_ms() <= 0) return result;
        // What line solving leaves open holds the ambiguity; with nothing open there is one
        // solution, and no search is needed to know it.
        const Deduced open = solver.deduce(clues_of(result.picture), Deduction::line_solving);
        if (open.unknown == 0) return undo_needless();
        // The search may prove one solution earlier, with fewer cells changed; it gets a
        // moment, not the whole limit, as the flips go on without it.
        SolveOptions options;
        options.stop = stop;
        options.time_limit_ms = time_limit_ms > 0 ? std::min(remaining_ms(), search_ms) : search_ms;
        if (options.time_limit_ms <= 0) return result;
        const SolveResult solved = solver.solve(clues_of(result.picture), options);
        if (solved.stopped) {
            result.stopped = true;
            return result;
        }
        if (solved.verdict == Verdict::one) return undo_needless();
        std::vector<int> candidates;
        for (int cell = 0; cell < width * height; ++cell)
            if (!flipped[static_cast<std::size_t>(cell)] &&
                open.decided.cells[static_cast<std::size_t>(cell)] < 0)
                candidates.push_back(cell);
        if (candidates.empty()) return result;
        const std::size_t stride = candidates.size() / most_candidates + 1;
        int best = candidates.front();
        int fewest_open = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < candidates.size() && !stopped(); i += stride) {
            const int cell = candidates[i];
            flip(result.picture, cell / width, cell % width);
            const Deduced after = solver.deduce(clues_of(result.picture), Deduction::line_solving);
            flip(result.picture, cell / width, cell % width);
            if (after.unknown < fewest_open) {
                fewest_open = after.unknown;
                best = cell;
            }
        }
        flip(result.picture, best / width, best % width);
        flipped[static_cast<std::size_t>(best)] = true;
        order.push_back(best);
        ++result.changed;
    }
}

}  // namespace rurtool
