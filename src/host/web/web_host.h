// The browser front-end: the PC-98 picture drawn into the page's canvas, the page's keys as
// PC-98 key presses, and the program's waits as yields to the browser (Asyncify), so that the
// page never blocks and, idle, sleeps until the next key or the clock's next second.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
#include "platform/host_interface.h"

namespace host {

class WebHost final : public platform::Host {
  public:
    explicit WebHost(const Fonts& fonts);

    // Draws what changed, then waits for a key at most timeout_ms (negative: as long as it
    // takes). With a fixed clock nothing changes by itself, so a wait of 0 lasts until a key.
    std::optional<platform::KeyEvent> next_key(int timeout_ms) override;
    // Shows what changed and lets the time pass; keys pressed meanwhile are kept.
    void show_and_wait(int milliseconds) override;
    void program_ending(int status) override;

    // A key from the page; false when the game does not use it (the browser keeps it).
    bool key_down(const char* code, const char* key, uint8_t modifiers);

    // Composes what changed and draws those rows into the canvas.
    void show_changes();

    // The picture as it is now in width x height device pixels (each at least 1), placed by
    // fit_picture with black around it: four bytes a pixel (R, G, B, A), row by row, valid
    // until the next call.
    const uint8_t* scaled_picture(int width, int height);

  private:
    Compositor compositor_;
    std::vector<uint8_t> rgba_;  // the whole picture, four bytes a pixel
    std::deque<platform::KeyEvent> pending_;
    PictureScaler scaler_{ChannelOrder::rgba};
    std::vector<uint32_t> scaled_;
};

}  // namespace host
