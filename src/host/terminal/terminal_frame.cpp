/*
 * Turns the machine's text and graphics memory into the escape sequences that bring a terminal up
 * to date, writing as little as it can. An update first settles the view, then clears and redraws
 * everything or compares the cells marked dirty with what each was last drawn as. Cell looks, the
 * colours in force and the cursor position are remembered between updates, so the returned strings
 * must reach the same terminal whole and in order. A cursor position of -1 means unknown, which
 * makes the next drawn cell send a move.
 */
#include "host/terminal/terminal_frame.h"

#include <algorithm>
#include <cstdio>

namespace host::terminal {

namespace {

using platform::text_columns;
using platform::text_rows;

// A look no cell ever has: what a cell is taken to show before it is first drawn.
const Look unknown_look{"\xFF", 0, 0, 0};

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass the
// test.
bool is_ascii(const std::string& glyph) {
    return glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80;
}

// One text row samples several graphics rows, both ends included, so a single dirty one among them
// has the whole text row compared again.
bool graphics_rows_dirty(const platform::GraphicsMemory& graphics, int row) {
    for (int y = first_sampled_row(row); y <= last_sampled_row(row); ++y)
        if (graphics.row_dirty(y)) return true;
    return false;
}

// A cell's look may change when it or a neighbour (the other half of a full-width character)
// was written.
bool text_dirty_near(const platform::TextScreen& text, int row, int column) {
    if (text.dirty(row, column)) return true;
    if (column > 0 && text.dirty(row, column - 1)) return true;
    return column + 1 < text_columns && text.dirty(row, column + 1);
}

}  // namespace

// Keeps no state: the view is chosen afresh at scale 1 with a previous first line of 0, so the
// result counts in text rows.
int first_shown_row(const platform::Machine& machine, int screen_rows) {
    if (screen_rows >= text_rows) return 0;
    constexpr int scale = 1;
    return choose_view(text_columns, screen_rows, scale, content_lines(machine, scale),
                       focus_line(machine, scale), 0, false)
        .first_line;
}

Look Frame::look_at(const platform::Machine& machine, int line, int column) const {
    if (view_.scale == 1) return cell_look(machine, line, column, mode_);
    return doubled_cell_look(machine, line, column, mode_);
}

// Returns an empty string when nothing visible changed. The machine is const here, so clearing its
// dirty marks is left to the caller, after the update has read them.
std::string Frame::update(const platform::Machine& machine, bool full, int screen_rows,
                          int screen_columns) {
    std::string out;
    const int scale = view_scale(screen_columns, screen_rows);
    const int picture_lines = text_rows * scale;
    // Which lines show something matters only to a window.
    const LineSpan content =
        screen_rows < picture_lines ? content_lines(machine, scale) : LineSpan{};
    // A first line counted at another scale means a different place in the picture, so it is
    // carried over only while the scale stays the same.
    const int previous_first = valid_ && view_.scale == scale ? view_.first_line : 0;
    const View view = choose_view(screen_columns, screen_rows, scale, content,
                                  focus_line(machine, scale), previous_first, true);
    if (view != view_) {
        view_ = view;
        full = true;
    }
    // Switching the graphics display on or off redraws everything, whichever rows are marked
    // dirty.
    if (!valid_ || machine.graphics.display_on() != display_was_on_) full = true;
    const int columns = view_.picture_columns();
    if (full) {
        out += clear_screen;
        shown_.assign(static_cast<std::size_t>(view_.picture_lines() * columns), unknown_look);
        // The clear leaves the cursor at the terminal's first cell.
        const bool at_picture = view_.top == 0 && view_.left == 0;
        cursor_line_ = at_picture ? view_.first_line : -1;
        cursor_column_ = at_picture ? 0 : -1;
        // Forgetting both colours makes the next drawing send them again.
        foreground_.reset();
        background_.reset();
        valid_ = true;
        display_was_on_ = machine.graphics.display_on();
        // The margins come before the legend: they blank the cells outside the picture and would
        // wipe out a legend standing there.
        margins(screen_rows, screen_columns, out);
        key_legend(out);
    }
    const platform::TextScreen& text = machine.text;
    const int end_line = view_.first_line + view_.lines;
    for (int line = view_.first_line; line < end_line; ++line) {
        const int row = line / scale;
        const bool whole_row = full || graphics_rows_dirty(machine.graphics, row);
        // With no graphics change in the row and no dirty text anywhere, the row is skipped
        // without testing its columns.
        if (!whole_row && !text.any_dirty()) continue;
        for (int column = 0; column < columns; ++column) {
            if (!whole_row && !text_dirty_near(text, row, column / scale)) continue;
            const Look look = look_at(machine, line, column);
            const std::size_t index = static_cast<std::size_t>(line * columns + column);
            if (look.columns == 2) {
                const Look cover = look_at(machine, line, column + 1);
                // Both halves are compared, since something else may have overwritten only the
                // second one. draw records the first half alone, so the second is recorded here,
                // and the loop then steps over it.
                if (look != shown_[index] || cover != shown_[index + 1]) {
                    draw(look, line, column, out);
                    shown_[index + 1] = cover;
                }
                ++column;
                continue;
            }
            if (look == shown_[index]) continue;
            if (look.columns == 0) {
                // The second half of a character whose first half was not looked at: draw both.
                draw(look_at(machine, line, column - 1), line, column - 1, out);
                shown_[index] = look;
                continue;
            }
            draw(look, line, column, out);
        }
    }
    return out;
}

void Frame::margins(int screen_rows, int screen_columns, std::string& out) {
    const int left = view_.left, right = view_.left + view_.picture_columns();
    const int top = view_.top, bottom = view_.top + view_.lines;
    // Returning here keeps the cursor position known after the clear, as nothing has been written.
    if (left == 0 && top == 0 && right >= screen_columns && bottom >= screen_rows) return;
    Look black;
    black.background = terminal_colour(platform::text_colours[0], mode_);
    set_colours(black, out);
    // Screen coordinates from 0, with the end excluded; an empty or reversed range writes nothing,
    // as when the picture reaches past the right edge.
    const auto spaces = [&](int line, int from, int to) {
        if (from >= to) return;
        char move[32];
        std::snprintf(move, sizeof move, "\x1B[%d;%dH", line + 1, from + 1);
        out += move;
        out.append(static_cast<std::size_t>(to - from), ' ');
    };
    for (int line = 0; line < screen_rows; ++line) {
        if (line < top || line >= bottom) {
            spaces(line, 0, screen_columns);
            continue;
        }
        spaces(line, 0, left);
        spaces(line, right, screen_columns);
    }
    cursor_line_ = cursor_column_ = -1;
}

void Frame::draw(const Look& look, int line, int column, std::string& out) {
    const int columns = view_.picture_columns();
    shown_[static_cast<std::size_t>(line * columns + column)] = look;
    set_colours(look, out);
    if (look.columns == 2) {
        // The second half is blanked first, so it has the right background even if the terminal
        // draws the glyph only one column wide. The glyph must come last, or the space would cut
        // into it.
        move_to(line, column + 1, out);
        out += ' ';
        move_to(line, column, out);
        out += look.glyph;
        cursor_line_ = cursor_column_ = -1;
        return;
    }
    move_to(line, column, out);
    out += look.glyph;
    // Only after an ASCII glyph is the cursor surely one column on. Other glyphs may differ in
    // width between terminals, and at the last column the cursor may stay or wrap.
    if (is_ascii(look.glyph) && column + 1 < columns) {
        ++cursor_column_;
    } else {
        cursor_line_ = cursor_column_ = -1;
    }
}

// line and column of the picture.
void Frame::move_to(int line, int column, std::string& out) {
    if (line == cursor_line_ && column == cursor_column_) return;
    char move[32];
    std::snprintf(move, sizeof move, "\x1B[%d;%dH", view_.top + line - view_.first_line + 1,
                  view_.left + column + 1);
    out += move;
    cursor_line_ = line;
    cursor_column_ = column;
}

// Sends only the colours that differ from those in force. A space leaves the remembered foreground
// untouched, so the next visible glyph still compares with what the terminal really has.
void Frame::set_colours(const Look& look, std::string& out) {
    // A space shows its background only.
    const bool needs_foreground = look.glyph != " ";
    const bool foreground = needs_foreground && foreground_ != look.foreground;
    const bool background = background_ != look.background;
    if (!foreground && !background) return;
    out += "\x1B[";
    if (foreground) add_colour(false, look.foreground, out);
    if (foreground && background) out += ';';
    if (background) add_colour(true, look.background, out);
    out += 'm';
    if (foreground) foreground_ = look.foreground;
    if (background) background_ = look.background;
}

// Appends only the parameters; set_colours supplies the opening, the separator and the final m. In
// eight-colour mode, colour 12 as background gives 104 and colour 3 as foreground gives 33; in
// direct mode, foreground 0x102030 gives 38;2;16;32;48.
void Frame::add_colour(bool background, TerminalColour colour, std::string& out) const {
    char text[24];
    switch (mode_) {
        case ColourMode::eight:
            // The bright colours as aixterm numbers them, 90-97 and 100-107.
            std::snprintf(text, sizeof text, "%d%u",
                          colour >= 8 ? (background ? 10 : 9) : (background ? 4 : 3), colour & 7);
            break;
        case ColourMode::indexed_256:
            std::snprintf(text, sizeof text, "%d;5;%u", background ? 48 : 38, colour);
            break;
        case ColourMode::direct:
            std::snprintf(text, sizeof text, "%d;2;%u;%u;%u", background ? 48 : 38,
                          colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
            break;
    }
    out += text;
}

void Frame::key_legend(std::string& out) {
    if (!view_.has_legend()) return;
    Look look;
    look.foreground = terminal_colour(platform::text_colours[7], mode_);
    look.background = terminal_colour(platform::text_colours[0], mode_);
    // Never drawn: any glyph but a space makes set_colours send the foreground too.
    look.glyph = "x";
    set_colours(look, out);
    for (int i = 0; i < legend_line_count; ++i) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1B[%d;%dH", view_.legend_line + i + 1,
                      view_.legend_column + 1);
        out += move;
        out += legend_lines[i];
    }
    cursor_line_ = cursor_column_ = -1;
}

std::string small_terminal_note(int rows, int columns) {
    char size[64];
    std::snprintf(size, sizeof size, "This terminal is %d x %d.", columns, rows);
    const std::string lines[] = {
        "rupa needs a terminal of at least 80 x " + std::to_string(smallest_rows) + ".",
        size,
        "Please make it larger.",
    };
    std::string out = clear_screen;
    // Lines that do not fit are dropped from the end, and a row count of zero or less leaves just
    // the clear.
    const int shown_rows = std::min(rows, static_cast<int>(std::size(lines)));
    for (int i = 0; i < shown_rows; ++i) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1B[%d;1H", i + 1);
        out += move;
        // Cuts the line at the terminal's width so that it cannot wrap; the text is ASCII, so
        // bytes equal columns. A negative width counts as 0.
        out.append(lines[i], 0, static_cast<std::size_t>(std::max(columns, 0)));
    }
    return out;
}

}  // namespace host::terminal
