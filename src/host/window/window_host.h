// The window front-end: the PC-98 picture in an SDL window at a whole-number scale, and the
// window's key events as PC-98 key presses.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "platform/host_interface.h"

namespace host {

constexpr int default_window_scale = 2;
constexpr int largest_window_scale = 8;

// RUPA_WINDOW_SCALE, 1..largest_window_scale; unset gives the default. Throws
// std::runtime_error for any other value.
int window_scale_setting();

class WindowHost final : public platform::Host {
  public:
    // Opens the window, picture_width x picture_height pixels times scale. Throws
    // std::runtime_error when SDL cannot give a window.
    WindowHost(const Fonts& fonts, int scale);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Draws what changed, then waits for a key at most timeout_ms (negative: as long as it
    // takes). Closing the window ends the program at once with status 1.
    std::optional<platform::KeyEvent> next_key(int timeout_ms) override;
    void program_ending(int status) override;
    // Shows what changed and keeps the window answering its events for the time.
    void show_and_wait(int milliseconds) override;

    // Composes what changed in the machine and shows it; shows nothing when nothing changed.
    void show_changes();

    // What the window shows now, as 0xRRGGBB a pixel, row by row.
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
    };
    Frame read_frame();
    // Where the picture lies in the window, and its scale, for the current window size.
    PictureRect picture_area() const { return area_; }
    int scale() const { return area_.width / picture_width; }
    const Compositor& compositor() const { return compositor_; }
    // How many times the window has been drawn.
    int frames_shown() const { return frames_shown_; }
    SDL_Window* sdl_window() const { return window_; }

  private:
    void close();
    void lay_out();
    void draw_frame();
    void present();
    void upload(const PictureRect& rect);
    // Window events and closing are dealt with here; keys go to pending_.
    void handle(const SDL_Event& event);

    Compositor compositor_;
    bool video_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    PictureRect area_{};
    std::vector<uint32_t> staging_;
    std::deque<platform::KeyEvent> pending_;
    int frames_shown_ = 0;
};

}  // namespace host
