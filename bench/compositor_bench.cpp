// What the PC-98 picture costs to bring up to date: a whole frame, a cursor move and one clock
// second on the play screen of the first bundled puzzle, and an update that finds nothing changed.
// The program runs in this process; each measurement times only the compositor's update, and
// in the scaled ones also the scaler's drawing of what changed at a host's size (3/4, 1.8 on
// a 1366 x 768 laptop, full HD, in the ARGB a window uploads).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/key_names.h"
#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
#include "host/scripted_host.h"
#include "platform/machine.h"

namespace {

constexpr const char* colours = "75640006304";

enum class Change { whole_frame, cursor_move, clock_second, nothing };

struct Finished {};

// Plays the program to its play screen, then per iteration makes one change and times the
// compositor's update of it.
class Measurement {
  public:
    // scaled_width: 0 for the picture alone, else the scaled picture's width.
    Measurement(benchmark::State& state, Change change, int scaled_width)
        : state_(state), change_(change), compositor_(fonts_) {
        if (scaled_width > 0) {
            const int height = scaled_width * host::picture_height / host::picture_width;
            scaler_.set_size(scaled_width, height);
            scaled_.assign(static_cast<std::size_t>(scaled_width) * height, 0);
        }
    }

    // The scripted host's next item: each key wait measures the update, then makes the change.
    host::ScriptItem next() {
        platform::Machine& machine = platform::machine();
        if (!started_) {
            started_ = true;
            return *host::parse_key_name("RETURN");  // the first file
        }
        if (!measuring_) {
            compositor_.update(machine.text, machine.graphics);  // the play screen, once
            measuring_ = true;
        } else {
            if (change_ == Change::whole_frame) compositor_.invalidate();
            const auto start = std::chrono::steady_clock::now();
            const auto& changed = compositor_.update(machine.text, machine.graphics);
            if (!scaled_.empty())
                for (const host::PictureRect& rect : changed) {
                    const host::PictureRect to = scaler_.scaled_rect(rect);
                    scaler_.render(
                        compositor_.picture(), to,
                        scaled_.data() + static_cast<std::ptrdiff_t>(to.y) * scaler_.width() + to.x,
                        scaler_.width());
                }
            const auto took = std::chrono::steady_clock::now() - start;
            for (const host::PictureRect& rect : changed)
                changed_pixels_ += rect.width * rect.height;
            state_.SetIterationTime(std::chrono::duration<double>(took).count());
        }
        if (!state_.KeepRunning()) {
            state_.counters["changed_pixels"] = benchmark::Counter(
                static_cast<double>(changed_pixels_), benchmark::Counter::kAvgIterations);
            throw Finished{};
        }
        switch (change_) {
            case Change::cursor_move:
                return *host::parse_key_name("RIGHT");
            case Change::clock_second:
                return *host::parse_key_name("TICK");
            case Change::whole_frame:
            case Change::nothing:
                break;
        }
        return *host::parse_key_name("SNAP:none");  // no key: the program idles once
    }

  private:
    benchmark::State& state_;
    Change change_;
    host::Fonts fonts_;
    host::Compositor compositor_;
    host::PictureScaler scaler_;
    std::vector<uint32_t> scaled_;
    bool started_ = false;
    bool measuring_ = false;
    int64_t changed_pixels_ = 0;
};

void run(benchmark::State& state, Change change, int scaled_width = 0) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(RUPA_SOURCE_DIR) / "puzzles");
    Measurement measurement(state, change, scaled_width);
    host::ScriptedHost::Hooks hooks;
    hooks.more = [&measurement](const host::KeyWait&) { return measurement.next(); };
    host::ScriptedHost bench(std::vector<host::ScriptItem>{}, std::move(hooks));
    try {
        host::run_scripted(bench, {"RUPA.EXE", colours}, 10 * 3600 + 10 * 60 + 40);
    } catch (const Finished&) {
    }
    std::filesystem::current_path(previous);
}

void whole_frame(benchmark::State& state) {
    run(state, Change::whole_frame);
}
void cursor_move(benchmark::State& state) {
    run(state, Change::cursor_move);
}
void clock_second(benchmark::State& state) {
    run(state, Change::clock_second);
}
void nothing_changed(benchmark::State& state) {
    run(state, Change::nothing);
}

// At a scaled width: 480 (3/4), 1152 (1.8), 1728 (full HD's height).
void scaled_whole_frame(benchmark::State& state) {
    run(state, Change::whole_frame, static_cast<int>(state.range(0)));
}
void scaled_cursor_move(benchmark::State& state) {
    run(state, Change::cursor_move, static_cast<int>(state.range(0)));
}
void scaled_clock_second(benchmark::State& state) {
    run(state, Change::clock_second, static_cast<int>(state.range(0)));
}

}  // namespace

BENCHMARK(scaled_whole_frame)
    ->Arg(480)
    ->Arg(1152)
    ->Arg(1728)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(scaled_cursor_move)
    ->Arg(480)
    ->Arg(1152)
    ->Arg(1728)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(scaled_clock_second)
    ->Arg(480)
    ->Arg(1152)
    ->Arg(1728)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(whole_frame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(cursor_move)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(clock_second)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(nothing_changed)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
