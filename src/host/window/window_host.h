// The window front-end: the PC-98 picture in an SDL window, at the size the window has, and the
// window's key events as PC-98 key presses. F11 and Alt+Enter switch full screen on and off;
// they are the window's own keys and never reach the program.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
#include "host/pointer_keys.h"
#include "platform/host_interface.h"

namespace host {

// The scale on a screen whose size SDL cannot tell.
constexpr int default_window_scale = 2;
constexpr int largest_window_scale = 8;
// A window opened at a fraction of the picture's size opens at a whole number of tenths, so
// that both of its sides are whole pixels (64 x 40 a tenth).
constexpr int scale_steps = 10;
// The largest square window whose pixels a 32-bit size holds (see WindowHost::drawn()).
constexpr int largest_window_side = 23170;
// The smallest window: half the picture's size.
constexpr int smallest_window_width = picture_width / 2;
constexpr int smallest_window_height = picture_height / 2;

// RUPA_WINDOW_SCALE, 1..largest_window_scale; nothing when it is unset or empty. Throws
// std::runtime_error for any other value.
std::optional<int> window_scale_setting();

// A part of the screen, in SDL's screen coordinates.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenArea&) const = default;
};

// What a window manager adds around a window, which SDL cannot tell before the window is
// shown: room for a title bar above; frames on the other sides are thin or none.
struct Borders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool operator==(const Borders&) const = default;
};
constexpr Borders assumed_borders{40, 0, 0, 0};

struct ScaleChoice {
    int width = picture_width * default_window_scale;  // the window's size
    int height = picture_height * default_window_scale;
    int scale = default_window_scale;  // its whole scale; 0 at a fraction
    std::string note;  // why the scale asked for was brought down; empty when it was not
    bool operator==(const ScaleChoice&) const = default;
};

// The size the window opens at on a screen whose usable area (the screen without its panels)
// is known, its frame having those borders. Nothing asked: the largest whole scale whose
// picture and borders fit, or where none fits or the area holds the picture much larger than
// that (as fit_picture decides), the largest number of tenths that fits (not below half the
// picture's size). A whole scale asked: that one when it fits, else the largest whole scale
// that fits, 1 at least. On a screen of unknown size, the scale asked for or the default.
ScaleChoice opening_scale(std::optional<int> asked, std::optional<ScreenArea> usable,
                          const Borders& borders = assumed_borders);

// The window's own keys, which switch full screen on and off: F11, and Alt+Enter as emulators
// have it.
bool toggles_full_screen(SDL_Keycode key, uint16_t modifiers);

// Where a window of width x height goes (its own top left corner, inside the frame): the frame,
// of those borders, centred in the usable area; where the frame is larger, its top left corner
// and so the title bar on the area all the same.
SDL_Point opening_position(int width, int height, const ScreenArea& usable,
                           const Borders& borders = assumed_borders);

// Where the picture goes in a renderer's output of width x height whose textures are at most
// texture_width x texture_height: as fit_picture lays it out when that fits in a texture, else
// as large as a texture holds (by the same rule) and centred in the output.
PictureLayout drawn_layout(int width, int height, int texture_width, int texture_height);

// SDL's video running on a driver that shows windows, for as long as this lives. With no
// display (neither DISPLAY nor WAYLAND_DISPLAY set), or when SDL could find only a driver that
// shows nothing, it throws std::runtime_error "cannot open a window: no display" unless
// SDL_VIDEODRIVER names the driver to use.
class Video {
  public:
    Video();
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;
    // The usable area of the first display, where windows open; nothing when SDL cannot tell.
    std::optional<ScreenArea> usable_area() const;
};

class WindowHost final : public platform::Host {
  public:
    // Opens a resizable window of width x height pixels (no smaller than the smallest window),
    // placed by opening_position for the window manager's frame once it has framed the window
    // (for assumed_borders until then, or where SDL cannot tell). Throws std::runtime_error when
    // SDL cannot give a window (as Video does without a display).
    WindowHost(const Fonts& fonts, int width, int height);
    // At picture_width x picture_height times scale.
    WindowHost(const Fonts& fonts, int scale)
        : WindowHost(fonts, picture_width * scale, picture_height * scale) {}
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
    // Where the picture lies in the window, and its scale, for the current window size (in
    // the renderer's pixels, which on a high-density screen are more than the window's).
    PictureRect picture_area() const { return area_; }
    double scale() const { return static_cast<double>(area_.width) / picture_width; }
    bool full_screen() const;
    void set_full_screen(bool on);
    const Compositor& compositor() const { return compositor_; }
    // The borders of the window manager's frame, as SDL learnt them when the window opened;
    // nothing where there is no frame or SDL cannot tell.
    std::optional<Borders> frame() const { return frame_; }
    // Sizes the window again by opening_scale for the frame it has, where that frame is known
    // and the screen's usable area too, and places it; returns the choice made, or nothing.
    std::optional<ScaleChoice> fit_frame(std::optional<int> asked);
    // The largest texture side the renderer takes, made no larger than side: tests stand in a
    // renderer of small textures with it. The window is laid out again.
    void limit_texture_side(int side);
    // False while the window is too large to draw at all (its pixels would take more than
    // 2 GB): it shows nothing and takes no clicks until it is made smaller; keys still work.
    bool drawn() const { return drawn_; }
    // How many times the window has been drawn.
    int frames_shown() const { return frames_shown_; }
    SDL_Window* sdl_window() const { return window_; }

  private:
    void close();
    // Places the picture for the renderer's size; a new size makes a new texture, filled, and
    // lets the old one go first.
    void lay_out();
    // The frame's borders, waiting a moment for the window manager to tell them.
    std::optional<Borders> measure_frame();
    void place(const ScreenArea& usable, const Borders& borders);
    void draw_frame();
    void present();
    // Scales the picture's changed rectangle into the texture.
    void upload(const PictureRect& rect);
    // Window events and closing are dealt with here; keys and the mouse go to pending_.
    void handle(const SDL_Event& event);
    // A point of the window (SDL's window coordinates) in picture pixels.
    SDL_Point picture_point(int x, int y) const;
    void pointer(PointerKind kind, int x, int y, uint8_t sdl_button, int wheel = 0);

    Compositor compositor_;
    bool video_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    PictureRect area_{};  // the texture's place in the window; the texture is its size
    PictureScaler scaler_;
    std::vector<uint32_t> staging_;  // one band of upload() at a time
    int texture_side_cap_ = largest_scaled_size;
    std::optional<Borders> frame_;
    bool drawn_ = true;
    PendingInput pending_;
    int windowed_width_ = 0, windowed_height_ = 0;  // the window's size before full screen
    int frames_shown_ = 0;
    bool titled_solved_ = false;
};

}  // namespace host
