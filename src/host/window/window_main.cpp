// rupa-window: the program in a desktop window with the PC-98's own picture, text over
// graphics, opened as large as the screen holds (RUPA_WINDOW_SCALE asks for a whole scale) and
// scaled to whatever size the window is given.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/picture/fonts.h"
#include "host/program_runner.h"
#include "host/window/window_host.h"
#include "platform/host_interface.h"

namespace {
constexpr int failure_status = 2;
constexpr const char* program_name = "RUPA.EXE";
}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    std::vector<std::string> arguments{program_name};
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    int status = failure_status;
    try {
        const std::optional<int> asked = host::window_scale_setting();
        const host::Fonts fonts;
        const host::Video video;
        const host::ScaleChoice choice = host::opening_scale(asked, video.usable_area());
        if (!choice.note.empty()) std::fprintf(stderr, "rupa-window: %s\n", choice.note.c_str());
        host::WindowHost window(fonts, choice.width, choice.height);
        platform::set_host(&window);
        status = host::run_program(arguments);
        platform::set_host(nullptr);
    } catch (const std::runtime_error& error) {
        platform::set_host(nullptr);
        std::fprintf(stderr, "rupa-window: %s\n", error.what());
    }
    SDL_Quit();
    return status;
}
