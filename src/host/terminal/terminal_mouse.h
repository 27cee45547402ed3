// The mouse in the terminal: reporting asked for (presses, drags and the wheel, in SGR form,
// in pixels where the terminal has SGR pixels), and each report as a pointer event on the
// picture, which the pointer rules make into the program's keys.
//
// A character cell of the picture at scale 1 shows two rows of the board. Reported in pixels,
// a click picks the row under it; reported in cells, it picks the upper row, and with ALT or
// CTRL held the lower (at the board's top and bottom edges, the one of the two that is a board
// row). At scale 2 every board row has a line of its own and a click picks the cell under it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/pointer_keys.h"
#include "host/terminal/terminal_detection.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_view.h"

namespace host::terminal {

// 0 leaves the mouse to the terminal.
inline constexpr const char* mouse_variable = "RUPA_MOUSE";

// Whether to ask for the mouse: not when the setting is 0, nor on the Linux console or a dumb
// terminal, which report none.
bool mouse_wanted(const char* setting, const char* term);

// Turns reporting on (presses and releases, motion while a button is held, SGR form, SGR
// pixels) and asks whether SGR pixels hold; and turns it all off again.
std::string mouse_start_bytes();
std::string mouse_end_bytes();
// Back to reports in cells.
inline constexpr const char* pixel_reports_off = "\x1B[?1016l";

// Where the terminal's positions fall on the picture. Picture pixel x is
// (screen x - origin_x) * den_x / num_x; picture pixel y is
// first_y + (screen y - origin_y) * den_y / num_y.
struct MouseGeometry {
    CellSize cell = native_cell_size;  // a terminal cell, in the pixels the reports count
    bool pixel_reports = false;
    int origin_x = 0, origin_y = 0;
    int num_x = 1, den_x = 1, num_y = 1, den_y = 1;
    int first_y = 0;
    // A cell shows two board rows: reported in cells, a click takes the upper, or with ALT or
    // CTRL the lower, and names the other as well.
    bool two_rows_a_cell = true;
};

// The character picture where the view places it. cell: the terminal's cell in pixels (used
// only with pixel reports).
MouseGeometry character_geometry(CellSize cell, bool pixel_reports, const View& view);

// The report as an event on the picture; nothing for what means nothing to the game (SHIFT
// held, which is the terminal's selection; motion with no button; sideways wheels).
std::optional<PointerEvent> pointer_of_report(const MouseReport& report,
                                              const MouseGeometry& geometry);

// The reports in turn as events, minding which buttons they say are down: a press that never
// came is made good. tmux loses one (a press of another button just after a click, which it
// takes for the start of a double click, and passes on only its release or its drag), so a
// release or a drag of a button that is not down stands for its press as well.
class MouseButtons {
  public:
    std::vector<PointerEvent> events_of(const MouseReport& report, const MouseGeometry& geometry);

  private:
    std::array<bool, 3> down_{};  // left, middle, right
};

}  // namespace host::terminal
