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
    // The clock only guards the whole: once it has run out, the search ends undecided
    // whatever it was doing, so that what it does decide never depends on the machine.
    bool out_of_time = false;
    const auto ended = [&] {
        out_of_time = out_of_time || (time_limit_ms > 0 && remaining_ms() <= 0);
        return out_of_time || stopped();
    };
    // A search bounded by its work: one solution, several, or undecided past the bound.
    const auto search = [&](const Clues& clues) {
        SolveOptions options;
        options.stop = stop;
        options.line_solve_limit = unique_step_line_solves;
        if (time_limit_ms > 0) options.time_limit_ms = std::max(remaining_ms(), 1L);
        const SolveResult solved = solver.solve(clues, options);
        ended();
        return solved.verdict;
    };
    // A cell is flipped at most once: the search cannot go round in circles.
    std::vector<bool> flipped(static_cast<std::size_t>(width * height), false);
    std::vector<int> order;  // the cells flipped, first first
    // Whether the clues of the picture as it is now have one solution, as far as line
    // solving and a bounded search tell.
    const auto one_solution = [&]() -> bool {
        const Clues clues = clues_of(result.picture);
        return solver.deduce(clues, Deduction::line_solving).unknown == 0 ||
               search(clues) == Verdict::one;
    };
    const auto end = [&] {
        result.stopped = stopped();
        result.verdict = Verdict::undecided;
        return result;
    };
    // A flip that later ones made needless is undone: each is tried back in turn.
    const auto undo_needless = [&] {
        for (int cell : order) {
            flip(result.picture, cell / width, cell % width);
            const bool one = one_solution();
            if (ended()) return end();
            if (one)
                --result.changed;
            else
                flip(result.picture, cell / width, cell % width);
        }
        result.verdict = Verdict::one;
        return result;
    };
    for (;;) {
        if (ended()) return end();
        // What line solving leaves open holds the ambiguity; with nothing open there is one
        // solution, and no search is needed to know it.
        const Deduced open = solver.deduce(clues_of(result.picture), Deduction::line_solving);
        if (open.unknown == 0) return undo_needless();
        // The search may prove one solution earlier, with fewer cells changed; it gets a
        // bounded share of work, not the whole limit, as the flips go on without it.
        const Verdict verdict = search(clues_of(result.picture));
        if (ended()) return end();
        if (verdict == Verdict::one) return undo_needless();
        std::vector<int> candidates;
        for (int cell = 0; cell < width * height; ++cell)
            if (!flipped[static_cast<std::size_t>(cell)] &&
                open.decided.cells[static_cast<std::size_t>(cell)] < 0)
                candidates.push_back(cell);
        if (candidates.empty()) return end();
        const std::size_t stride = candidates.size() / most_candidates + 1;
        int best = candidates.front();
        int fewest_open = std::numeric_limits<int>::max();
        // Of flips that leave as few open, the first in reading order.
        for (std::size_t i = 0; i < candidates.size(); i += stride) {
            if (stopped()) return end();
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
