// The bytes that bring a terminal from what it shows to what the machine shows now.
//
// Only plain ECMA-48 sequences are written: cursor position, SGR colours, erase in display.
// Every character is placed at its own column by an explicit move unless the one before it
// was plain ASCII, so a terminal that draws a character wider or narrower than expected never
// shifts the rest of the line. A full-width character first blanks its second column, then is
// written at its first: drawn narrow it leaves the blank, drawn wide it covers it.
//
// A terminal of 24 lines (xterm's default, or tmux in a 25-line terminal) shows the 24 upper
// rows: the program leaves its 25th blank. Should that row ever show anything, the view scrolls
// up by one line while it does, so that nothing is lost (the top row is then out of sight).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "host/terminal/terminal_picture.h"
#include "platform/machine.h"
#include "platform/text_screen.h"

namespace host::terminal {

class Frame {
  public:
    explicit Frame(ColourMode mode) : mode_(mode) {}
    ColourMode mode() const { return mode_; }

    // full: the terminal's content is unknown; it is cleared and every cell drawn. Otherwise
    // only the cells the machine's dirty marks name are looked at, and only those whose look
    // changed are written. The marks are left for the caller to clear. screen_rows: the
    // terminal's lines, at least smallest_rows; screen_columns: its columns, for the legend.
    std::string update(const platform::Machine& machine, bool full,
                       int screen_rows = platform::text_rows,
                       int screen_columns = platform::text_columns);
    // The machine row shown on the terminal's first line: 0, or 1 while scrolled.
    int first_row() const { return first_row_; }
    // Forget what the terminal shows (something else was written over it).
    void invalidate() { valid_ = false; }

  private:
    // The legend of the help screen's PC-98 key names, right of the picture, for a terminal
    // wide enough to hold it there; nothing otherwise. Written with every full frame.
    std::string key_legend(int screen_rows, int screen_columns);
    void draw(const Look& look, int row, int column, std::string& out);
    void move_to(int row, int column, std::string& out);
    void set_colours(const Look& look, std::string& out);
    void add_colour(bool background, TerminalColour colour, std::string& out) const;

    static constexpr int cell_count = platform::text_columns * platform::text_rows;
    ColourMode mode_;
    std::array<Look, cell_count> shown_{};
    bool valid_ = false;
    bool display_was_on_ = false;
    int first_row_ = 0;
    // Where the terminal's cursor is and which colours it has set, when known.
    int cursor_row_ = -1, cursor_column_ = -1;
    std::optional<TerminalColour> foreground_, background_;
};

// The fewest lines the game is shown in; a smaller terminal shows a note.
inline constexpr int smallest_rows = platform::text_rows - 1;

// The first machine row a terminal of this many lines shows: 1 when it is one line short and
// the machine's last row shows something, else 0.
int first_shown_row(const platform::Machine& machine, int screen_rows, ColourMode mode);

// The screen shown instead of the game while the terminal is smaller than 80 x 24.
std::string small_terminal_note(int rows, int columns);

// Resets the colours and clears the screen.
inline constexpr const char* clear_screen = "\x1B[0m\x1B[H\x1B[2J";

}  // namespace host::terminal
