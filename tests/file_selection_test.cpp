/*
 * Key scripts drive the whole program here, and the checks then read what it left in the shared
 * state and on the text screen. A test fills a scratch directory first, because the program lists
 * that directory when it starts. A second run in the same test starts over from the list with the
 * files as the earlier run left them. List position n stands on text row n + 4, sixteen names to a
 * page, so position 16 is checked on row 20.
 */
#include "files/file_selection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "state/system.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using rupa_test::run_program_with_keys;
using rupa_test::screen_text;

constexpr const char* colours = "75640006304";
// The attribute of a name that is not chosen; the chosen one has bit value 4 added, which makes it
// 0xE5.
constexpr uint8_t list_attribute = 0xE1;

// The space after each key lets a caller append another key name directly: repeat("DOWN", 2) +
// "UP" gives "DOWN DOWN UP".
std::string repeat(const std::string& key, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += key + " ";
    return out;
}

class FileSelectionTest : public rupa_test::MachineTest {
  protected:
    // The number is padded to two digits so that name order and number order agree. Position n of
    // the whole list is then Fnn.RUR, which the position checks rely on.
    void make_files(int count) {
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.RUR", i);
            directory_.write(name, rupa_test::sample_puzzle());
        }
    }
    bool highlighted(int row) const { return platform::machine().text.cell(row, 15).attribute & 4; }
    // Some tests make a further ScratchDirectory while this one exists; their runs then list the
    // newer one.
    rupa_test::ScratchDirectory directory_;
};

TEST_F(FileSelectionTest, SixteenNamesMakeOnePage) {
    make_files(16);
    // Fifteen DOWNs reach name 16. The other five, and ROLLUP with no second page, must leave the
    // choice where it is.
    run_program_with_keys({colours}, repeat("DOWN", 20) + "ROLLUP");
    EXPECT_EQ(sys().files.page_count, 1);
    EXPECT_EQ(sys().files.page, 1);
    EXPECT_EQ(sys().files.page_position, 16);
    EXPECT_TRUE(highlighted(20));
    EXPECT_FALSE(highlighted(19));
    // The twelve columns hold five blanks and then the seven characters of the name.
    EXPECT_EQ(screen_text(20, 22, 12), "     F16.RUR");
}

TEST_F(FileSelectionTest, SeventeenNamesPutTheLastAloneOnPageTwo) {
    make_files(17);
    // From position 1, fifteen DOWNs reach the bottom of page one and the sixteenth crosses to the
    // top of page two.
    run_program_with_keys({colours}, repeat("DOWN", 16));
    EXPECT_EQ(sys().files.page, 2);
    EXPECT_EQ(sys().files.page_position, 1);
    EXPECT_EQ(screen_text(5, 22, 12), "     F17.RUR");
    EXPECT_TRUE(highlighted(5));
    // Page one had names on these rows, so they must be blanked when the page turns.
    for (int row = 6; row <= 20; ++row)
        EXPECT_EQ(screen_text(row, 22, 12), std::string(12, ' ')) << row;
    // One DOWN more than there are names to move to: the choice stays on the last name and does
    // not wrap.
    run_program_with_keys({colours}, repeat("DOWN", 17));
    EXPECT_EQ(sys().files.page, 2);
    EXPECT_EQ(sys().files.page_position, 1);
    run_program_with_keys({colours}, repeat("DOWN", 16) + "UP");
    EXPECT_EQ(sys().files.page, 1);
    EXPECT_EQ(sys().files.page_position, 16);
    EXPECT_EQ(screen_text(20, 22, 12), "     F16.RUR");
}

TEST_F(FileSelectionTest, RollUpAndRollDownTurnPages) {
    make_files(20);
    // Nine DOWNs give position 10, but page two has only 20 - 16 = 4 names, so the position is cut
    // to 4.
    run_program_with_keys({colours}, repeat("DOWN", 9) + "ROLLUP");
    EXPECT_EQ(sys().files.page, 2);
    EXPECT_EQ(sys().files.page_position, 4);  // name 20, the last
    EXPECT_TRUE(highlighted(8));
    EXPECT_EQ(screen_text(8, 22, 12), "     F20.RUR");
    // The way back keeps the cut position 4 and does not restore 10, hence F04.
    run_program_with_keys({colours}, repeat("DOWN", 9) + "ROLLUP ROLLDOWN");
    EXPECT_EQ(sys().files.page, 1);
    EXPECT_EQ(sys().files.page_position, 4);
    EXPECT_EQ(screen_text(8, 22, 12), "     F04.RUR");
    // On the first name ROLLDOWN and UP have nowhere to go, and W in either case does nothing in
    // the list.
    run_program_with_keys({colours}, "ROLLDOWN UP W w");
    EXPECT_EQ(sys().files.page, 1);
    EXPECT_EQ(sys().files.page_position, 1);
    EXPECT_TRUE(highlighted(5));
    EXPECT_EQ(platform::machine().text.cell(5, 22).attribute, list_attribute | 4);
    EXPECT_EQ(platform::machine().text.cell(6, 22).attribute, list_attribute);
}

TEST_F(FileSelectionTest, TheSaveNameComesFromTheChosenName) {
    struct Case {
        const char* file;
        const char* save;
    } cases[] = {{"X.RUR", "X.RSR"}, {"X.RSR", "X.RSR"}, {"X.RAR", "X.RSR"}};
    for (const Case& c : cases) {
        rupa_test::ScratchDirectory directory;
        // Compared as strings, since comparing the char pointers would compare addresses. The two
        // other extensions need the saved-game form, not the puzzle form.
        directory.write(c.file, std::string(c.file) == std::string("X.RUR")
                                    ? rupa_test::sample_puzzle()
                                    : "T\r\n1\r\n1\r\n1\r\n");
        run_program_with_keys({colours}, "RETURN");
        EXPECT_STREQ(sys().files.save_name, c.save) << c.file;
        // The sample is 5 cells wide and the short text 1, so the width shows that the chosen file
        // was really loaded.
        EXPECT_EQ(sys().puzzle.width, std::string(c.file) == "X.RUR" ? 5 : 1) << c.file;
    }
}

TEST_F(FileSelectionTest, OversizedBoardsShowTheirMessagesAndTheListAgain) {
    struct Case {
        const char* name;
        int width, height;
        const char* first_line;
        bool clue_pass_ran;
    } cases[] = {
        {"28 columns", 28, 5, "    横のマスが大きすぎます    ", false},
        {"31 rows", 5, 31, "    縦のマスが大きすぎます    ", true},
        {"32 rows", 5, 32, "    縦のマスが大きすぎます    ", false},
    };
    for (const Case& c : cases) {
        rupa_test::ScratchDirectory directory;
        // The clue 7 is a marker: it turns up in row_clues only if the clues were read before the
        // board was refused. That happens with 31 rows but not with 32.
        directory.write("BIG.RUR", rupa_test::blank_puzzle(c.width, c.height, "Big", " 7"));
        run_program_with_keys({colours}, "RETURN");
        // Eleven full-width characters take two columns each, so with four blanks on either side
        // the line fills 30 columns.
        EXPECT_EQ(screen_text(3, 14, 30), c.first_line) << c.name;
        EXPECT_EQ(screen_text(5, 14, 30), "   なにかキーを押して下さい   ") << c.name;
        EXPECT_EQ(sys().puzzle.row_clues[1][1], c.clue_pass_ran ? 7 : 0) << c.name;
        // SPACE answers the message. ESC can end the run with status 1 only if the list is back
        // and takes it.
        const auto result = run_program_with_keys({colours}, "RETURN SPACE ESC");
        EXPECT_EQ(result.status, 1) << c.name;
    }
    // Both too large: both messages, each with its own key.
    rupa_test::ScratchDirectory directory;
    directory.write("BIG.RUR", rupa_test::blank_puzzle(28, 31));
    // The SPACE here dismisses the message about the width, which comes first.
    run_program_with_keys({colours}, "RETURN SPACE");
    EXPECT_EQ(screen_text(3, 14, 30), "    縦のマスが大きすぎます    ");
    EXPECT_EQ(screen_text(4, 14, 30), "           最大３０           ");
    run_program_with_keys({colours}, "RETURN SPACE SPACE");
    EXPECT_EQ(screen_text(3, 14, 30), std::string(30, ' '));
    EXPECT_TRUE(highlighted(5));
}

TEST_F(FileSelectionTest, BoardsWithoutCellsAndUnreadableNamesAreRefused) {
    directory_.write("A.RUR", "No grid at all\r\n 1 2\r\n");
    // A directory with a puzzle's extension gets into the list but cannot be read as a file.
    ASSERT_EQ(mkdir((directory_.path() + "/B.RUR").c_str(), 0755), 0);
    // A width of 5 with a height of 0 still makes a board without cells.
    directory_.write("C.RSR", "Flat\r\n5\r\n0\r\n");
    run_program_with_keys({colours}, "RETURN");
    EXPECT_EQ(screen_text(3, 14, 30), "    マスが１つもありません    ");
    run_program_with_keys({colours}, "DOWN RETURN");
    EXPECT_EQ(screen_text(3, 14, 30), "     ファイルを読めません     ");
    EXPECT_EQ(screen_text(4, 14, 30), "                B.RUR         ");
    run_program_with_keys({colours}, "DOWN DOWN RETURN");
    EXPECT_EQ(screen_text(3, 14, 30), "    マスが１つもありません    ");
    // After the key the list is offered again, and nothing else happened.
    const auto result = run_program_with_keys({colours}, "DOWN RETURN SPACE ESC");
    EXPECT_EQ(result.status, 1);
}

TEST_F(FileSelectionTest, HiddenFilesAndDirectoriesAreListedInUpperCase) {
    directory_.write(".hidden.rur", rupa_test::sample_puzzle());
    directory_.write("lower.rsr", "T\r\n1\r\n1\r\n");
    directory_.write("other.txt", "x");
    ASSERT_EQ(mkdir((directory_.path() + "/sub.rar").c_str(), 0755), 0);
    run_program_with_keys({colours}, "");
    // The hidden file, the saved game and the directory count; other.txt has none of the listed
    // extensions.
    EXPECT_EQ(sys().files.file_count, 3);
    std::vector<std::string> names;
    // The list is used from index 1, so the last name is at file_count itself.
    for (int i = 1; i <= sys().files.file_count; ++i) names.emplace_back(sys().files.file_list[i]);
    for (const std::string& name : names) {
        EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << name;
        // The size is tested first because size() - 4 is unsigned and would wrap round for a
        // shorter name.
        EXPECT_EQ(name.size() >= 5 && name[name.size() - 4] == '.', true) << name;
    }
}

TEST_F(FileSelectionTest, SaveGoBackAndResumeTheSavedGame) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    // Mark two cells, save, go back to the list (now with SAMPLE.RSR), choose the saved game.
    const auto result = run_program_with_keys({colours}, "RETURN z RIGHT x W F");
    EXPECT_TRUE(result.keys_ran_out);
    EXPECT_EQ(sys().files.file_count, 2) << "the scan of the F command lists the new saved game";
    const std::string saved = directory_.read("SAMPLE.RSR");
    EXPECT_EQ(saved.substr(0, 11), "Sample\r\n5\r\n");
    run_program_with_keys({colours}, "RETURN z RIGHT x W F DOWN RETURN");
    // Saving again replaces SAMPLE.RSR, so the count stays at two.
    EXPECT_EQ(sys().files.file_count, 2);
    EXPECT_STREQ(sys().files.file_list[2], "SAMPLE.RUR");
    EXPECT_STREQ(sys().files.file_list[1], "SAMPLE.RSR");
    // The F command opened the list on the last choice; DOWN then went to the puzzle again.
    run_program_with_keys({colours}, "RETURN z RIGHT x W F UP RETURN");
    EXPECT_STREQ(sys().files.save_name, "SAMPLE.RSR");
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled);
    // The first index is the column: RIGHT moved the cursor from [1][1] to [2][1].
    EXPECT_EQ(sys().puzzle.cells[2][1], cell_crossed);
    EXPECT_EQ(sys().puzzle.row_clues[1][1], 2);
    EXPECT_EQ(sys().puzzle.column_clues[1][2], 2);
    EXPECT_EQ(screen_text(3, 14, 6), "Sample");
    EXPECT_EQ(screen_text(18, 47, 3), "  1");
}

}  // namespace
