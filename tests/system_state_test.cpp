// The system's state as one System: a fresh one is the program at start, the procedures work
// on the System they are pointed at, and a run's marks stay in the System that ran it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/puzzle_reader.h"
#include "files/saved_game.h"
#include "platform/dos_directory.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"
#ifdef RUPA_RURTOOL_BIN
#include "rurtool/puzzle_load.h"
#endif

namespace {

using rupa_test::run_program_with_keys;

TEST(SystemState, AFreshSystemIsTheProgramAtStart) {
    const System fresh{};
    const int16_t power_on_table[attribute_table_size] = {0x01, 0x21, 0x41, 0x61, 0x81, 0xA1,
                                                          0xC1, 0xE1, 0x01, 0x21, 0x41, 0x61,
                                                          0x81, 0xA1, 0xC1, 0xE1};
    // Entries 0 and 8 match the power-on table; the other fourteen differ, so any of those tells
    // which table is in use.
    const int16_t alternate_table[attribute_table_size] = {0x01, 0xE1, 0xE1, 0xE1, 0xE1, 0xE1,
                                                           0xE1, 0xE1, 0x01, 0xE1, 0xE1, 0xE1,
                                                           0xE1, 0xE1, 0xE1, 0xE1};
    for (int i = 0; i < attribute_table_size; ++i) {
        EXPECT_EQ(fresh.console.attribute_table[i], power_on_table[i]) << i;
        EXPECT_EQ(fresh.console.alternate_attribute_table[i], alternate_table[i]) << i;
    }
    // The file list starts on its first name.
    EXPECT_EQ(fresh.files.page, 1);
    // Positions in the file list count from 1, so the first name is file_list[1] and a start value
    // of 0 would point before it.
    EXPECT_EQ(fresh.files.page_position, 1);
    EXPECT_EQ(fresh.files.previous_position, 1);
    EXPECT_EQ(fresh.files.file_count, 0);
    EXPECT_FALSE(fresh.files.chosen_file_unreadable);
    // Everything else is zero.
    const PuzzleState& puzzle = fresh.puzzle;
    for (const auto& column : puzzle.cells)
        for (int16_t cell : column) EXPECT_EQ(cell, 0);
    EXPECT_EQ(puzzle.width, 0);
    EXPECT_EQ(puzzle.height, 0);
    EXPECT_EQ(puzzle.title[0], '\0');
    EXPECT_EQ(fresh.colours.list_colour, 0);
    EXPECT_EQ(fresh.clock.shown_second, 0);
    EXPECT_EQ(fresh.console.text_cursor_state, 0);
    EXPECT_EQ(fresh.keys.saved_key_definitions[9][0], 0);
    EXPECT_EQ(fresh.play.previous_cursor_column, 0);
}

// The scratch directory is a member, so it is made and current before SetUp switches the machine
// on, and it is removed only after the test body has ended. Files written to it are therefore
// found by their bare names.
class SystemStateTest : public rupa_test::MachineTest {
  protected:
    rupa_test::ScratchDirectory directory_;
};

TEST_F(SystemStateTest, AssigningAFreshSystemForgetsTheWholeRun) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    // RETURN opens the only file in the list, z fills the cell at column 1, row 1, and DOWN moves
    // the cursor one row on. The checks below look for the trace of each key.
    run_program_with_keys({"1", "/N", "75640006304"}, "RETURN z DOWN");
    // The run left its marks in every part.
    ASSERT_EQ(sys().puzzle.width, 5);
    ASSERT_EQ(sys().puzzle.cells[1][1], cell_filled);
    ASSERT_EQ(sys().files.file_count, 1);
    ASSERT_STREQ(sys().files.save_name, "SAMPLE.RSR");
    ASSERT_NE(sys().colours.list_colour, 0);
    ASSERT_EQ(sys().console.attribute_table[1], 0xE1);        // the alternate table, copied over
    ASSERT_EQ(sys().keys.saved_key_definitions[2][0], 0x1B);  // INS, key 23, saved
    ASSERT_EQ(sys().play.previous_cursor_row, board_origin_row + 1);
    ASSERT_EQ(sys().play.program_n, 1);
    sys() = System{};
    EXPECT_EQ(sys().puzzle.width, 0);
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_empty);
    EXPECT_EQ(sys().files.file_count, 0);
    EXPECT_EQ(sys().files.file_list[1][0], '\0');
    EXPECT_EQ(sys().files.save_name[0], '\0');
    EXPECT_EQ(sys().colours.list_colour, 0);
    // The starting value here is 0x21, not zero, so this shows that the assignment brings back the
    // initial tables and does not merely clear the memory.
    EXPECT_EQ(sys().console.attribute_table[1], 0x21);
    EXPECT_EQ(sys().keys.saved_key_definitions[2][0], 0);
    EXPECT_EQ(sys().play.previous_cursor_row, 0);
    EXPECT_EQ(sys().play.program_n, 0);
}

TEST_F(SystemStateTest, TheReadersFillTheSystemTheyAreGiven) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    // Taken before any SystemInUse exists, so it names the program's own System and can be
    // compared with sys() once the guards are gone.
    System& program = sys();
    System own;
    System inner;
    {
        // While the guard lives, sys() returns the System given to it; its end brings back the one
        // before. Guards must end in the reverse order of their making, which the nested blocks
        // ensure.
        const SystemInUse in_use(own);
        EXPECT_EQ(&sys(), &own);
        {
            const SystemInUse nested(inner);
            EXPECT_EQ(&sys(), &inner);
        }
        EXPECT_EQ(&sys(), &own) << "back at the one used before";
    }
    EXPECT_EQ(&sys(), &program);
    // sys() is the program's System again here, so the readers can reach own only through their
    // parameter. The size pass has to come first, because clue_pass_wanted decides by the width
    // and height it stores.
    size_pass(own, "SAMPLE.RUR");
    ASSERT_TRUE(clue_pass_wanted(own));
    clue_pass(own, "SAMPLE.RUR");
    EXPECT_EQ(own.puzzle.width, 5);
    EXPECT_EQ(own.puzzle.height, 4);
    EXPECT_EQ(own.puzzle.row_clues[1][1], 2);
    EXPECT_EQ(own.puzzle.column_clues[2][1], 2);
    // The title keeps the line feed that ends it in the file.
    EXPECT_EQ(std::string(own.puzzle.title), "Sample\n");
    // The two Systems not passed to the readers must still be untouched: inner was in use for a
    // while, and program is in use now.
    EXPECT_EQ(inner.puzzle.width, 0);
    EXPECT_EQ(program.puzzle.width, 0);
    EXPECT_EQ(program.files.file_list[1][0], '\0');
}

TEST_F(SystemStateTest, TheCluePassRunsForBoardsUpToTwentySevenByThirtyOne) {
    struct Case {
        int width;
        int height;
        bool wanted;
    };
    // Each limit is tried alone: 28 x 1 fails by its width only and 1 x 32 by its height only,
    // while 27 x 31 meets both limits exactly and still passes.
    const Case cases[] = {{1, 1, true},   {27, 30, true}, {27, 31, true},
                          {28, 1, false}, {1, 32, false}, {28, 32, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Only the size is set, with no file read, since the answer depends on these two fields.
        sys().puzzle.width = static_cast<int16_t>(c.width);
        sys().puzzle.height = static_cast<int16_t>(c.height);
        EXPECT_EQ(clue_pass_wanted(sys()), c.wanted);
    }
}

// After F the blanks of the title's row take the list colour; at start they keep the colour
// the file list cleared them in.
TEST_F(SystemStateTest, TheTitleRowAfterANewGameIsInTheListColour) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    constexpr const char* red_list = "25640006304";  // list colour red, 0x41
    constexpr int16_t cleared = 0xE1, red = 0x41;
    struct Case {
        const char* keys;
        int16_t blanks;
    };
    // The second case opens the puzzle, returns to the file list with F and opens it again, so its
    // title is drawn after the list colour has been used.
    const Case cases[] = {{"RETURN", cleared}, {"RETURN F RETURN", red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        run_program_with_keys({red_list}, c.keys);
        const auto& text = platform::machine().text;
        EXPECT_EQ(rupa_test::screen_text(3, 14, 6), "Sample");
        // The six letters of "Sample" fill columns 14 to 19 and are red in both cases; only the
        // blanks from column 20 on tell the cases apart.
        for (int column = 14; column < 20; ++column)
            EXPECT_EQ(text.cell(3, column).attribute, red) << column;
        for (int column = 20; column <= 43; ++column)
            EXPECT_EQ(text.cell(3, column).attribute, c.blanks) << column;
    }
}

#ifdef RUPA_RURTOOL_BIN
TEST_F(SystemStateTest, RurtoolReadsIntoASystemOfItsOwn) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    // The marks differ from what SAMPLE.RUR holds, 9 against its width of 5 and another file name,
    // so a load that wrote into the program's System would show.
    sys().puzzle.width = 9;
    std::strcpy(sys().files.file_list[1], "OTHER.RUR");
    auto& text = platform::machine().text;
    // The position is set first so that the mark lands in cell (0, 0), where it is looked for
    // after the load.
    text.set_position(0, 0);
    const uint8_t mark = 'A';
    text.write(&mark, 1);
    const rurtool::LoadedPuzzle puzzle = rurtool::load_puzzle("SAMPLE.RUR");
    EXPECT_EQ(puzzle.width, 5);
    EXPECT_EQ(puzzle.height, 4);
    // The program's own state and the machine are as they were.
    EXPECT_EQ(sys().puzzle.width, 9);
    EXPECT_STREQ(sys().files.file_list[1], "OTHER.RUR");
    EXPECT_EQ(text.cell(0, 0).byte1, 'A');
    EXPECT_TRUE(platform::machine().memory_files.by_dos_name.empty()) << "the bytes are let go";
    EXPECT_EQ(platform::dos_folder(), "") << "the file service is back in the current directory";
}
#endif

}  // namespace
