/*
 * Turns pointer events into the key presses that would do the same thing by keyboard.
 * PendingInput::take works through a queue and hands a pointer event to PointerKeys::keys_for when
 * it reaches the front. That method picks its rules by the screen shown: one key on an any-key or
 * help screen, arrows and return on the file list, arrows and a mark on the board. Distances are
 * counted from the cursor or highlight in sys() at that moment, so keys given earlier must have
 * been read by the program first. Between events the one thing kept is the drag, which a press on
 * a board cell starts and later moves extend.
 */
#include "host/pointer_keys.h"

#include <algorithm>
#include <cstdlib>

#include "state/screen_layout.h"
#include "state/system.h"

namespace host {

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

constexpr int text_row_height = 16;
// The file list's names stand on the rows after list_row_offset; the three rows just above
// and below the list turn the page. A click counts across the highlight bar.
constexpr int list_first_column = list_bar_column;
constexpr int list_last_column = list_bar_column + list_bar_width - 1;
// Names are numbered from 1 on the page, so the row minus list_row_offset is a name's position.
constexpr int list_first_row = list_row_offset + 1;
constexpr int list_last_row = list_row_offset + names_per_page;
constexpr int page_back_rows = 3;
constexpr int page_on_rows = 3;

using platform::character_press;
using platform::key_press;

const KeyEvent fill_key = key_press(Pc98Key::space);
const KeyEvent cross_key = character_press('x');
const KeyEvent clear_key = character_press('c');
// Where the program waits for any key, a click is this one: no screen gives it a meaning.
const KeyEvent any_key_click = key_press(Pc98Key::return_key);

// Held to at least 1, so that the clamps below get a valid range even while the puzzle's width is
// still 0.
int16_t board_width() {
    return std::clamp<int16_t>(sys().puzzle.width, 1, max_board_width);
}
int16_t board_height() {
    return std::clamp<int16_t>(sys().puzzle.height, 1, max_board_height);
}

// The board cell under a picture pixel (from 1), or -1 off the board: cell x covers the pixels
// from its left grid line to the next.
int16_t board_column_at(int x) {
    // Tested before the division, which rounds towards zero and would put a pixel just left of the
    // picture in grid column 0.
    if (x < 0) return -1;
    const int column = x / cell_size - board_origin_column + 1;
    return column >= 1 && column <= board_width() ? static_cast<int16_t>(column) : int16_t{-1};
}
int16_t board_row_at(int y) {
    // Above the margin the difference is negative and would round to grid row 0, as with a
    // negative x.
    if (y < cell_top_margin) return -1;
    const int row = (y - cell_top_margin) / cell_size - board_origin_row + 1;
    return row >= 1 && row <= board_height() ? static_cast<int16_t>(row) : int16_t{-1};
}
// For drags: a pointer beyond the board's edge counts as being on the nearest edge column, where
// board_column_at would give -1.
int16_t clamped_column_at(int x) {
    const int column = (std::max(x, 0) / cell_size) - board_origin_column + 1;
    return static_cast<int16_t>(std::clamp(column, 1, static_cast<int>(board_width())));
}
int16_t clamped_row_at(int y) {
    const int row = (std::max(y - cell_top_margin, 0) / cell_size) - board_origin_row + 1;
    return static_cast<int16_t>(std::clamp(row, 1, static_cast<int>(board_height())));
}

// Moves of the board cursor, kept as the program will have them after each key.
class BoardKeys {
  public:
    // The cursor in sys() is in grid columns and rows; here it is turned into board cells from 1.
    // It is read once, because sys() does not move while keys are still being collected; from then
    // on column_ and row_ follow it.
    explicit BoardKeys(std::vector<KeyEvent>& out)
        : out_(out),
          column_(static_cast<int16_t>(sys().puzzle.cursor_column - board_origin_column + 1)),
          row_(static_cast<int16_t>(sys().puzzle.cursor_row - board_origin_row + 1)) {}

    // The arrows to the cell, the short way round: the cursor wraps at the edges.
    void move_to(int16_t column, int16_t row) {
        step(column - column_, board_width(), Pc98Key::right, Pc98Key::left);
        step(row - row_, board_height(), Pc98Key::down, Pc98Key::up);
        column_ = column;
        row_ = row;
    }
    void mark(int16_t column, int16_t row, const KeyEvent& key) {
        move_to(column, row);
        out_.push_back(key);
    }

  private:
    // Adds the arrows for one axis. On a board 10 wide, going from column 2 to 9 is a distance of
    // 7, more than half, so it becomes -3: three presses back, through 1 and 10 to 9. Exactly half
    // the size is not wrapped, and a distance of 0 adds no key.
    void step(int distance, int size, Pc98Key forward, Pc98Key back) {
        if (distance > size / 2) distance -= size;
        if (distance < -(size / 2)) distance += size;
        const KeyEvent key = key_press(distance > 0 ? forward : back);
        for (int i = std::abs(distance); i > 0; --i) out_.push_back(key);
    }

    std::vector<KeyEvent>& out_;
    int16_t column_, row_;
};

// The mark a button makes; one that is there already is cleared instead.
KeyEvent mark_of_press(PointerButton button, int16_t column, int16_t row) {
    // The cell numbers count from 1 and must be on the board; keys_for has already turned away a
    // -1.
    const int16_t shown = sys().puzzle.cells[column][row];
    switch (button) {
        case PointerButton::left:
            return shown == cell_filled ? clear_key : fill_key;
        case PointerButton::right:
            return shown == cell_crossed ? clear_key : cross_key;
        case PointerButton::middle:
            break;
    }
    // The middle button clears, whatever the cell shows.
    return clear_key;
}

void file_list_keys(const PointerEvent& event, std::vector<KeyEvent>& out) {
    const FileList& files = sys().files;
    if (event.kind == PointerKind::wheel) {
        // However far the wheel turned, one event turns one page; a wheel value of 0 gives no key.
        if (event.wheel != 0)
            out.push_back(key_press(event.wheel > 0 ? Pc98Key::roll_up : Pc98Key::roll_down));
        return;
    }
    // Negative coordinates are refused here because the divisions below would round small ones to
    // column or row 0.
    if (event.kind != PointerKind::press || event.x < 0 || event.y < 0) return;
    const int column = event.x / cell_size;
    const int row = event.y / text_row_height;
    if (column < list_first_column || column > list_last_column) return;
    if (row < list_first_row) {
        if (row >= list_first_row - page_back_rows) out.push_back(key_press(Pc98Key::roll_down));
        return;
    }
    if (row > list_last_row) {
        if (row <= list_last_row + page_on_rows) out.push_back(key_press(Pc98Key::roll_up));
        return;
    }
    const int position = row - list_row_offset;
    // Pages count from 1. If a page held 20 names, position 5 on page 3 would be file 45, and with
    // 44 files a click there gives nothing.
    if ((files.page - 1) * names_per_page + position > files.file_count) return;
    // The arrows run straight from the highlight to the name, without wrapping. A click on the
    // highlighted name has distance 0 and gives the return key alone.
    const int distance = position - files.page_position;
    const KeyEvent key = key_press(distance > 0 ? Pc98Key::down : Pc98Key::up);
    for (int i = std::abs(distance); i > 0; --i) out.push_back(key);
    out.push_back(key_press(Pc98Key::return_key));
}

}  // namespace

// The screen a pointer event meets: the program says which one it has up, and a blocking
// read is a message's wait for any key, whatever lies under it.
Screen screen_shown(KeyRead read) {
    if (read == KeyRead::any_key) return Screen::any_key;
    switch (sys().view.kind) {
        case ScreenKind::file_list:
            return Screen::file_list;
        case ScreenKind::board:
            return Screen::board;
        case ScreenKind::help:
            return Screen::help;
        case ScreenKind::starting:
            break;
    }
    return Screen::none;
}

// On any screen but the board the sizes and the cursor stay 0. On the board the cursor is clamped
// into it, so a host gets a cell that exists.
ShownBoard shown_board(KeyRead read) {
    ShownBoard shown;
    shown.screen = screen_shown(read);
    if (shown.screen != Screen::board) return shown;
    shown.width = board_width();
    shown.height = board_height();
    const PuzzleState& puzzle = sys().puzzle;
    shown.cursor_column = static_cast<int16_t>(std::clamp(
        puzzle.cursor_column - board_origin_column + 1, 1, static_cast<int>(shown.width)));
    shown.cursor_row = static_cast<int16_t>(
        std::clamp(puzzle.cursor_row - board_origin_row + 1, 1, static_cast<int>(shown.height)));
    return shown;
}

std::vector<KeyEvent> PointerKeys::keys_for(const PointerEvent& event, KeyRead read) {
    std::vector<KeyEvent> keys;
    const Screen screen = screen_shown(read);
    // A drag ends with the button's release and also when another screen is up; otherwise a move
    // after the board came back would go on marking cells.
    if (screen != Screen::board || event.kind == PointerKind::release) drag_.reset();
    switch (screen) {
        case Screen::none:
            break;
        case Screen::any_key:
        case Screen::help:
            if (event.kind == PointerKind::press) keys.push_back(any_key_click);
            break;
        case Screen::file_list:
            file_list_keys(event, keys);
            break;
        case Screen::board: {
            BoardKeys board(keys);
            if (event.kind == PointerKind::press) {
                const int16_t column = board_column_at(event.x);
                int16_t row = board_row_at(event.y);
                // The second place is tried for the row alone, and just when y itself is off the
                // board.
                if (row < 0 && event.other_y >= 0) row = board_row_at(event.other_y);
                // Dropped before the cell is checked, so that a press off the board leaves no
                // older drag for the next moves to extend.
                drag_.reset();
                if (column < 0 || row < 0) break;
                // The key is chosen once, from the pressed cell, and the whole drag repeats it: a
                // drag that starts by clearing a filled cell clears every cell it passes, whatever
                // those show.
                const KeyEvent mark = mark_of_press(event.button, column, row);
                board.mark(column, row, mark);
                drag_ = Drag{mark, column, row, column, row, Axis::none};
                break;
            }
            if (event.kind != PointerKind::move || !drag_) break;
            Drag& drag = *drag_;
            int16_t column = clamped_column_at(event.x), row = clamped_row_at(event.y);
            if (drag.axis == Axis::none) {
                // Still in the pressed cell, which the press has marked; the direction stays open.
                if (column == drag.first_column && row == drag.first_row) break;
                // The larger distance decides and a tie goes to the row. From column 5, row 5 to
                // column 7, row 6 the drag is held to row 5 and marks columns 6 and 7.
                drag.axis = std::abs(column - drag.first_column) >= std::abs(row - drag.first_row)
                                ? Axis::row
                                : Axis::column;
            }
            if (drag.axis == Axis::row)
                row = drag.first_row;
            else
                column = drag.first_column;
            // Every cell between the last one and this, so that a fast drag leaves no gap.
            while (drag.last_column != column || drag.last_row != row) {
                // The drag's other coordinate equals that of the first cell throughout, so one of
                // the two steps applies on each pass and the marks follow a straight line.
                if (drag.last_column != column)
                    drag.last_column = static_cast<int16_t>(drag.last_column +
                                                            (column > drag.last_column ? 1 : -1));
                if (drag.last_row != row)
                    drag.last_row =
                        static_cast<int16_t>(drag.last_row + (row > drag.last_row ? 1 : -1));
                board.mark(drag.last_column, drag.last_row, drag.mark);
            }
            break;
        }
    }
    return keys;
}

std::optional<KeyEvent> PendingInput::take(KeyRead read) {
    while (!queue_.empty()) {
        if (const auto* key = std::get_if<KeyEvent>(&queue_.front())) {
            // Copied before the pop, which destroys the element that key points into.
            const KeyEvent next = *key;
            queue_.pop_front();
            return next;
        }
        const PointerEvent event = std::get<PointerEvent>(queue_.front());
        queue_.pop_front();
        const std::vector<KeyEvent> keys = pointer_.keys_for(event, read);
        // Put at the front in their own order, ahead of input that came later. The loop then
        // returns the first; the rest wait for later calls, so the next pointer event is not
        // converted until they have been taken. An event that makes no key just lets the loop go
        // on.
        queue_.insert(queue_.begin(), keys.begin(), keys.end());
    }
    return std::nullopt;
}

}  // namespace host
