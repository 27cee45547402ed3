// The character frame where the view places it: a window of the lines that show something on
// a terminal shorter than the picture, centred in black on a larger one, doubled on one of at
// least 160 x 42; and the clicks on what it drew.
#include "host/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/pointer_keys.h"
#include "host/terminal/terminal_mouse.h"
#include "platform/machine.h"
#include "state/screen_layout.h"
#include "state/system.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"
#include "text/sjis_literal.h"

namespace {

using host::terminal::ColourMode;
using host::terminal::Frame;

// The terminal lines that the frame's cursor moves go to.
std::vector<int> lines_moved_to(const std::string& bytes) {
    // Each search restarts one byte behind the last match, so a sequence that is no cursor move is
    // passed over and the next one is still found.
    std::vector<int> lines;
    for (std::size_t at = bytes.find("\x1B["); at != std::string::npos;
         at = bytes.find("\x1B[", at + 1)) {
        int line = 0, column = 0;
        char final = 0;
        if (std::sscanf(bytes.c_str() + at, "\x1B[%d;%d%c", &line, &column, &final) == 3 &&
            final == 'H')
            lines.push_back(line);
    }
    return lines;
}

// An empty list gives 0, so output without a cursor move fails the comparison with 24 and does not
// pass unnoticed.
int largest(const std::vector<int>& values) {
    int most = 0;
    for (int value : values) most = std::max(most, value);
    return most;
}

class TerminalFrame : public rupa_test::MachineTest {
  protected:
    void SetUp() override {
        rupa_test::MachineTest::SetUp();
        scratch_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    }
    // Writes one byte at column 5 of the last text row. The place is the same at each call, so a
    // blank takes away exactly what an earlier letter put there.
    static void write_last_row(char byte) {
        platform::TextScreen& text = platform::machine().text;
        text.set_attribute(0xE1);
        text.set_position(platform::text_rows - 1, 5);
        const uint8_t one = static_cast<uint8_t>(byte);
        text.write(&one, 1);
    }
    rupa_test::ScratchDirectory scratch_;
};

TEST_F(TerminalFrame, TwentyFourLinesShowTheUpperRowsAndScrollForALastOne) {
    for (const char* keys : {"", "RETURN", "RETURN HELP"}) {
        SCOPED_TRACE(keys);
        const rupa_test::RunResult result = rupa_test::run_program_with_keys({"77777777777"}, keys);
        ASSERT_TRUE(result.keys_ran_out);
        platform::Machine& machine = platform::machine();
        Frame frame(ColourMode::indexed_256);
        const std::string full = frame.update(machine, true, 24);
        EXPECT_EQ(frame.view().first_line, 0);
        EXPECT_EQ(largest(lines_moved_to(full)), 24) << "the 24th row is drawn, no 25th";
        // The title on the second row, where it is at 25 lines.
        Frame whole(ColourMode::indexed_256);
        const std::string at_25 = whole.update(machine, true);
        EXPECT_EQ(full, at_25.substr(0, full.size())) << "the same frame, one row short";
        machine.text.clear_dirty();
        machine.graphics.clear_dirty();

        // Something on the last row: it is shown, the view one line down, all drawn again.
        write_last_row('X');
        const std::string scrolled = frame.update(machine, false, 24);
        EXPECT_EQ(frame.view().first_line, 1);
        EXPECT_EQ(scrolled.rfind(host::terminal::clear_screen, 0), 0u) << "not drawn again";
        const std::size_t x = scrolled.find('X');
        ASSERT_NE(x, std::string::npos) << "the last row not shown";
        const std::vector<int> before_x = lines_moved_to(scrolled.substr(0, x));
        ASSERT_FALSE(before_x.empty());
        EXPECT_EQ(before_x.back(), 24) << "the last row not on the last line";
        EXPECT_EQ(largest(lines_moved_to(scrolled)), 24);
        machine.text.clear_dirty();
        // Blank again: back to the top, drawn again.
        write_last_row(' ');
        const std::string back = frame.update(machine, false, 24);
        EXPECT_EQ(frame.view().first_line, 0);
        EXPECT_EQ(back.rfind(host::terminal::clear_screen, 0), 0u);
        machine.text.clear_dirty();
        // 25 lines never scroll.
        write_last_row('Y');
        whole.update(machine, false);
        EXPECT_EQ(whole.view().first_line, 0);
    }
}

constexpr uint8_t white = 0xE1;
constexpr uint8_t red = 0x41;

// A machine's text screen with text written at row 1 and only the cells of marked_text marked
// as written: the unmarked text is written first and its marks are taken.
std::unique_ptr<platform::Machine> machine_showing(int column, const char* text, uint8_t attribute,
                                                   int marked_column, const char* marked_text) {
    auto machine = std::make_unique<platform::Machine>();
    auto write = [&machine](int at, const char* bytes, uint8_t in) {
        machine->text.set_attribute(in);
        machine->text.set_position(1, at);
        machine->text.write(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes));
    };
    write(column, text, attribute);
    machine->text.clear_dirty();
    machine->graphics.clear_dirty();
    write(marked_column, marked_text, white);
    return machine;
}

// The characters of a frame, without its sequences.
std::string characters_of(const std::string& out) {
    std::string drawn;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "\x1B[") == 0) {
            i = out.find_first_of("Hm", i);
            continue;
        }
        drawn += out[i];
    }
    return drawn;
}

// A full-width character is drawn whole, and a cell's look can change with the other half of
// the character it shows: beside every cell written the frame looks at its neighbours too, and
// the second half of a character draws the whole character again. The machines here hold
// screens whose marks name only one cell of the change, so that nothing but the frame's own
// looking round finds the rest.
TEST(TerminalFrameNeighbours, TheHalvesOfAFullWidthCharacterAreDrawnTogether) {
    constexpr auto shown = sjis(u8"ル");
    struct Case {
        const char* what;
        // Written unmarked, then marked.
        int column;
        const char* text;
        uint8_t attribute;
        int marked_column;
        const char* marked_text;
        const char* drawn;  // the characters the frame writes, in order
    } cases[] = {
        // The left half overwritten: the right one, a blank now, is looked at from its left.
        {"a letter over the left half", 20, " ", white, 20, "A", "A "},
        // The character in another colour, its right half looked at from the cell right of it:
        // the left half, which no mark names, is drawn with it (its second column blanked
        // first).
        {"a new colour beside a mark", 20, shown.c_str(), red, 22, "B",
         " \u30EB"
         "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame frame(ColourMode::eight);
        const auto before = machine_showing(20, shown.c_str(), white, 0, "");
        frame.update(*before, true);
        const auto after =
            machine_showing(c.column, c.text, c.attribute, c.marked_column, c.marked_text);
        const std::string out = frame.update(*after, false);
        EXPECT_EQ(characters_of(out), c.drawn) << out;
    }
}

// What a terminal shows after the frames: a character and its two colours per cell, as a
// terminal that erases in its current background would have them. Colours as SGR gave them:
// 0..255, -1 for the terminal's own.
class TerminalModel {
  public:
    struct Cell {
        std::string glyph = " ";
        int foreground = -1, background = -1;
    };
    TerminalModel(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

    void apply(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            if (bytes.compare(i, 2, "\x1B[") == 0) {
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
                if (end >= bytes.size()) return;
                control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
                continue;
            }
            std::size_t length = 1;
            const unsigned char lead = static_cast<unsigned char>(bytes[i]);
            if (lead >= 0xF0)
                length = 4;
            else if (lead >= 0xE0)
                length = 3;
            else if (lead >= 0xC0)
                length = 2;
            put(bytes.substr(i, length));
            i += length;
        }
    }
    const Cell& at(int row, int column) const {
        return cells_[static_cast<std::size_t>(row * columns_ + column)];
    }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

  private:
    void control(const std::string& parameters, char final) {
        std::vector<int> numbers;
        for (std::size_t at = 0; at <= parameters.size();) {
            std::size_t end = parameters.find(';', at);
            if (end == std::string::npos) end = parameters.size();
            numbers.push_back(std::atoi(parameters.substr(at, end - at).c_str()));
            at = end + 1;
        }
        if (final == 'H') {
            row_ = std::max(numbers[0], 1) - 1;
            column_ = (numbers.size() > 1 ? std::max(numbers[1], 1) : 1) - 1;
        } else if (final == 'J') {
            for (Cell& cell : cells_) cell = Cell{" ", foreground_, background_};
        } else if (final == 'm') {
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                const int n = numbers[k];
                if (n == 0) foreground_ = background_ = -1;
                if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
                    (n == 38 ? foreground_ : background_) = numbers[k + 2];
                    k += 2;
                }
                if (n >= 30 && n <= 37) foreground_ = n - 30;
                if (n >= 40 && n <= 47) background_ = n - 40;
                if (n >= 90 && n <= 97) foreground_ = n - 90 + 8;
                if (n >= 100 && n <= 107) background_ = n - 100 + 8;
            }
        }
    }
    void put(const std::string& glyph) {
        if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) {
            ADD_FAILURE() << "written off the terminal at " << row_ << ", " << column_;
            return;
        }
        cells_[static_cast<std::size_t>(row_ * columns_ + column_)] =
            Cell{glyph, foreground_, background_};
        ++column_;
    }

    int rows_, columns_;
    std::vector<Cell> cells_;
    int row_ = 0, column_ = 0;
    int foreground_ = -1, background_ = -1;
};

// The board's colours in 256 colours: the grid's dots, the cursor, the two greys and reds.
constexpr int dot_colour = 67, cursor_colour = 189, black = 16;
constexpr int second_grey = 239, cross_red = 160, second_red = 88;

TerminalModel shown_on(Frame& frame, int rows, int columns) {
    TerminalModel model(rows, columns);
    model.apply(frame.update(platform::machine(), true, rows, columns));
    return model;
}

// The board cell (from 1) a point of the picture lies in, as the pointer rules take it.
std::pair<int, int> board_cell_at(int x, int y) {
    return {x / cell_size - board_origin_column + 1,
            (y - cell_top_margin) / cell_size - board_origin_row + 1};
}

// On 21 to 24 lines, with the cursor on each of a 30-row board's rows in turn: every text the
// machine shows is on the terminal where its row belongs (the title, the clues and runs of the
// cursor's column and row, its coordinates), and so is the cursor.
TEST_F(TerminalFrame, ShortTerminalsShowTheCursorsRowAndItsClues) {
    scratch_.write("BIG.RUR", rupa_test::blank_puzzle(27, 30, "Big", " 1, 2", " 3"));
    for (int board_row = 1; board_row <= 30; ++board_row) {
        std::string keys = "RETURN";
        for (int i = 1; i < board_row; ++i) keys += " DOWN";
        keys += " RIGHT z";
        ASSERT_TRUE(rupa_test::run_program_with_keys({"77777777777"}, keys).keys_ran_out);
        const platform::Machine& machine = platform::machine();
        for (int rows : {24, 23, 22, 21}) {
            SCOPED_TRACE("board row " + std::to_string(board_row) + ", " + std::to_string(rows) +
                         " lines");
            Frame frame(ColourMode::indexed_256);
            const TerminalModel model = shown_on(frame, rows, platform::text_columns);
            const int first = frame.view().first_line;
            int texts = 0;
            for (int row = 0; row < platform::text_rows; ++row)
                for (int column = 0; column < platform::text_columns; ++column) {
                    const platform::TextCell& cell = machine.text.cell(row, column);
                    if (cell.kind != platform::CellKind::single || cell.byte1 <= ' ' ||
                        cell.byte1 >= 0x7F)
                        continue;
                    ++texts;
                    const int line = row - first;
                    ASSERT_TRUE(line >= 0 && line < rows) << "text row " << row << " not shown";
                    EXPECT_EQ(model.at(line, column).glyph, std::string(1, char(cell.byte1)))
                        << "text row " << row << ", column " << column;
                }
            EXPECT_GT(texts, 20) << "the clues, runs, title and coordinates";
            const PuzzleState& puzzle = sys().puzzle;
            const int line = puzzle.cursor_row / 2 - first;
            ASSERT_TRUE(line >= 0 && line < rows) << "the cursor's row not shown";
            const TerminalModel::Cell& cursor = model.at(line, puzzle.cursor_column);
            EXPECT_TRUE(cursor.foreground == cursor_colour || cursor.background == cursor_colour)
                << cursor.glyph;
        }
    }
    // A text on row 21 (a save's message) moves the window of 21 lines one down.
    platform::Machine& machine = platform::machine();
    Frame frame(ColourMode::indexed_256);
    frame.update(machine, true, 21);
    EXPECT_EQ(frame.view().first_line, 0);
    machine.text.set_attribute(white);
    machine.text.set_position(21, 40);
    machine.text.write(reinterpret_cast<const uint8_t*>("BIG.RSR"), 7);
    TerminalModel model(21, platform::text_columns);
    model.apply(frame.update(machine, false, 21));
    EXPECT_EQ(frame.view().first_line, 1);
    EXPECT_EQ(model.at(20, 40).glyph, "B");
    EXPECT_EQ(model.at(0, 20).glyph, "\u03C8") << "the program's title on the first line";
}

// Larger than the picture: the picture as at 80 x 25, cell for cell, in the middle; the rest
// black spaces (but for the key legend, where it has room).
TEST_F(TerminalFrame, ALargerTerminalShowsThePictureCentredInBlack) {
    ASSERT_TRUE(rupa_test::run_program_with_keys({"77777777777"}, "RETURN z RIGHT x").keys_ran_out);
    Frame at_size(ColourMode::indexed_256);
    const TerminalModel picture = shown_on(at_size, platform::text_rows, platform::text_columns);
    struct Case {
        int columns, rows, left, top;
    } cases[] = {
        {120, 40, 20, 7}, {100, 30, 10, 2}, {81, 26, 0, 0}, {159, 41, 39, 8}, {160, 41, 40, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        Frame frame(ColourMode::indexed_256);
        const TerminalModel model = shown_on(frame, c.rows, c.columns);
        const host::terminal::View& view = frame.view();
        EXPECT_EQ(view.scale, 1);
        EXPECT_EQ(view.left, c.left);
        EXPECT_EQ(view.top, c.top);
        for (int row = 0; row < c.rows; ++row)
            for (int column = 0; column < c.columns; ++column) {
                const TerminalModel::Cell& cell = model.at(row, column);
                const int r = row - c.top, k = column - c.left;
                if (r >= 0 && r < platform::text_rows && k >= 0 && k < platform::text_columns) {
                    const TerminalModel::Cell& expected = picture.at(r, k);
                    ASSERT_EQ(cell.glyph, expected.glyph) << row << ", " << column;
                    ASSERT_EQ(cell.background, expected.background) << row << ", " << column;
                    if (cell.glyph != " ") {
                        ASSERT_EQ(cell.foreground, expected.foreground) << row << ", " << column;
                    }
                    continue;
                }
                const bool legend = view.has_legend() && row >= view.legend_line &&
                                    row < view.legend_line + host::terminal::legend_line_count &&
                                    column >= view.legend_column &&
                                    column < view.legend_column + host::terminal::legend_width;
                if (!legend) {
                    ASSERT_EQ(cell.glyph, " ") << row << ", " << column;
                }
                ASSERT_EQ(cell.background, black) << row << ", " << column;
            }
    }
}

// From 160 x 42 the picture is doubled: each board cell is two columns of a line of its own,
// drawn whole in each (fills in two greys by turns, crosses red, the cursor light blue, an
// empty cell a dot on black), and a click on either column picks that cell, no key held.
TEST_F(TerminalFrame, TheDoubledPictureHasACellForEachCell) {
    ASSERT_TRUE(
        rupa_test::run_program_with_keys({"77777777777"}, "RETURN z RIGHT z RIGHT x DOWN DOWN")
            .keys_ran_out);
    const PuzzleState& puzzle = sys().puzzle;
    struct Case {
        int columns, rows, left, top, first;
    } cases[] = {{160, 50, 0, 0, 0}, {171, 56, 5, 3, 0}, {160, 42, 0, 0, 0}, {160, 45, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        Frame frame(ColourMode::indexed_256);
        const TerminalModel model = shown_on(frame, c.rows, c.columns);
        const host::terminal::View& view = frame.view();
        ASSERT_EQ(view.scale, 2);
        EXPECT_EQ(view.left, c.left);
        EXPECT_EQ(view.top, c.top);
        EXPECT_EQ(view.first_line, c.first);
        const host::terminal::MouseGeometry geometry =
            host::terminal::character_geometry({}, false, view);
        std::vector<int> fill_greys;
        for (int row = 1; row <= puzzle.height; ++row)
            for (int column = 1; column <= puzzle.width; ++column) {
                SCOPED_TRACE("cell " + std::to_string(column) + ", " + std::to_string(row));
                const int line = view.top + board_origin_row + row - 1 - view.first_line;
                const int left = view.left + 2 * (board_origin_column + column - 1);
                const TerminalModel::Cell &first = model.at(line, left),
                                          &second = model.at(line, left + 1);
                const bool cursor = puzzle.cursor_column == board_origin_column + column - 1 &&
                                    puzzle.cursor_row == board_origin_row + row - 1;
                if (cursor) {
                    EXPECT_EQ(first.background, cursor_colour);
                    EXPECT_EQ(second.background, cursor_colour);
                } else if (puzzle.cells[column][row] == cell_filled) {
                    EXPECT_EQ(first.glyph + second.glyph, "  ");
                    EXPECT_EQ(first.background, second.background);
                    EXPECT_NE(first.background, black);
                    fill_greys.push_back(first.background);
                } else if (puzzle.cells[column][row] == cell_crossed) {
                    EXPECT_EQ(first.glyph + second.glyph, "  ");
                    EXPECT_TRUE(first.background == cross_red || first.background == second_red);
                    EXPECT_EQ(second.background, first.background);
                } else {
                    EXPECT_EQ(first.glyph, "\u2820");
                    EXPECT_EQ(first.foreground, dot_colour);
                    EXPECT_EQ(first.background, black);
                    EXPECT_EQ(second.background, black);
                }
                for (int half = 0; half < 2; ++half) {
                    const host::terminal::MouseReport click{0, left + half + 1, line + 1};
                    const std::optional<host::PointerEvent> event =
                        host::terminal::pointer_of_report(click, geometry);
                    ASSERT_TRUE(event.has_value());
                    EXPECT_EQ(board_cell_at(event->x, event->y), std::make_pair(column, row))
                        << "half " << half;
                    EXPECT_EQ(event->other_y, -1);
                }
            }
        ASSERT_EQ(fill_greys.size(), 2u);
        EXPECT_NE(fill_greys[0], fill_greys[1]) << "neighbouring fills in one grey";
        EXPECT_TRUE(fill_greys[0] == second_grey || fill_greys[1] == second_grey);
    }
}

// Where the view puts the picture and which of its lines it shows: a table of terminals, of
// what shows something and of the focus.
TEST(TerminalView, PlacesThePictureAndChoosesItsLines) {
    using host::terminal::LineSpan;
    struct Case {
        const char* what;
        int columns, rows, scale;
        LineSpan content;
        int focus, previous;
        int left, top, first, lines;
    } cases[] = {
        {"the size of the picture", 80, 25, 1, {1, 20}, 12, 0, 0, 0, 0, 25},
        {"24 lines, a blank last row", 80, 24, 1, {1, 20}, 12, 0, 0, 0, 0, 24},
        {"24 lines, something on the last row", 80, 24, 1, {1, 24}, 12, 0, 0, 0, 1, 24},
        {"21 lines hold rows 1 to 21", 80, 21, 1, {1, 21}, 12, 0, 0, 0, 1, 21},
        {"21 lines hold rows 0 to 20", 80, 21, 1, {0, 20}, 12, 0, 0, 0, 0, 21},
        {"too much: the focus at the bottom", 80, 21, 1, {0, 24}, 24, 0, 0, 0, 4, 21},
        {"too much: the focus above the window", 80, 21, 1, {0, 24}, 1, 4, 0, 0, 1, 21},
        {"too much: the focus in the window, it stays", 80, 21, 1, {0, 24}, 10, 3, 0, 0, 3, 21},
        {"too much: no further than the content", 80, 21, 1, {2, 24}, 10, 0, 0, 0, 2, 21},
        {"centred", 120, 40, 1, {1, 20}, 12, 0, 20, 7, 0, 25},
        {"centred, odd sizes", 99, 30, 1, {1, 20}, 12, 0, 9, 2, 0, 25},
        {"doubled", 160, 50, 2, {2, 41}, 24, 0, 0, 0, 0, 50},
        {"doubled and centred", 170, 60, 2, {2, 41}, 24, 0, 5, 5, 0, 50},
        {"doubled, 42 lines", 160, 42, 2, {2, 43}, 24, 0, 0, 0, 2, 42},
        {"doubled, tmux's status line", 160, 49, 2, {2, 41}, 24, 0, 0, 0, 0, 49},
    };
    for (const Case& c : cases) {
        const host::terminal::View view = host::terminal::choose_view(
            c.columns, c.rows, c.scale, c.content, c.focus, c.previous, false);
        EXPECT_EQ(view.scale, c.scale) << c.what;
        EXPECT_EQ(view.left, c.left) << c.what;
        EXPECT_EQ(view.top, c.top) << c.what;
        EXPECT_EQ(view.first_line, c.first) << c.what;
        EXPECT_EQ(view.lines, c.lines) << c.what;
    }
    struct Size {
        int columns, rows, scale;
    } sizes[] = {{80, 25, 1}, {159, 50, 1}, {160, 41, 1}, {160, 42, 2}, {300, 100, 2}};
    for (const Size& size : sizes)
        EXPECT_EQ(host::terminal::view_scale(size.columns, size.rows), size.scale)
            << size.columns << " x " << size.rows;
}

// What the view keeps in sight: the board's cursor while a board is loaded (its block's line),
// else the text row last written.
TEST_F(TerminalFrame, TheFocusIsTheCursorInPlay) {
    ASSERT_TRUE(rupa_test::run_program_with_keys({"77777777777"}, "").keys_ran_out);
    const platform::Machine& machine = platform::machine();
    EXPECT_EQ(host::terminal::focus_line(machine, 1), machine.text.row());
    EXPECT_EQ(host::terminal::focus_line(machine, 2), 2 * machine.text.row());
    ASSERT_TRUE(rupa_test::run_program_with_keys({"77777777777"}, "RETURN DOWN DOWN").keys_ran_out);
    const int block = board_origin_row + 2;  // board row 3
    EXPECT_EQ(host::terminal::focus_line(machine, 1), block / 2);
    EXPECT_EQ(host::terminal::focus_line(machine, 2), block);
    const host::terminal::LineSpan content = host::terminal::content_lines(machine, 1);
    EXPECT_EQ(content.first, 1) << "the program's title";
    EXPECT_EQ(content.last, 17) << "the rule under the row's clues (no runs yet)";
    EXPECT_EQ(host::terminal::content_lines(machine, 2).first, 2);
    EXPECT_EQ(host::terminal::content_lines(machine, 2).last, 35);
}

// At scale 1 a character shows two board rows: a click with no key held picks the upper, one
// with ALT the lower, wherever the view puts the picture (centred, or a window of its lines).
TEST(TerminalView, ClicksOnCharactersPickTheirBoardRows) {
    struct Case {
        const char* what;
        int columns, rows;
        host::terminal::LineSpan content;
    } cases[] = {
        {"80 x 25", 80, 25, {1, 20}},
        {"centred at 120 x 40", 120, 40, {1, 20}},
        {"24 lines, one row down", 80, 24, {1, 24}},
        {"21 lines, one row down", 80, 21, {1, 21}},
    };
    for (const Case& c : cases) {
        const host::terminal::View view =
            host::terminal::choose_view(c.columns, c.rows, 1, c.content, 12, 0, true);
        const host::terminal::MouseGeometry geometry =
            host::terminal::character_geometry({}, false, view);
        for (int row = 1; row <= max_board_height; ++row)
            for (int column = 1; column <= max_board_width; column += 13) {
                const int block = board_origin_row + row - 1;
                const int line = view.top + block / 2 - view.first_line;
                const int x = view.left + board_origin_column + column - 1;
                const bool lower = block % 2 == 1;
                const host::terminal::MouseReport click{lower ? 8 : 0, x + 1, line + 1};
                const std::optional<host::PointerEvent> event =
                    host::terminal::pointer_of_report(click, geometry);
                ASSERT_TRUE(event.has_value());
                EXPECT_EQ(board_cell_at(event->x, event->y), std::make_pair(column, row))
                    << c.what << ": cell " << column << ", " << row;
                EXPECT_EQ(board_cell_at(event->x, event->other_y).second, lower ? row - 1 : row + 1)
                    << c.what << ": the other half";
            }
    }
}

}  // namespace
