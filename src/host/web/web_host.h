// The browser front-end: the PC-98 picture drawn into the page's canvas, the page's keys as
// PC-98 key presses, and the program's waits as yields to the browser (Asyncify), so that the
// page never blocks and, idle, sleeps until the next key or the clock's next second.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
#include "host/pointer_keys.h"
#include "platform/host_interface.h"

namespace host {

class WebHost final : public platform::Host {
  public:
    // width x height: the canvas's size in device pixels, as show_at takes it.
    WebHost(const Fonts& fonts, int width, int height);

    // Draws what changed, then waits for a key at most timeout_ms (negative: as long as it
    // takes). With a fixed clock nothing changes by itself, so a wait of 0 lasts until a key.
    std::optional<platform::KeyEvent> next_key(int timeout_ms) override;
    // Shows what changed and lets the time pass; keys pressed meanwhile are kept.
    void show_and_wait(int milliseconds) override;
    void program_ending(int status) override;

    // A key from the page; false when the game does not use it (the browser keeps it).
    bool key_down(const char* code, const char* key, uint8_t modifiers);
    // A pointer event from the page, in picture pixels; it becomes keys when its turn comes.
    void pointer(const PointerEvent& event) { pending_.push(event); }

    // Composes what changed and draws those rows into the canvas.
    void show_changes();

    // The canvas's size in device pixels (clamped to 1..largest_scaled_size): the picture is
    // scaled to it, and drawn again whole at once.
    void show_at(int width, int height);

  private:
    // Scales the picture's rect and hands the canvas the band of whole rows it touches.
    void draw(const PictureRect& rect);
    // Tells the page which screen is up and where the board's cursor is (for its board view),
    // and draws at the canvas size the page asks for then.
    void tell_view();

    Compositor compositor_;
    PendingInput pending_;
    PictureScaler scaler_{ChannelOrder::rgba};
    std::vector<uint32_t> scaled_;    // the canvas, four bytes a pixel (R, G, B, A)
    bool shown_ = false;              // a frame has been drawn
    KeyRead read_ = KeyRead::polled;  // how the program reads its next key
};

}  // namespace host
