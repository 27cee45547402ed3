/*
 * Checks how the program turns its command line into settings and what it leaves behind when it
 * ends. The EntryTest cases call the code directly or run the program in this process with
 * scripted keys, then read the result through sys() and platform::machine(). The HeadlessRunner
 * cases start the real binary through the shell, so their evidence is the exit status and the dump
 * files. Those dumps have relative names, so the child and the test must share a working
 * directory.
 */
#include "app/entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/colour_roles.h"
#include "pc98/console.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/disk_files.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"
#include "support/text_search.h"

namespace {

using rupa_test::lines_of;

using rupa_test::read_all;

using rupa_test::run_program_with_keys;
using rupa_test::screen_text;

class EntryTest : public rupa_test::MachineTest {};

// Each role reads one fixed position of the colour string, and the digit there is an index into
// attribute_table. In "4567xyz12w3" the list takes position 0 (4), figure 1 (5), clock 2 (6),
// coordinate 3 (7), title 7 (1), heading 8 (2) and rule 10 (3). A position past the end, or one
// without a digit, gives index 0.
TEST_F(EntryTest, ColourRolesComeFromTheirPositions) {
    struct Case {
        const char* name;
        const char* colour_string;
        int title, list, heading, figure, rule, clock, coordinate;  // attribute-table indices
    } cases[] = {
        {"empty string", "", 0, 0, 0, 0, 0, 0, 0},
        {"300: position 3 is the end", "300", 0, 3, 0, 0, 0, 0, 0},
        {"all seven positions", "4567xyz12w3", 1, 4, 2, 5, 3, 6, 7},
        {"letters and blanks select 0", "a b c d e f", 0, 0, 0, 0, 0, 0, 0},
        {"digits 8 and 9", "89898989898", 9, 8, 8, 9, 8, 8, 9},
    };
    for (const Case& c : cases) {
        sys().console.attribute_table[8] = 0x03;  // tell entries 8 and 9 apart from 0 and 1
        sys().console.attribute_table[9] = 0x05;
        choose_colour_roles(c.colour_string);
        EXPECT_EQ(sys().colours.title_colour, sys().console.attribute_table[c.title]) << c.name;
        EXPECT_EQ(sys().colours.list_colour, sys().console.attribute_table[c.list]) << c.name;
        EXPECT_EQ(sys().colours.heading_colour, sys().console.attribute_table[c.heading]) << c.name;
        EXPECT_EQ(sys().colours.figure_colour, sys().console.attribute_table[c.figure]) << c.name;
        EXPECT_EQ(sys().colours.rule_colour, sys().console.attribute_table[c.rule]) << c.name;
        EXPECT_EQ(sys().colours.clock_colour, sys().console.attribute_table[c.clock]) << c.name;
        EXPECT_EQ(sys().colours.coordinate_colour, sys().console.attribute_table[c.coordinate])
            << c.name;
    }
}

// A lone argument is taken as colours, so "300" leaves n at 500 and its first digit, 3, gives the
// list 0x61. In " -12x" the leading blank is skipped and reading stops at the x, which gives -12.
TEST_F(EntryTest, ArgumentCountDecidesNAndTheTable) {
    rupa_test::ScratchDirectory directory;
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int16_t n;
        int16_t list;
    } cases[] = {
        {"no argument", {}, 500, 0x01},
        {"one argument is the colour string", {"300"}, 500, 0x61},
        {"two arguments: n and colours", {" -12x", "2"}, -12, 0x41},
        {"two arguments: /N selects nothing", {"7", "/N"}, 7, 0x01},
        {"three arguments: the alternate table", {"9", "anything", "2"}, 9, 0xE1},
    };
    for (const Case& c : cases) {
        run_program_with_keys(c.arguments, "RETURN");
        EXPECT_EQ(sys().play.program_n, c.n) << c.name;
        EXPECT_EQ(sys().colours.list_colour, c.list) << c.name;
    }
    // After the copy, entries 6 and 7 both hold white.
    run_program_with_keys({"1", "2", "3"}, "RETURN");
    EXPECT_EQ(sys().console.attribute_table[6], 225);
    EXPECT_EQ(sys().console.attribute_table[7], 225);
}

TEST_F(EntryTest, NoMatchingFileEndsAfterItsMessage) {
    rupa_test::ScratchDirectory directory;
    const auto result = run_program_with_keys({"7"}, "SNAP:x SPACE");
    EXPECT_EQ(result.status, 1);
    // A run cut off midway has the cursor hidden and key 25 defined as 05 (see the last test), so
    // both must be put back on this early exit too.
    EXPECT_EQ(platform::machine().keyboard.definition(25), platform::default_key_definition(25));
    EXPECT_TRUE(platform::machine().text_cursor_visible);
}

// The real runner, as a child process: the usage screen at its places, then blanked.
TEST(HeadlessRunner, FourArgumentsShowTheUsageScreenAndLeaveTheKeysAlone) {
    rupa_test::ScratchDirectory directory;
    const std::string command = std::string(RUPA_HEADLESS_BIN) +
                                " --keys 'SNAP:usage SPACE' --text t.txt --state s.txt -- 1 2 3 4"
                                " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status; WEXITSTATUS has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // usage.txt is the screen as SNAP caught it before SPACE; t.txt below is the screen at the
    // end.
    const auto usage = lines_of(read_all("usage.txt"));
    ASSERT_EQ(usage.size(), 25u);
    // Offsets and lengths count UTF-8 bytes: 13 characters of 3 bytes make 39. The start equals
    // the screen column only because single-byte blanks precede it.
    EXPECT_EQ(usage[4].substr(17, 3 * 13), "パラメータが多すぎますよ。");
    EXPECT_EQ(usage[6].substr(17, 15), "使用方法は");
    EXPECT_EQ(usage[8].substr(20, 17), "ψRUPA.EXE n [/N]");
    EXPECT_EQ(usage[10].substr(20, 16), " 1 <= n <= 32767");
    EXPECT_EQ(usage[12].substr(30, 9), "です。");
    const auto after = lines_of(read_all("t.txt"));
    ASSERT_EQ(after.size(), 25u);
    for (int row : {4, 6, 8, 10, 12}) EXPECT_EQ(after[row], std::string(80, ' ')) << row;
    const std::string state = read_all("s.txt");
    // The newline is part of the search: without it "exit: 1" would also match "exit: 124".
    EXPECT_NE(state.find("exit: 1\n"), std::string::npos);
    EXPECT_NE(state.find("cursor: shown\n"), std::string::npos);
    EXPECT_NE(state.find("graphics: off\n"), std::string::npos);
    EXPECT_NE(state.find("keydef 23: 1B 50 00 00 00 00\n"), std::string::npos);
    EXPECT_NE(state.find("keydef 21: 00 00 00 00 00 00\n"), std::string::npos);
}

TEST(HeadlessRunner, KeysRunningOutExitWith124AndStillWriteTheDumps) {
    rupa_test::ScratchDirectory directory;
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    const std::string command =
        std::string(RUPA_HEADLESS_BIN) +
        " --time 09:05:07 --keys 'RETURN TICK' --text t.txt --state s.txt --planes p.bin 7"
        " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 124);
    const auto text = lines_of(read_all("t.txt"));
    ASSERT_EQ(text.size(), 25u);
    // The clock starts at 09:05:07 and the single TICK moves it on by one second.
    EXPECT_EQ(text[6].substr(3, 8), "09:05:08");
    const std::string state = read_all("s.txt");
    EXPECT_NE(state.find("exit: none\n"), std::string::npos);
    EXPECT_NE(state.find("cursor: hidden\n"), std::string::npos);
    EXPECT_NE(state.find("graphics: on\n"), std::string::npos);
    EXPECT_NE(state.find("keydef 25: 05 00 00 00 00 00\n"), std::string::npos);
    // Four planes of 640 x 400 dots at one bit each: 640 * 400 / 8 = 32000 bytes per plane.
    EXPECT_EQ(read_all("p.bin").size(), 4u * 32000u);
}

}  // namespace
