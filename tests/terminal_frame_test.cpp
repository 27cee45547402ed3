// The character frame on a terminal one line short of the PC-98's 25 rows.
#include "host/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc98/sjis_literal.h"
#include "platform/machine.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using host::terminal::ColourMode;
using host::terminal::Frame;

// The terminal lines that the frame's cursor moves go to.
std::vector<int> lines_moved_to(const std::string& bytes) {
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

}  // namespace
