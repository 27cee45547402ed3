// rurtool generate at 27 x 30, and easy ones at 15 x 15 and 8 x 8: puzzles of each grade from
// fixed seeds, each timed alone. The counters give the median and the longest time in
// milliseconds and the median number of first pictures drawn. The goal is a median under
// 100 ms for easy and medium, and under 300 ms for hard. Hard ones from 15 x 15 as well,
// which every seed must give. Last the whole command, writing its files: the CPU of the
// process (user and system) for each of 200 easy puzzles written at 15 x 15 and 27 x 30,
// the goal at most 0.11 ms a puzzle.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "rurtool/commands.h"
#include "rurtool/generate.h"
#include "rurtool/text_output.h"

namespace {

constexpr uint64_t seed = 20240601;

void generate_sized(benchmark::State& state, int width, int height, rurtool::Grade grade,
                    int count) {
    for (auto _ : state) {
        std::vector<double> milliseconds;
        std::vector<double> pictures;
        for (int number = 1; number <= count; ++number) {
            rurtool::GenerateRequest request;
            request.width = width;
            request.height = height;
            request.grade = grade;
            request.seed = rurtool::puzzle_seed(seed, number);
            const auto start = std::chrono::steady_clock::now();
            const rurtool::Generated generated = rurtool::generate_puzzle(request);
            const auto stop = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(generated);
            milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
            pictures.push_back(generated.pictures_tried);
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        std::sort(pictures.begin(), pictures.end());
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["max_ms"] = milliseconds.back();
        state.counters["median_pictures"] = pictures[pictures.size() / 2];
    }
}

}  // namespace

void generate(benchmark::State& state, rurtool::Grade grade, int count) {
    generate_sized(state, 27, 30, grade, count);
}

double process_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// rurtool generate --count 200 as a command, into a new folder each time.
void generate_command(benchmark::State& state, const char* size) {
    constexpr int count = 200;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("rurtool_generate_bench_" + std::string(size));
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        rurtool::TextOutput out;
        rurtool::TextOutput err;
        const double start = process_cpu_ms();
        const int status =
            rurtool::run({"generate", "--size", size, "--grade", "easy", "--count",
                          std::to_string(count), "--seed", "1", "--out", folder.string()},
                         out, err);
        state.counters["cpu_ms_a_puzzle"] = (process_cpu_ms() - start) / count;
        if (status != 0) state.SkipWithError(err.text().c_str());
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK_CAPTURE(generate_sized, easy_8x8, 8, 8, rurtool::Grade::easy, 1001)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(generate_sized, easy_15x15, 15, 15, rurtool::Grade::easy, 1001)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(generate, easy_27x30, rurtool::Grade::easy, 101)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(generate, medium_27x30, rurtool::Grade::medium, 101)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(generate, hard_27x30, rurtool::Grade::hard, 21)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_CAPTURE(generate_sized, hard_15x15, 15, 15, rurtool::Grade::hard, 21)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(generate_command, written_15x15, "15x15")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(generate_command, written_27x30, "27x30")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
