#include "host/terminal/terminal_frame.h"

#include <algorithm>
#include <cstdio>

namespace host::terminal {

namespace {

using platform::text_columns;
using platform::text_rows;

// A look no cell ever has: what a cell is taken to show before it is first drawn.
const Look unknown_look{"\xFF", 0, 0, 0};

bool is_ascii(const std::string& glyph) {
    return glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80;
}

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

int first_shown_row(const platform::Machine& machine, int screen_rows, ColourMode mode) {
    if (screen_rows >= text_rows) return 0;
    const int last = text_rows - 1;
    const Look blank = graphics_look(Block{}, Block{}, mode);
    for (int column = 0; column < text_columns; ++column)
        if (cell_look(machine, last, column, mode) != blank) return text_rows - screen_rows;
    return 0;
}

std::string Frame::update(const platform::Machine& machine, bool full, int screen_rows,
                          int screen_columns) {
    std::string out;
    const int first = first_shown_row(machine, screen_rows, mode_);
    if (first != first_row_) {
        first_row_ = first;
        full = true;
    }
    const int end_row = std::min(text_rows, first_row_ + screen_rows);
    if (!valid_ || machine.graphics.display_on() != display_was_on_) full = true;
    if (full) {
        out += clear_screen;
        shown_.fill(unknown_look);
        cursor_row_ = first_row_;
        cursor_column_ = 0;
        foreground_.reset();
        background_.reset();
        valid_ = true;
        display_was_on_ = machine.graphics.display_on();
        out += key_legend(screen_rows, screen_columns);
    }
    const platform::TextScreen& text = machine.text;
    for (int row = first_row_; row < end_row; ++row) {
        const bool whole_row = full || graphics_rows_dirty(machine.graphics, row);
        if (!whole_row && !text.any_dirty()) continue;
        for (int column = 0; column < text_columns; ++column) {
            if (!whole_row && !text_dirty_near(text, row, column)) continue;
            const Look look = cell_look(machine, row, column, mode_);
            const int index = row * text_columns + column;
            if (look.columns == 2) {
                const Look cover = cell_look(machine, row, column + 1, mode_);
                if (look != shown_[index] || cover != shown_[index + 1]) {
                    draw(look, row, column, out);
                    shown_[index + 1] = cover;
                }
                ++column;
                continue;
            }
            if (look == shown_[index]) continue;
            if (look.columns == 0) {
                // The second half of a character whose first half was not looked at: draw both.
                draw(cell_look(machine, row, column - 1, mode_), row, column - 1, out);
                shown_[index] = look;
                continue;
            }
            draw(look, row, column, out);
        }
    }
    return out;
}

void Frame::draw(const Look& look, int row, int column, std::string& out) {
    shown_[row * text_columns + column] = look;
    set_colours(look, out);
    if (look.columns == 2) {
        move_to(row, column + 1, out);
        out += ' ';
        move_to(row, column, out);
        out += look.glyph;
        cursor_row_ = cursor_column_ = -1;
        return;
    }
    move_to(row, column, out);
    out += look.glyph;
    if (is_ascii(look.glyph) && column + 1 < text_columns) {
        ++cursor_column_;
    } else {
        cursor_row_ = cursor_column_ = -1;
    }
}

void Frame::move_to(int row, int column, std::string& out) {
    if (row == cursor_row_ && column == cursor_column_) return;
    char move[32];
    std::snprintf(move, sizeof move, "\x1B[%d;%dH", row - first_row_ + 1, column + 1);
    out += move;
    cursor_row_ = row;
    cursor_column_ = column;
}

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

std::string Frame::key_legend(int screen_rows, int screen_columns) {
    static constexpr const char* lines[] = {
        "The help screen's keys:", "INS        Insert",  "DEL        Delete",
        "ROLL UP    Page Down",    "ROLL DOWN  Page Up", "HELP       End, F1",
    };
    constexpr int gap = 2, width = 23;
    constexpr int first_column = text_columns + gap;
    if (screen_columns < first_column + width || screen_rows < static_cast<int>(std::size(lines)))
        return {};
    std::string out;
    Look look;
    look.foreground = terminal_colour(platform::text_colours[7], mode_);
    look.background = terminal_colour(platform::text_colours[0], mode_);
    look.glyph = "x";
    set_colours(look, out);
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1B[%zu;%dH", i + 1, first_column + 1);
        out += move;
        out += lines[i];
    }
    cursor_row_ = cursor_column_ = -1;
    return out;
}

std::string small_terminal_note(int rows, int columns) {
    char size[64];
    std::snprintf(size, sizeof size, "This terminal is %d x %d.", columns, rows);
    const std::string lines[] = {
        "rupa needs a terminal of at least 80 x 24.",
        size,
        "Please make it larger.",
    };
    std::string out = clear_screen;
    const int shown_rows = std::min(rows, static_cast<int>(std::size(lines)));
    for (int i = 0; i < shown_rows; ++i) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1B[%d;1H", i + 1);
        out += move;
        out.append(lines[i], 0, static_cast<std::size_t>(std::max(columns, 0)));
    }
    return out;
}

}  // namespace host::terminal
