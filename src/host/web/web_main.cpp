// The browser build's entry points, called by the page (web/rupa.js): web_run starts the
// program and returns its status when it ends (asynchronously: its waits yield to the
// browser); web_key hands it the page's keys, rupa_pointer its mouse and touch.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/picture/fonts.h"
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

// arguments: the program's arguments separated by spaces. fixed_time: HH:MM:SS for a clock
// that stands still (tests), empty for the real clock.
EMSCRIPTEN_KEEPALIVE int web_run(const char* arguments, const char* fixed_time) {
    if (platform::host() != nullptr) return failure_status;  // a run is under way
    std::vector<std::string> argv{program_name};
    std::istringstream words(arguments != nullptr ? arguments : "");
    for (std::string word; words >> word;) argv.push_back(word);
    const int fixed_seconds =
        platform::parse_time_of_day(fixed_time != nullptr ? fixed_time : "").value_or(-1);
    // Emscripten starts with a umask of 0777, which would give new files no permissions at
    // all (a saved game the program could not read back): the usual one, as a shell sets it.
    umask(022);
    int status = failure_status;
    try {
        // On the heap: web_key reaches it while this run is suspended.
        auto web = std::make_unique<host::WebHost>(fonts());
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
    return status;
}

EMSCRIPTEN_KEEPALIVE int web_key(const char* code, const char* key, int modifiers) {
    host::WebHost* running = running_host();
    if (running == nullptr) return 0;
    return running->key_down(code, key, static_cast<uint8_t>(modifiers)) ? 1 : 0;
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

// The picture now at width x height device pixels, through the hosts' scaler: a pointer to
// width * height * 4 bytes of RGBA (black around the picture), valid until the next call;
// null when the program is not running.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_scaled_picture(int width, int height) {
    host::WebHost* running = running_host();
    if (running == nullptr) return nullptr;
    return running->scaled_picture(width, height);
}

}  // extern "C"
