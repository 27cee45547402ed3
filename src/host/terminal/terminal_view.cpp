/*
 * Decides which lines of the machine's picture a terminal window shows, and where the picture and
 * its legend stand in it. content_lines() and focus_line() turn the machine's screen and the
 * puzzle's cursor into picture lines, which choose_view() takes along with the previous first
 * line. All three count lines at the scale they are given, so one call's results fit another only
 * at the same scale.
 */
#include "host/terminal/terminal_view.h"

#include <algorithm>

#include "host/terminal/terminal_picture.h"
#include "state/screen_layout.h"
#include "state/system.h"

namespace host::terminal {

namespace {

using platform::text_columns;
using platform::text_rows;

constexpr int text_row_height = 16;

}  // namespace

int View::line_top_y(int line) const {
    return line * (text_row_height / scale) + block_first_row;
}

int view_scale(int columns, int rows) {
    return columns >= doubled_columns && rows >= doubled_rows ? 2 : 1;
}

View choose_view(int columns, int rows, int scale, LineSpan content, int focus,
                 int previous_first_line, bool legend) {
    View view;
    view.scale = scale;
    const int picture_lines = view.picture_lines(), picture_columns = view.picture_columns();
    const int shown = std::clamp(rows, 1, picture_lines);
    view.lines = shown;
    const int last_first = picture_lines - shown;
    int first = 0;
    if (shown < picture_lines && !content.empty()) {
        if (content.last - content.first + 1 <= shown) {
            first = content.last - shown + 1;
        } else {
            // Too much to show at once: the focus in sight, moved to as little as it needs,
            // and as little as possible of the blank lines beyond what shows something.
            const int lowest = std::clamp(focus - shown + 1, 0, last_first);
            const int highest = std::clamp(focus, lowest, last_first);
            // With 25 lines, 10 shown and the focus on 17, first may be 8 to 15, so a previous 5
            // becomes 8. The trims below keep to these bounds: the focus outranks hiding blank
            // lines.
            first = std::clamp(previous_first_line, lowest, highest);
            if (first < content.first) first = std::min(content.first, highest);
            if (first + shown - 1 > content.last)
                first = std::max(content.last - shown + 1, lowest);
        }
    }
    view.first_line = std::clamp(first, 0, last_first);

    // The picture centred; the legend in the room that leaves beside or under it, else
    // beside or under it with the two centred together.
    const int beside_width = legend_gap + legend_width, under_height = 1 + legend_line_count;
    view.left = std::max(0, (columns - picture_columns) / 2);
    view.top = std::max(0, (rows - shown) / 2);
    const bool whole = shown == picture_lines;
    // When no place fits, the legend's position keeps its initial values.
    if (!legend || rows < legend_line_count) return view;
    if (columns - (view.left + picture_columns) >= beside_width) {
        view.legend_line = view.top;
        view.legend_column = view.left + picture_columns + legend_gap;
    } else if (whole && rows - (view.top + shown) >= under_height) {
        view.legend_line = view.top + shown + 1;
        view.legend_column = view.left;
    } else if (columns >= picture_columns + beside_width) {
        view.left = (columns - picture_columns - beside_width) / 2;
        view.legend_line = view.top;
        view.legend_column = view.left + picture_columns + legend_gap;
    } else if (whole && rows >= picture_lines + under_height) {
        view.top = (rows - picture_lines - under_height) / 2;
        view.legend_line = view.top + shown + 1;
        view.legend_column = view.left;
    }
    return view;
}

LineSpan content_lines(const platform::Machine& machine, int scale) {
    int first = 0, last = text_rows - 1;
    while (first <= last && !row_shows_something(machine, first)) ++first;
    while (last > first && !row_shows_something(machine, last)) --last;
    // With no row showing anything, first has run past last.
    if (first > last) return {};
    return {first * scale, (last + 1) * scale - 1};
}

int focus_line(const platform::Machine& machine, int scale) {
    const PuzzleState& puzzle = sys().puzzle;
    if (puzzle.width > 0 && puzzle.height > 0) {
        // The cursor's cell is block cursor_row: pixel rows 8 y + 2 on.
        const int block = std::clamp<int>(puzzle.cursor_row, 0, text_rows * blocks_per_cell - 1);
        return scale == 1 ? block / blocks_per_cell : block;
    }
    return std::clamp(machine.text.row(), 0, text_rows - 1) * scale;
}

}  // namespace host::terminal
