#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "host/web/web_keys.h"
#include "platform/machine.h"
#include "state/system.h"

// The page's side (web/rupa-page.js sets these up on Module).
EM_JS(void, page_draw_rows, (const uint32_t* rgba, int width, int first_row, int rows), {
    Module.rupaPage.drawRows(HEAPU8.subarray(rgba, rgba + rows * width * 4), width, first_row,
                             rows);
});
EM_JS(void, page_waiting, (int waiting), { Module.rupaPage.waiting(waiting); });
// Sleeps until timeout_ms pass (negative: for ever), or until a key comes when wake_on_key.
EM_ASYNC_JS(void, page_sleep, (int timeout_ms, int wake_on_key),
            { await Module.rupaPage.sleep(timeout_ms, wake_on_key); });
EM_JS(double, page_now_ms, (), { return performance.now(); });
// The screen and the board as they are now (after what changed was drawn), and whether the
// board is solved (with the comforts asked for). The page answers the canvas's new size
// (width * 65536 + height) when its view needs another, else 0.
EM_JS(int, page_view,
      (int screen, int width, int height, int cursor_column, int cursor_row, int solved),
      { return Module.rupaPage.view(screen, width, height, cursor_column, cursor_row, solved); });

namespace host {

WebHost::WebHost(const Fonts& fonts, int width, int height) : compositor_(fonts) {
    show_at(width, height);
}

void WebHost::draw(const PictureRect& rect) {
    const PictureRect scaled = scaler_.scaled_rect(rect);
    if (scaled.width <= 0 || scaled.height <= 0) return;
    const int width = scaler_.width();
    uint32_t* band = scaled_.data() + static_cast<std::size_t>(scaled.y) * width;
    scaler_.render(compositor_.picture(), scaled, band + scaled.x, width);
    page_draw_rows(band, width, scaled.y, scaled.height);
}

void WebHost::show_changes() {
    platform::Machine& machine = platform::machine();
    const std::vector<PictureRect>& changed = compositor_.update(machine.text, machine.graphics);
    machine.text.clear_dirty();
    machine.graphics.clear_dirty();
    for (const PictureRect& rect : changed) draw(rect);
    shown_ = true;
    tell_view();
}

void WebHost::tell_view() {
    const ShownBoard shown = shown_board(read_);
    // A new size is drawn whole, then told again (the second answer is 0: the size is right).
    for (int asked = 0; asked < 2; ++asked) {
        const int size =
            page_view(static_cast<int>(shown.screen), shown.width, shown.height,
                      shown.cursor_column, shown.cursor_row, sys().assist.solved_shown ? 1 : 0);
        if (size <= 0) break;
        show_at(size / 65536, size % 65536);
    }
}

void WebHost::show_at(int width, int height) {
    width = std::clamp(width, 1, largest_scaled_size);
    height = std::clamp(height, 1, largest_scaled_size);
    scaler_.set_size(width, height);
    scaled_.assign(static_cast<std::size_t>(width) * height, 0);
    // Before the first frame there is nothing to show yet.
    if (shown_) draw({0, 0, picture_width, picture_height});
}

bool WebHost::key_down(const char* code, const char* key, uint8_t modifiers) {
    const std::optional<platform::KeyEvent> event =
        translate_web_key(code != nullptr ? code : "", key != nullptr ? key : "", modifiers);
    if (!event) return false;
    pending_.push(*event);
    return true;
}

std::optional<platform::KeyEvent> WebHost::next_key(int timeout_ms) {
    const KeyRead read = key_read_of_timeout(timeout_ms);
    read_ = read;
    show_changes();
    if (timeout_ms == 0 && platform::machine().clock.fixed()) timeout_ms = -1;
    std::optional<platform::KeyEvent> key = pending_.take(read);
    if (!key) {
        page_waiting(1);
        if (timeout_ms < 0) {
            while (!key) {
                page_sleep(-1, 1);
                key = pending_.take(read);
            }
        } else {
            const double end = page_now_ms() + timeout_ms;
            for (double now = page_now_ms(); !key && now < end; now = page_now_ms()) {
                page_sleep(static_cast<int>(end - now) + 1, 1);
                key = pending_.take(read);
            }
        }
        page_waiting(0);
    }
    return key;
}

void WebHost::show_and_wait(int milliseconds) {
    read_ = KeyRead::polled;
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
