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

#include "host/command_line.h"
#include "host/picture/fonts.h"
#include "host/program_runner.h"
#include "host/window/window_host.h"
#include "platform/host_interface.h"

namespace {
constexpr int failure_status = 2;
constexpr const char* program_name = "RUPA.EXE";
constexpr const char* usage =
    "usage: rupa-window [--lang ja|en] [--assist] [n] [/N] [COLOURS]\n"
    "       rupa-window --help | --version\n"
    "Plays the paint-by-numbers puzzles (*.RUR) of the current folder in a window, with the\n"
    "PC-98's own picture. COLOURS is the program's colour string, as in rupa-window\n"
    "75640006304; with none every colour is black. rupa-play --window plays in your own\n"
    "folder of puzzles. Closing the window quits at once, nothing saved.\n"
    "Keys: arrows move, Space or z fill, x cross, c clear, w save, f the file list,\n"
    "q or Esc quit; the help screen's INS is Insert, DEL Delete, ROLL UP Page Down,\n"
    "ROLL DOWN Page Up, HELP End or F1.\n"
    "--lang en (or RUPA_LANG=en) shows the screen in English; --assist (RUPA_ASSIST=1)\n"
    "adds undo (u, Ctrl+Z), redo (r, Ctrl+Y), the solved and saved notes, a hint that says\n"
    "why (h) and the wrong marks shown (e).\n"
    "Settings: RUPA_WINDOW_SCALE=1..8, RUPA_FONT_DIR=DIR (man rupa-window).\n";
}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = host::answer_host_word(argc, argv, "rupa-window", usage))
        return *status;
    SDL_SetMainReady();
    std::vector<std::string> arguments{program_name};
    std::vector<std::string> given(argv + 1, argv + argc);
    const Settings settings = host::take_settings(given, "rupa-window");
    arguments.insert(arguments.end(), given.begin(), given.end());
    int status = failure_status;
    try {
        const std::optional<int> asked = host::window_scale_setting();
        const host::Fonts fonts;
        const host::Video video;
        host::ScaleChoice choice = host::opening_scale(asked, video.usable_area());
        host::WindowHost window(fonts, choice.width, choice.height);
        // Sized for a guess at the window manager's frame until it has framed the window.
        if (std::optional<host::ScaleChoice> fitted = window.fit_frame(asked)) choice = *fitted;
        if (!choice.note.empty()) std::fprintf(stderr, "rupa-window: %s\n", choice.note.c_str());
        platform::set_host(&window);
        status = host::run_program(arguments, {}, settings);
        platform::set_host(nullptr);
        if (given.empty()) std::fprintf(stderr, "rupa-window: %s\n", host::no_colours_note);
    } catch (const std::runtime_error& error) {
        platform::set_host(nullptr);
        std::fprintf(stderr, "rupa-window: %s\n", error.what());
    }
    SDL_Quit();
    return status;
}
