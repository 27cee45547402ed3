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

#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
#include "host/pointer_keys.h"
#include "host/program_runner.h"
#include "host/web/glyph_table_data.h"
#include "host/web/web_host.h"
#include "platform/host_interface.h"
#include "platform/machine.h"

namespace {

constexpr const char* program_name = "RUPA.EXE";
constexpr int failure_status = 2;

host::WebHost* running = nullptr;
int shown_width = host::picture_width, shown_height = host::picture_height;

const host::Fonts& fonts() {
    static const host::Fonts from_table(
        std::span<const uint8_t>(host::glyph_table_bytes, host::glyph_table_size));
    return from_table;
}

// HH:MM:SS as seconds since midnight; -1 when it is not a time of day.
int parse_time(const char* text) {
    int h = 0, m = 0, s = 0;
    char tail = 0;
    if (text == nullptr || std::sscanf(text, "%d:%d:%d%c", &h, &m, &s, &tail) != 3) return -1;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
    return h * 3600 + m * 60 + s;
}

}  // namespace

extern "C" {

// arguments: the program's arguments separated by spaces. fixed_time: HH:MM:SS for a clock
// that stands still (tests), empty for the real clock.
EMSCRIPTEN_KEEPALIVE int web_run(const char* arguments, const char* fixed_time) {
    if (running != nullptr) return failure_status;
    std::vector<std::string> argv{program_name};
    std::istringstream words(arguments != nullptr ? arguments : "");
    for (std::string word; words >> word;) argv.push_back(word);
    const int fixed_seconds = parse_time(fixed_time);
    // Emscripten starts with a umask of 0777, which would give new files no permissions at
    // all (a saved game the program could not read back): the usual one, as a shell sets it.
    umask(022);
    int status = failure_status;
    try {
        // On the heap: web_key reaches it while this run is suspended.
        auto web = std::make_unique<host::WebHost>(fonts(), shown_width, shown_height);
        running = web.get();
        platform::set_host(web.get());
        status = host::run_program(argv, [&] {
            if (fixed_seconds >= 0)
                platform::machine().clock.set_fixed(fixed_seconds / 3600, fixed_seconds / 60 % 60,
                                                    fixed_seconds % 60);
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rupa: %s\n", error.what());
    }
    platform::set_host(nullptr);
    running = nullptr;
    return status;
}

EMSCRIPTEN_KEEPALIVE int web_key(const char* code, const char* key, int modifiers) {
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

// The canvas's size in device pixels: the picture is drawn at it from now on, in this run and
// the next.
EMSCRIPTEN_KEEPALIVE void web_show_at(int width, int height) {
    shown_width = width;
    shown_height = height;
    if (running != nullptr) running->show_at(width, height);
}

// kind: 0 press, 1 move, 2 release, 3 wheel. x, y: picture pixels (640 x 400; outside is off
// the picture). button: 0 left, 1 middle, 2 right; for a wheel +1 towards the next page (ROLL
// UP), -1 towards the previous one. The page wakes the program afterwards, as after web_key.
EMSCRIPTEN_KEEPALIVE void rupa_pointer(int kind, int x, int y, int button) {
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
