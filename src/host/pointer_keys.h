// A pointer (mouse, touch) as the keys a player would press: every host turns its pointer into
// picture pixels and hands the events here; the program only ever sees the keys.
//
// The keys are made from what the screen shows when the event's turn comes, so a host must ask
// for them only once every key given before has been read (PendingInput does that).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

#include "platform/keyboard.h"

namespace host {

enum class PointerKind : uint8_t { press, move, release, wheel };
enum class PointerButton : uint8_t { left, middle, right };

struct PointerEvent {
    PointerKind kind = PointerKind::press;
    int x = 0;  // picture pixels: 0..639 across, 0..399 down; outside is off the picture
    int y = 0;
    PointerButton button = PointerButton::left;  // press, and a move with a button held
    int wheel = 0;  // wheel: +1 towards the next page (ROLL UP), -1 towards the previous one
    // A second place down, where the host knows the point only to a cell that shows two board
    // rows (a terminal's character): a press off the board at y takes the board row here.
    int other_y = -1;
    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

// What the program reads its key with: the blocking any-key wait (a message) or its own
// polling read (the board, the file list, the help screen).
enum class KeyRead : uint8_t { polled, any_key };

// The key read a host is asked for: Host::next_key's timeout is negative only in the any-key
// wait.
constexpr KeyRead key_read_of_timeout(int timeout_ms) {
    return timeout_ms < 0 ? KeyRead::any_key : KeyRead::polled;
}

// The screen the program shows, as the pointer's rules see it.
// Numbered as the page reads them; none: before the program shows its first screen.
enum class Screen : uint8_t { board, file_list, help, any_key, none };

// What a host needs to show the board apart from the picture (a board view for a small
// screen): the screen, the board's size in cells and the cursor's cell (from 1).
struct ShownBoard {
    Screen screen = Screen::file_list;
    int16_t width = 0;
    int16_t height = 0;
    int16_t cursor_column = 0;
    int16_t cursor_row = 0;
    friend bool operator==(const ShownBoard&, const ShownBoard&) = default;
};
// From the machine's and the system's state now; read: how the program reads its next key.
Screen screen_shown(KeyRead read);
ShownBoard shown_board(KeyRead read);

class PointerKeys {
  public:
    // The keys for one event, from the machine's and the system's state now.
    std::vector<platform::KeyEvent> keys_for(const PointerEvent& event, KeyRead read);

  private:
    // A button held down on the board: what it does to each cell it passes, and along which
    // line once the pointer has left the first cell.
    enum class Axis : uint8_t { none, row, column };
    struct Drag {
        platform::KeyEvent mark{};
        int16_t first_column = 0, first_row = 0;  // board cells, from 1
        int16_t last_column = 0, last_row = 0;
        Axis axis = Axis::none;
    };
    std::optional<Drag> drag_;
};

// A host's input in the order it came: keys, and pointer events that become keys when their
// turn comes.
class PendingInput {
  public:
    void push(const platform::KeyEvent& key) { queue_.emplace_back(key); }
    void push(const PointerEvent& event) { queue_.emplace_back(event); }
    bool empty() const { return queue_.empty(); }
    void clear() { queue_.clear(); }
    // The next key; pointer events ahead of it are made into keys now. Nothing when the
    // queue holds no key and no pointer event that makes one.
    std::optional<platform::KeyEvent> take(KeyRead read);

  private:
    std::deque<std::variant<platform::KeyEvent, PointerEvent>> queue_;
    PointerKeys pointer_;
};

}  // namespace host
