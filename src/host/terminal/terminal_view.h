// Where the character picture lies on the terminal: terminal_frame.h draws it there, and the
// mouse reads positions on it through the same view.
//
// The picture is the PC-98's 80 x 25 text screen. At scale 1 a text cell is a terminal cell,
// which shows two board rows (its upper and lower 8-pixel blocks). At scale 2, on a terminal
// of at least 160 x 42, a text cell takes two columns and two lines: each line is one 8-pixel
// block, so each board row has a line of its own and each board cell two columns. The picture
// is centred on the terminal, black around it.
//
// A terminal shorter than the picture shows a window of its lines. The program's screens leave
// rows blank at their top and bottom (21 text rows hold every one of them), so the window holds
// every line that shows something wherever they fit, as near the picture's top as it can. Where
// they do not fit, it holds the focus (the board's cursor in play, else the text row last
// written) and moves only as far as the focus needs, inside the lines that show something.
//
// The help screen's PC-98 key names go right of the picture where the terminal has room for
// them, else under it; the picture and the legend are then centred together.
#pragma once

#include <iterator>

#include "platform/machine.h"

namespace host::terminal {

// The fewest lines the game is shown in; a smaller terminal shows a note.
inline constexpr int smallest_rows = 21;
// The size from which the picture is drawn at scale 2.
inline constexpr int doubled_columns = 2 * platform::text_columns;
inline constexpr int doubled_rows = 2 * smallest_rows;

// The key legend: its lines, and the room it takes beside (a gap and its width) or under the
// picture (a gap line and its lines).
inline constexpr const char* legend_lines[] = {
    "The help screen's keys:", "INS        Insert",  "DEL        Delete",
    "ROLL UP    Page Down",    "ROLL DOWN  Page Up", "HELP       End, F1",
};
inline constexpr int legend_line_count = static_cast<int>(std::size(legend_lines));
inline constexpr int legend_gap = 2, legend_width = 23;

// The picture's lines that show something, first to last; none when first > last.
struct LineSpan {
    int first = 0, last = -1;
    bool empty() const { return first > last; }
    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

struct View {
    int scale = 1;
    int left = 0, top = 0;  // the terminal column and line (from 0) of the first shown line
    int first_line = 0;     // the picture's line shown on terminal line `top`
    int lines = platform::text_rows;           // how many of the picture's lines are shown
    int legend_line = -1, legend_column = -1;  // where the legend starts; -1: no legend
    int picture_columns() const { return platform::text_columns * scale; }
    int picture_lines() const { return platform::text_rows * scale; }
    bool has_legend() const { return legend_line >= 0; }
    // The first pixel row of the picture that picture line `line` shows.
    int line_top_y(int line) const;
    friend bool operator==(const View&, const View&) = default;
};

// 2 on a terminal that holds the picture doubled (the lines that show something), else 1.
int view_scale(int columns, int rows);

// The view of a terminal of columns x rows (at least 80 x smallest_rows) at a scale. content:
// the picture's lines that show something; focus: the picture line that must stay in sight
// when they do not fit; previous_first_line: the window's first line until now. legend: the
// key legend is wanted where it has room.
View choose_view(int columns, int rows, int scale, LineSpan content, int focus,
                 int previous_first_line, bool legend);

// The picture's lines, at a scale, whose text rows show something (text that is not blank,
// graphics that are not black). Looked for from both ends inwards, so that a screen costs a
// few rows.
LineSpan content_lines(const platform::Machine& machine, int scale);

// The picture line the view keeps in sight: the board's cursor while a board is loaded, else
// the text row last written.
int focus_line(const platform::Machine& machine, int scale);

}  // namespace host::terminal
