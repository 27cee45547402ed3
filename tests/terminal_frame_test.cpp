// The character frame on a terminal one line short of the PC-98's 25 rows.
#include "host/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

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
        EXPECT_EQ(frame.first_row(), 0);
        // Terminal lines count from 1, so 24 is the bottom line here.
        EXPECT_EQ(largest(lines_moved_to(full)), 24) << "the 24th row is drawn, no 25th";
        // The title on the second row, where it is at 25 lines.
        Frame whole(ColourMode::indexed_256);
        const std::string at_25 = whole.update(machine, true);
        // The shorter frame has to be a prefix of the longer one: rows are sent from the top down,
        // and the 25th adds bytes at the end alone.
        EXPECT_EQ(full, at_25.substr(0, full.size())) << "the same frame, one row short";
        // With the dirty marks cleared, the letter written next is the one change the following
        // update can find.
        machine.text.clear_dirty();
        machine.graphics.clear_dirty();

        // Something on the last row: it is shown, the view one line down, all drawn again.
        write_last_row('X');
        const std::string scrolled = frame.update(machine, false, 24);
        EXPECT_EQ(frame.first_row(), 1);
        EXPECT_EQ(scrolled.rfind(host::terminal::clear_screen, 0), 0u) << "not drawn again";
        const std::size_t x = scrolled.find('X');
        ASSERT_NE(x, std::string::npos) << "the last row not shown";
        // The last cursor move ahead of the X is the one that placed it. Moves behind it belong to
        // other text and are cut off.
        const std::vector<int> before_x = lines_moved_to(scrolled.substr(0, x));
        ASSERT_FALSE(before_x.empty());
        EXPECT_EQ(before_x.back(), 24) << "the last row not on the last line";
        EXPECT_EQ(largest(lines_moved_to(scrolled)), 24);
        machine.text.clear_dirty();
        // Blank again: back to the top, drawn again.
        write_last_row(' ');
        const std::string back = frame.update(machine, false, 24);
        EXPECT_EQ(frame.first_row(), 0);
        EXPECT_EQ(back.rfind(host::terminal::clear_screen, 0), 0u);
        machine.text.clear_dirty();
        // 25 lines never scroll.
        write_last_row('Y');
        // This frame last saw the screen before the X, the blank and the Y, and it is updated
        // without a line count.
        whole.update(machine, false);
        EXPECT_EQ(whole.first_row(), 0);
    }
}

}  // namespace
