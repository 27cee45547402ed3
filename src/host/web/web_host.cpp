#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "host/web/web_keys.h"
#include "platform/machine.h"

// The page's side (web/rupa.js sets these up on Module).
EM_JS(void, page_draw_rows, (const uint8_t* rgba, int first_row, int rows),
      { Module.rupaPage.drawRows(HEAPU8.subarray(rgba, rgba + rows * 640 * 4), first_row, rows); });
EM_JS(void, page_waiting, (int waiting), { Module.rupaPage.waiting(waiting); });
// Sleeps until timeout_ms pass (negative: for ever), or until a key comes when wake_on_key.
EM_ASYNC_JS(void, page_sleep, (int timeout_ms, int wake_on_key),
            { await Module.rupaPage.sleep(timeout_ms, wake_on_key); });
EM_JS(double, page_now_ms, (), { return performance.now(); });

namespace host {

WebHost::WebHost(const Fonts& fonts)
    : compositor_(fonts), rgba_(static_cast<std::size_t>(picture_width * picture_height * 4)) {}

void WebHost::show_changes() {
    platform::Machine& machine = platform::machine();
    const std::vector<PictureRect>& changed = compositor_.update(machine.text, machine.graphics);
    machine.text.clear_dirty();
    machine.graphics.clear_dirty();
    const Picture& picture = compositor_.picture();
    // Whole rows go to the canvas: a band of rows is one copy on the page's side.
    for (const PictureRect& rect : changed) {
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            const uint8_t* row = picture.row(y);
            uint8_t* out = rgba_.data() + static_cast<std::size_t>(y) * picture_width * 4;
            for (int x = rect.x; x < rect.x + rect.width; ++x) {
                const platform::Rgb rgb = picture_colour(row[x]);
                uint8_t* pixel = out + x * 4;
                pixel[0] = rgb.red;
                pixel[1] = rgb.green;
                pixel[2] = rgb.blue;
                pixel[3] = 0xFF;
            }
        }
        page_draw_rows(rgba_.data() + static_cast<std::size_t>(rect.y) * picture_width * 4, rect.y,
                       rect.height);
    }
}

const uint8_t* WebHost::scaled_picture(int width, int height) {
    width = std::clamp(width, 1, largest_scaled_size);
    height = std::clamp(height, 1, largest_scaled_size);
    const PictureLayout layout = fit_picture(width, height);
    scaled_.assign(static_cast<std::size_t>(width) * height,
                   picture_palette(ChannelOrder::rgba)[0]);
    if (layout.width > 0 && layout.height > 0) {
        scaler_.set_size(layout.width, layout.height);
        scaler_.render(compositor_.picture(), {0, 0, layout.width, layout.height},
                       scaled_.data() + static_cast<std::size_t>(layout.y) * width + layout.x,
                       width);
    }
    return reinterpret_cast<const uint8_t*>(scaled_.data());
}

bool WebHost::key_down(const char* code, const char* key, uint8_t modifiers) {
    const std::optional<platform::KeyEvent> event =
        translate_web_key(code != nullptr ? code : "", key != nullptr ? key : "", modifiers);
    if (!event) return false;
    pending_.push_back(*event);
    return true;
}

std::optional<platform::KeyEvent> WebHost::next_key(int timeout_ms) {
    show_changes();
    if (timeout_ms == 0 && platform::machine().clock.fixed()) timeout_ms = -1;
    if (pending_.empty()) {
        page_waiting(1);
        if (timeout_ms < 0) {
            while (pending_.empty()) page_sleep(-1, 1);
        } else {
            const double end = page_now_ms() + timeout_ms;
            for (double now = page_now_ms(); pending_.empty() && now < end; now = page_now_ms())
                page_sleep(static_cast<int>(end - now) + 1, 1);
        }
        page_waiting(0);
    }
    if (pending_.empty()) return std::nullopt;
    const platform::KeyEvent key = pending_.front();
    pending_.pop_front();
    return key;
}

void WebHost::show_and_wait(int milliseconds) {
    show_changes();
    const double end = page_now_ms() + std::max(milliseconds, 0);
    // Keys pressed meanwhile wait in pending_ for the next read.
    for (double now = page_now_ms(); now < end; now = page_now_ms())
        page_sleep(static_cast<int>(end - now) + 1, 0);
}

// The page learns of the end when the run returns; the last picture stays on the canvas.
void WebHost::program_ending(int /*status*/) {
    show_changes();
    pending_.clear();
}

}  // namespace host
