// The browser build's entry points, called by the page (web/rupa.js): web_run starts the
// program and returns its status when it ends (asynchronously: its waits yield to the
// browser); web_key hands it the page's keys, rupa_pointer its mouse and touch;
// web_picture_size and web_show_at size the picture to the canvas.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
#include "host/pointer_keys.h"
#include "host/program_runner.h"
#include "host/web/glyph_table_data.h"
#include "host/web/web_host.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "platform/time_of_day.h"

namespace {

constexpr const char* program_name = "RUPA.EXE";
constexpr int failure_status = 2;

const host::Fonts& fonts() {
    static const host::Fonts from_table(
        std::span<const uint8_t>(host::glyph_table_bytes, host::glyph_table_size));
    return from_table;
}

// The page's host while a run is under way; none between runs.
host::WebHost* running_host() {
    return dynamic_cast<host::WebHost*>(platform::host());
}

}  // namespace

extern "C" {

// arguments: the program's arguments separated by spaces, after the page's --lang and
// --assist. fixed_time: HH:MM:SS for a clock
// that stands still (tests), empty for the real clock. width, height: the canvas's size in
// device pixels, which the picture is drawn at.
EMSCRIPTEN_KEEPALIVE int web_run(const char* arguments, const char* fixed_time, int width,
                                 int height) {
    if (platform::host() != nullptr) return failure_status;  // a run is under way
    std::vector<std::string> argv{program_name};
    std::istringstream words(arguments != nullptr ? arguments : "");
    std::vector<std::string> given;
    for (std::string word; words >> word;) given.push_back(word);
    // The page's own choices (--lang, --assist) lead the words; the rest are the program's.
    const Settings settings = host::take_settings(given, "rupa");
    argv.insert(argv.end(), given.begin(), given.end());
    const int fixed_seconds =
        platform::parse_time_of_day(fixed_time != nullptr ? fixed_time : "").value_or(-1);
    // Emscripten starts with a umask of 0777, which would give new files no permissions at
    // all (a saved game the program could not read back): the usual one, as a shell sets it.
    umask(022);
    int status = failure_status;
    try {
        // On the heap: web_key reaches it while this run is suspended.
        auto web = std::make_unique<host::WebHost>(
            fonts(), std::clamp(width, 1, host::largest_scaled_size),
            std::clamp(height, 1, host::largest_scaled_size));
        platform::set_host(web.get());
        status = host::run_program(
            argv,
            [&] {
                if (fixed_seconds >= 0)
                    platform::machine().clock.set_fixed(
                        fixed_seconds / 3600, fixed_seconds / 60 % 60, fixed_seconds % 60);
            },
            settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rupa: %s\n", error.what());
    }
    platform::set_host(nullptr);
    return status;
}

EMSCRIPTEN_KEEPALIVE int web_key(const char* code, const char* key, int modifiers) {
    host::WebHost* running = running_host();
    if (running == nullptr) return 0;
    return running->key_down(code, key, static_cast<uint8_t>(modifiers)) ? 1 : 0;
}

// The picture's size in device pixels in an area of the page: the hosts' one rule
// (fit_picture), as width * 65536 + height.
EMSCRIPTEN_KEEPALIVE int web_picture_size(int area_width, int area_height) {
    const host::PictureLayout layout =
        host::fit_picture(std::clamp(area_width, 0, host::largest_scaled_size),
                          std::clamp(area_height, 0, host::largest_scaled_size));
    return layout.width * 65536 + layout.height;
}

// The canvas's new size in device pixels: the running program's picture is drawn at it from
// now on (the next run is given its size by web_run).
EMSCRIPTEN_KEEPALIVE void web_show_at(int width, int height) {
    if (host::WebHost* running = running_host()) running->show_at(width, height);
}

// kind: 0 press, 1 move, 2 release, 3 wheel. x, y: picture pixels (640 x 400; outside is off
// the picture). button: 0 left, 1 middle, 2 right; for a wheel +1 towards the next page (ROLL
// UP), -1 towards the previous one. The page wakes the program afterwards, as after web_key.
EMSCRIPTEN_KEEPALIVE void rupa_pointer(int kind, int x, int y, int button) {
    host::WebHost* running = running_host();
    if (running == nullptr || kind < 0 || kind > 3) return;
    host::PointerEvent event;
    event.kind = static_cast<host::PointerKind>(kind);
    event.x = x;
    event.y = y;
    if (event.kind == host::PointerKind::wheel) {
        event.wheel = button > 0 ? 1 : button < 0 ? -1 : 0;
    } else {
        if (button < 0 || button > 2) return;
        event.button = static_cast<host::PointerButton>(button);
    }
    running->pointer(event);
}

}  // extern "C"
