// What the first picture on a terminal costs besides waiting for the terminal: the glyphs
// (read from the font files, or from the cache of them) and one whole frame of the start
// screen (the file list of the bundled puzzles) composed and encoded as kitty or sixel, at the
// native 8 x 16 cells and at xterm's VT340 6 x 13 (the picture scaled to 3/4), and again on a
// screen that has composed it (the encoding alone); and at 6 x 13
// what a cursor move on the play screen costs to send.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/picture/fonts.h"
#include "host/picture/glyph_cache.h"
#include "host/scripted_host.h"
#include "host/terminal/terminal_frame.h"
#include "host/terminal/terminal_graphics.h"
#include "platform/machine.h"

namespace {

constexpr const char* colours = "75640006304";

struct Finished {};

// Runs the program to its first key wait (the file list), where `measure` runs.
template <typename Measure>
void at_the_file_list(Measure measure) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(RUPA_SOURCE_DIR) / "puzzles");
    host::ScriptedHost::Hooks hooks;
    hooks.more = [&measure](const host::KeyWait&) -> host::ScriptItem {
        measure();
        throw Finished{};
    };
    host::ScriptedHost bench(std::vector<host::ScriptItem>{}, std::move(hooks));
    try {
        host::run_scripted(bench, {"RUPA.EXE", colours}, 10 * 3600 + 10 * 60 + 40);
    } catch (const Finished&) {
    }
    std::filesystem::current_path(previous);
}

void fonts_from_files(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(host::Fonts());
}

void fonts_from_cache(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "rupa-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string cache = folder + "/glyphs";
    (void)host::cached_fonts(host::font_directory(), cache);  // writes it
    for (auto _ : state)
        benchmark::DoNotOptimize(host::cached_fonts(host::font_directory(), cache));
    std::filesystem::remove_all(folder);
}

constexpr host::terminal::CellSize vt340_cell{6, 13};

void whole_frame(benchmark::State& state, host::terminal::GraphicsMode mode,
                 host::terminal::CellSize cell = host::terminal::native_cell_size) {
    const host::Fonts fonts;
    std::size_t bytes = 0;
    at_the_file_list([&] {
        for (auto _ : state) {
            // A new screen each time: its first frame composes everything too.
            host::terminal::PixelScreen screen(mode, cell, fonts);
            bytes = screen.update(platform::machine(), true).size();
        }
    });
    state.counters["bytes"] = static_cast<double>(bytes);
}

// A whole frame again on a screen that has composed it: the encoding alone.
void whole_frame_again(benchmark::State& state, host::terminal::GraphicsMode mode) {
    const host::Fonts fonts;
    std::size_t bytes = 0;
    at_the_file_list([&] {
        host::terminal::PixelScreen screen(mode, host::terminal::native_cell_size, fonts);
        screen.update(platform::machine(), true);
        for (auto _ : state) bytes = screen.update(platform::machine(), true).size();
    });
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The character frame the terminal shows first, from the text and the graphics planes.
void character_frame(benchmark::State& state) {
    std::size_t bytes = 0;
    at_the_file_list([&] {
        for (auto _ : state) {
            host::terminal::Frame frame(host::terminal::ColourMode::direct);
            bytes = frame.update(platform::machine(), true).size();
        }
    });
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The character frame at a terminal size (columns, rows): the file list drawn whole.
void character_frame_at(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    std::size_t bytes = 0;
    at_the_file_list([&] {
        for (auto _ : state) {
            host::terminal::Frame frame(host::terminal::ColourMode::indexed_256);
            bytes = frame.update(platform::machine(), true, rows, columns).size();
        }
    });
    state.counters["bytes"] = static_cast<double>(bytes);
}

// On the play screen in characters at a terminal size, the cursor moved right and back.
void character_move_at(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(RUPA_SOURCE_DIR) / "puzzles");
    host::terminal::Frame frame(host::terminal::ColourMode::indexed_256);
    std::size_t bytes = 0, moves = 0;
    bool started = false, measuring = false, right = true;
    host::ScriptedHost::Hooks hooks;
    hooks.more = [&](const host::KeyWait&) -> host::ScriptItem {
        platform::Machine& machine = platform::machine();
        if (!started) {
            started = true;
            return *host::parse_key_name("RETURN");
        }
        if (!measuring) {
            frame.update(machine, true, rows, columns);
            measuring = true;
        } else {
            const auto start = std::chrono::steady_clock::now();
            bytes += frame.update(machine, false, rows, columns).size();
            ++moves;
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        machine.text.clear_dirty();
        machine.graphics.clear_dirty();
        if (!state.KeepRunning()) throw Finished{};
        right = !right;
        return *host::parse_key_name(right ? "RIGHT" : "LEFT");
    };
    host::ScriptedHost bench(std::vector<host::ScriptItem>{}, std::move(hooks));
    try {
        host::run_scripted(bench, {"RUPA.EXE", colours}, 10 * 3600 + 10 * 60 + 40);
    } catch (const Finished&) {
    }
    std::filesystem::current_path(previous);
    state.counters["bytes"] =
        moves > 0 ? static_cast<double>(bytes) / static_cast<double>(moves) : 0;
}

void kitty_frame(benchmark::State& state) {
    whole_frame(state, host::terminal::GraphicsMode::kitty);
}
void kitty_frame_again(benchmark::State& state) {
    whole_frame_again(state, host::terminal::GraphicsMode::kitty);
}
void sixel_frame_again(benchmark::State& state) {
    whole_frame_again(state, host::terminal::GraphicsMode::sixel);
}
void sixel_frame(benchmark::State& state) {
    whole_frame(state, host::terminal::GraphicsMode::sixel);
}
void kitty_frame_at_3_4(benchmark::State& state) {
    whole_frame(state, host::terminal::GraphicsMode::kitty, vt340_cell);
}
void sixel_frame_at_3_4(benchmark::State& state) {
    whole_frame(state, host::terminal::GraphicsMode::sixel, vt340_cell);
}

// On the play screen, the cursor moved right and back, each move's frame timed and counted.
void cursor_move(benchmark::State& state, host::terminal::GraphicsMode mode) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(RUPA_SOURCE_DIR) / "puzzles");
    const host::Fonts fonts;
    host::terminal::PixelScreen screen(mode, vt340_cell, fonts);
    std::size_t bytes = 0, moves = 0;
    bool started = false, measuring = false, right = true;
    host::ScriptedHost::Hooks hooks;
    hooks.more = [&](const host::KeyWait&) -> host::ScriptItem {
        if (!started) {
            started = true;
            return *host::parse_key_name("RETURN");
        }
        if (!measuring) {
            screen.update(platform::machine(), true);
            measuring = true;
        } else {
            const auto start = std::chrono::steady_clock::now();
            bytes += screen.update(platform::machine(), false).size();
            ++moves;
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (!state.KeepRunning()) throw Finished{};
        right = !right;
        return *host::parse_key_name(right ? "RIGHT" : "LEFT");
    };
    host::ScriptedHost bench(std::vector<host::ScriptItem>{}, std::move(hooks));
    try {
        host::run_scripted(bench, {"RUPA.EXE", colours}, 10 * 3600 + 10 * 60 + 40);
    } catch (const Finished&) {
    }
    std::filesystem::current_path(previous);
    state.counters["bytes"] =
        moves > 0 ? static_cast<double>(bytes) / static_cast<double>(moves) : 0;
}
void kitty_move_at_3_4(benchmark::State& state) {
    cursor_move(state, host::terminal::GraphicsMode::kitty);
}
void sixel_move_at_3_4(benchmark::State& state) {
    cursor_move(state, host::terminal::GraphicsMode::sixel);
}

}  // namespace

BENCHMARK(fonts_from_files)->Unit(benchmark::kMillisecond);
BENCHMARK(fonts_from_cache)->Unit(benchmark::kMillisecond);
BENCHMARK(character_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(character_frame_at)
    ->Args({80, 25})
    ->Args({80, 23})
    ->Args({120, 40})
    ->Args({160, 50})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(character_move_at)
    ->Args({80, 25})
    ->Args({80, 23})
    ->Args({160, 50})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(kitty_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(sixel_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(kitty_frame_again)->Unit(benchmark::kMillisecond);
BENCHMARK(sixel_frame_again)->Unit(benchmark::kMillisecond);
BENCHMARK(kitty_frame_at_3_4)->Unit(benchmark::kMillisecond);
BENCHMARK(sixel_frame_at_3_4)->Unit(benchmark::kMillisecond);
BENCHMARK(kitty_move_at_3_4)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(sixel_move_at_3_4)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
