/*
 * Checks that plain strings and formatted output reach the emulated text screen as one console.
 * The tests set a position, write through one route or both, then read the characters, the
 * attribute or the final position back from the machine. That position and attribute are state
 * shared by both routes, so a test sets the position before it writes. Rows are 80 columns wide,
 * and longer text runs on into the next row.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc98/console.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/test_machine.h"

namespace {

using rupa_test::MachineTest;
using rupa_test::screen_text;

class ConsoleTest : public MachineTest {};

TEST_F(ConsoleTest, EmptyStringWritesNothingAndKeepsThePosition) {
    set_text_position(text_position(6, 3));
    write_console_string("");
    EXPECT_EQ(platform::machine().text.row(), 6);
    EXPECT_EQ(platform::machine().text.column(), 3);
}

TEST_F(ConsoleTest, A127ByteTextIsWrittenWhole) {
    const std::string text(127, 'k');
    set_text_position(text_position(0, 0));
    write_console_string(text.c_str());
    // 80 on row 0, 47 on row 1.
    EXPECT_EQ(screen_text(1, 46, 1), "k");
    // The text ends at column 46, so a blank here shows that nothing was written past the 127th
    // byte.
    EXPECT_EQ(screen_text(1, 47, 1), " ");
}

TEST_F(ConsoleTest, DollarEndsTheString) {
    set_text_position(text_position(2, 0));
    write_console_string("ab$cd");
    EXPECT_EQ(screen_text(2, 0, 4), "ab  ");
}

TEST_F(ConsoleTest, PositionAndAttributeAreSharedByBothRoutes) {
    struct Case {
        const char* name;
        bool formatted_first;
    } cases[] = {{"formatted output, then a string", true},
                 {"a string, then formatted output", false}};
    for (const Case& c : cases) {
        // Both orders expect the same text, so the second must not find what the first left on the
        // screen.
        rupa_test::switch_on_machine();
        set_text_attribute(0x81);
        set_text_position(0x0603);  // row 6, column 3
        if (c.formatted_first) {
            console_printf("%d", 12);
            write_console_string("ab");
        } else {
            write_console_string("12");
            console_printf("%s", "ab");
        }
        EXPECT_EQ(screen_text(6, 3, 4), "12ab") << c.name;
        // Column 6 holds the last of the four characters, so this checks the attribute on
        // whichever route wrote second.
        EXPECT_EQ(platform::machine().text.cell(6, 6).attribute, 0x81) << c.name;
    }
}

TEST_F(ConsoleTest, TopLeftPositionIsZero) {
    set_text_position(0x0000);
    console_printf("Z");
    EXPECT_EQ(screen_text(0, 0, 1), "Z");
}

// The value returned is the earlier argument itself, not a visible flag: 5 comes back as 5. The
// first call returns 0, the value held at the start.
TEST_F(ConsoleTest, ShowTextCursorReturnsThePreviousArgument) {
    EXPECT_EQ(show_text_cursor(0), 0);
    EXPECT_FALSE(platform::machine().text_cursor_visible);
    EXPECT_EQ(show_text_cursor(1), 0);
    EXPECT_TRUE(platform::machine().text_cursor_visible);
    EXPECT_EQ(show_text_cursor(5), 1);
    EXPECT_EQ(show_text_cursor(0), 5);
}

TEST_F(ConsoleTest, LongFormattedOutputIsWrittenWhole) {
    const std::string text(700, 'w');
    set_text_position(0);
    console_printf("%s!", text.c_str());
    // 701 characters with the exclamation mark: 8 full rows of 80, then 61 more.
    EXPECT_EQ(platform::machine().text.row(), 8);
    EXPECT_EQ(platform::machine().text.column(), 61);
}

}  // namespace
