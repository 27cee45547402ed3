// The solver of rurtool on the bundled puzzles (read with the player's reader) and on random
// 27 x 30 pictures of three densities and square ones of half density (a change to the
// search can favour one shape over the other), clues from the picture, fixed seed. For the random
// sets every picture is timed alone; the counters give the median, the 99th percentile and
// the longest time in milliseconds, how many took 50 ms or more, the same for the lines solved
// (a measure of the work that a busy machine does not disturb), and how many sets of clues
// had one or several solutions. Last the n-Dom staircases (see bench/make_dom.py), whose proof
// needs deep search: 4-Dom to 11-Dom, or to the n in RUPA_BENCH_DOM_MAX (13 fits the player).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "rurtool/solver_names.h"
#include "rurtool/puzzle_load.h"

namespace {

namespace fs = std::filesystem;

constexpr int pictures_per_density = 1000;
constexpr uint32_t seed = 20240601;

struct RandomSet {
    int width;
    int height;
    double density;
};
constexpr RandomSet random_sets[] = {
    {27, 30, 0.3}, {27, 30, 0.5}, {27, 30, 0.7}, {20, 20, 0.5}, {25, 25, 0.5}, {27, 27, 0.5},
};

// Filled with the given probability, from the generator's own bits so that every standard
// library draws the same pictures.
std::vector<rurtool::Clues> random_clues(const RandomSet& set) {
    std::mt19937 random(seed);
    const auto threshold = static_cast<uint32_t>(set.density * 4294967296.0);
    std::vector<rurtool::Clues> sets;
    for (int i = 0; i < pictures_per_density; ++i) {
        rurtool::Picture picture(set.width, set.height);
        for (int r = 0; r < set.height; ++r)
            for (int c = 0; c < set.width; ++c)
                picture.set(r, c, static_cast<uint32_t>(random()) < threshold);
        sets.push_back(rurtool::clues_of(picture));
    }
    return sets;
}

void solve_bundled(benchmark::State& state, const rurtool::Clues& clues) {
    rurtool::Solver solver;
    for (auto _ : state) {
        rurtool::SolveResult result = solver.solve(clues);
        benchmark::DoNotOptimize(result);
        if (result.verdict != rurtool::Verdict::one) state.SkipWithError("not one solution");
    }
}

void solve_random(benchmark::State& state, RandomSet set) {
    const std::vector<rurtool::Clues> sets = random_clues(set);
    rurtool::Solver solver;
    for (auto _ : state) {
        std::vector<double> milliseconds;
        std::vector<double> line_solves;
        long one = 0;
        long several = 0;
        long none = 0;
        for (const rurtool::Clues& clues : sets) {
            const auto start = std::chrono::steady_clock::now();
            const rurtool::SolveResult result = solver.solve(clues);
            const auto stop = std::chrono::steady_clock::now();
            milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
            line_solves.push_back(static_cast<double>(result.line_solves));
            one += result.verdict == rurtool::Verdict::one;
            several += result.verdict == rurtool::Verdict::several;
            none += result.verdict == rurtool::Verdict::none;
        }
        const auto report = [&](std::vector<double>& values, const std::string& unit) {
            std::sort(values.begin(), values.end());
            state.counters["median_" + unit] = values[values.size() / 2];
            state.counters["p99_" + unit] = values[values.size() * 99 / 100];
            state.counters["max_" + unit] = values.back();
        };
        // The goal is every set of clues under 50 ms.
        state.counters["over_50ms"] = static_cast<double>(std::count_if(
            milliseconds.begin(), milliseconds.end(), [](double ms) { return ms >= 50; }));
        report(milliseconds, "ms");
        report(line_solves, "lines");
        state.counters["one"] = static_cast<double>(one);
        state.counters["several"] = static_cast<double>(several);
        // The picture itself always fits its clues: any "none" is a fault.
        state.counters["none"] = static_cast<double>(none);
        if (none > 0) state.SkipWithError("clues of a picture found without solution");
    }
}

// Boards past the player's, as other programs' puzzles have them: 20 random pictures of each
// set, each solved alone with a limit of 60 s. The goal is every board decided (one solution,
// or two shown, or none) within 60 s of CPU at 30 x 30 to 50 x 50 of half density, and
// within a second at 99 x 99 of density 0.6 to 0.7. Every answer is checked against the
// clues. The counters give the CPU of the median and the slowest board in milliseconds, and
// how many had one solution, several, or stayed undecided.
struct LargeSet {
    int side;
    double density;
};
constexpr LargeSet large_sets[] = {{30, 0.5}, {40, 0.5},  {50, 0.5},
                                   {99, 0.6}, {99, 0.65}, {99, 0.7}};
constexpr int large_boards = 20;
constexpr long large_limit_ms = 60000;

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void solve_large(benchmark::State& state, LargeSet set) {
    std::vector<rurtool::Clues> boards;
    std::mt19937 random(seed + static_cast<uint32_t>(set.side * 1000 + set.density * 100));
    const auto threshold = static_cast<uint32_t>(set.density * 4294967296.0);
    for (int i = 0; i < large_boards; ++i) {
        rurtool::Picture picture(set.side, set.side);
        for (int r = 0; r < set.side; ++r)
            for (int c = 0; c < set.side; ++c)
                picture.set(r, c, static_cast<uint32_t>(random()) < threshold);
        boards.push_back(rurtool::clues_of(picture));
    }
    rurtool::Solver solver;
    rurtool::SolveOptions options;
    options.time_limit_ms = large_limit_ms;
    for (auto _ : state) {
        std::vector<double> cpu_ms;
        long one = 0;
        long several = 0;
        long undecided = 0;
        long wrong = 0;
        for (const rurtool::Clues& clues : boards) {
            const double start = thread_cpu_ms();
            const rurtool::SolveResult result = solver.solve(clues, options);
            cpu_ms.push_back(thread_cpu_ms() - start);
            one += result.verdict == rurtool::Verdict::one;
            several += result.verdict == rurtool::Verdict::several;
            undecided += result.verdict == rurtool::Verdict::undecided;
            // The picture itself fits: none is as wrong as a solution that does not fit.
            wrong += result.verdict == rurtool::Verdict::none;
            for (const rurtool::Picture& solution : result.solutions)
                wrong += rurtool::clues_of(solution) != clues;
            if (result.verdict == rurtool::Verdict::several &&
                result.solutions[0] == result.solutions[1])
                ++wrong;
        }
        std::sort(cpu_ms.begin(), cpu_ms.end());
        state.counters["median_cpu_ms"] = cpu_ms[cpu_ms.size() / 2];
        state.counters["max_cpu_ms"] = cpu_ms.back();
        state.counters["one"] = static_cast<double>(one);
        state.counters["several"] = static_cast<double>(several);
        state.counters["undecided"] = static_cast<double>(undecided);
        if (wrong > 0) state.SkipWithError("an answer that does not fit the clues");
    }
}

// n-Dom: (2n + 1) x (2n + 1), as bench/make_dom.py writes it.
rurtool::Clues dom(int n) {
    rurtool::Clues clues;
    clues.rows.push_back({3});
    clues.columns.push_back({1});
    for (int i = 1; i < n; ++i) {
        clues.rows.push_back({1});
        clues.rows.push_back({3, 1});
        clues.columns.push_back({1});
        clues.columns.push_back({1, 3});
    }
    clues.rows.push_back({1});
    clues.rows.push_back({1});
    clues.columns.push_back({1});
    clues.columns.push_back({3});
    return clues;
}

void solve_dom(benchmark::State& state, int n) {
    const rurtool::Clues clues = dom(n);
    rurtool::Solver solver;
    for (auto _ : state) {
        const rurtool::SolveResult result = solver.solve(clues);
        if (result.verdict != rurtool::Verdict::one) state.SkipWithError("not one solution");
        state.counters["nodes"] = static_cast<double>(result.search_nodes);
        state.counters["lines"] = static_cast<double>(result.line_solves);
    }
}

void register_benchmarks() {
    const fs::path puzzles = fs::path(RUPA_SOURCE_DIR) / "puzzles";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(puzzles))
        if (entry.path().extension() == ".RUR") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const rurtool::LoadedPuzzle puzzle = rurtool::load_puzzle(file.string());
        benchmark::RegisterBenchmark(("bundled/" + file.stem().string()).c_str(), solve_bundled,
                                     puzzle.shown_clues())
            ->Unit(benchmark::kMicrosecond);
    }
    for (const RandomSet& set : random_sets) {
        benchmark::RegisterBenchmark(
            ("random_" + std::to_string(set.width) + "x" + std::to_string(set.height) +
             "/density_" + std::to_string(set.density).substr(0, 3))
                .c_str(),
            solve_random, set)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const LargeSet& set : large_sets) {
        benchmark::RegisterBenchmark(
            ("large_" + std::to_string(set.side) + "x" + std::to_string(set.side) + "/density_" +
             std::to_string(set.density).substr(0, 4))
                .c_str(),
            solve_large, set)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    const char* dom_max = std::getenv("RUPA_BENCH_DOM_MAX");
    const int last_dom = dom_max != nullptr ? std::atoi(dom_max) : 11;
    for (int n = 4; n <= last_dom && n <= 15; ++n)
        benchmark::RegisterBenchmark(("dom/" + std::to_string(n)).c_str(), solve_dom, n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
