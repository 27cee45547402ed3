// The bytes that bring a terminal from what it shows to what the machine shows now, placed on
// it as the view says (terminal_view.h): centred, at scale 1 or 2, black around, the key legend
// beside or under it where it has room, and on a terminal shorter than the picture a window of
// its lines.
//
// Only plain ECMA-48 sequences are written: cursor position, SGR colours, erase in display.
// Every character is placed at its own column by an explicit move unless the one before it
// was plain ASCII, so a terminal that draws a character wider or narrower than expected never
// shifts the rest of the line. A full-width character first blanks its second column, then is
// written at its first: drawn narrow it leaves the blank, drawn wide it covers it. The black
// around the picture is written as spaces, since a terminal may erase in its own background.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/terminal/terminal_picture.h"
#include "host/terminal/terminal_view.h"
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
    // terminal's lines, at least smallest_rows; screen_columns: its columns, at least 80.
    std::string update(const platform::Machine& machine, bool full,
                       int screen_rows = platform::text_rows,
                       int screen_columns = platform::text_columns);
    // Where the last update placed the picture.
    const View& view() const { return view_; }
    // Forget what the terminal shows (something else was written over it).
    void invalidate() { valid_ = false; }

  private:
    // The black around the picture, for a full frame.
    void margins(int screen_rows, int screen_columns, std::string& out);
    // The legend of the help screen's PC-98 key names, where the view has room for it.
    void key_legend(std::string& out);
    Look look_at(const platform::Machine& machine, int line, int column) const;
    void draw(const Look& look, int line, int column, std::string& out);
    void move_to(int line, int column, std::string& out);
    void set_colours(const Look& look, std::string& out);
    void add_colour(bool background, TerminalColour colour, std::string& out) const;

    ColourMode mode_;
    View view_;
    // What each of the picture's cells shows on the terminal, line by line.
    std::vector<Look> shown_;
    bool valid_ = false;
    bool display_was_on_ = false;
    // Where the terminal's cursor is (its line and column) and which colours it has set, when
    // known.
    int cursor_line_ = -1, cursor_column_ = -1;
    std::optional<TerminalColour> foreground_, background_;
};

// The first text row a terminal of this many lines shows of the picture at scale 1, in
// characters or in pixels (which show the same rows).
int first_shown_row(const platform::Machine& machine, int screen_rows);

// The screen shown instead of the game while the terminal is smaller than 80 x smallest_rows.
std::string small_terminal_note(int rows, int columns);

// Resets the colours and clears the screen.
inline constexpr const char* clear_screen = "\x1B[0m\x1B[H\x1B[2J";

}  // namespace host::terminal
