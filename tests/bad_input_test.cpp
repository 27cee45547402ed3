// Bad input of every kind, through the whole program: each case has one defined outcome (a
// board to play, or a message and the list again), and none crashes, hangs, writes outside the
// board or leaves the screen or the keys broken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/file_selection.h"
#include "host/key_names.h"
#include "host/scripted_host.h"
#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/child_process.h"
#include "support/puzzle_files.h"
#include "support/soak_engine.h"
#include "support/test_machine.h"
#include "text/sjis_literal.h"

namespace {

using rupa_test::run_program_with_keys;
using rupa_test::screen_text;

// These messages are matched against a 30-column slice of the text screen, so the blanks on both
// sides are part of the value. A full-width character takes two columns: here 4 blanks, 11
// characters and 4 blanks give 4 + 22 + 4 = 30.
const std::string too_wide_message = "    横のマスが大きすぎます    ";
const std::string too_tall_message = "    縦のマスが大きすぎます    ";
const std::string no_cells_message = "    マスが１つもありません    ";
const std::string unreadable_message = "     ファイルを読めません     ";
const std::string press_a_key_message = "   なにかキーを押して下さい   ";
const std::string square = sjis(u8"□").c_str();
// Answers any message, then quits from the list or from the board alike.
constexpr const char* answer_and_quit = "RETURN SPACE SPACE ESC";

// The first line of a message box. For an unreadable file the name stands on row 4, and for a
// puzzle without cells the call for a key stands on row 5.
std::string message_row() {
    return screen_text(3, 14, 30);
}

// The program ended by its own way out, with the keys written back and nothing broken.
void expect_sound_end(const rupa_test::RunResult& result) {
    // ESC ends the program with status 1; a run that stops because its keys are used up gives -1
    // instead. The status and keys_ran_out together therefore tell a real exit from a script that
    // fell short.
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.keys_ran_out);
    EXPECT_EQ(rupa_soak::key_definition_fault(), "");
    EXPECT_EQ(rupa_soak::text_screen_fault(), "");
    EXPECT_EQ(rupa_soak::board_fault(), "");
}

// What the player sees after choosing the file. In too_wide_and_tall the two messages come one
// after the other, width first, with a key between them. The value any is for noise whose reading
// is not pinned down: only the soundness checks apply to it.
enum class Outcome { plays, no_cells, too_wide, too_wide_and_tall, too_tall, unreadable, any };

// One file and what must come of choosing it. check_board starts as a lambda that does nothing,
// because expect_outcome calls it for any board that plays, and calling an empty std::function
// would throw.
struct FileCase {
    const char* name;
    const char* file_name;
    std::string bytes;
    Outcome outcome;
    // For a board that plays: what it must hold, checked with the board loaded.
    std::function<void()> check_board = [] {};
};

class BadInputTest : public rupa_test::MachineTest {
  protected:
    // The file alone in a fresh directory: chosen, its outcome checked, then a run to the end.
    static void expect_outcome(const FileCase& test) {
        SCOPED_TRACE(test.name);
        rupa_test::ScratchDirectory directory;
        directory.write(test.file_name, test.bytes);
        // The script ends right after the choice, so the program stops where it waits for its next
        // key. The machine's screen and sys() stay as they were at that moment, and the checks
        // below read them there.
        const rupa_test::RunResult chosen = run_program_with_keys({}, "RETURN");
        // Had the program ended by itself after RETURN, this would be false: it must still be
        // waiting, at a message or on a board.
        EXPECT_TRUE(chosen.keys_ran_out);
        EXPECT_EQ(rupa_soak::board_fault(), "");
        EXPECT_EQ(rupa_soak::text_screen_fault(), "");
        switch (test.outcome) {
            case Outcome::plays:
                EXPECT_GE(sys().puzzle.width, 1);
                EXPECT_LE(sys().puzzle.width, max_board_width);
                EXPECT_GE(sys().puzzle.height, 1);
                EXPECT_LE(sys().puzzle.height, max_board_height);
                // A board within the limits is not enough: the load must also have been accepted
                // without any of the four complaints standing on the screen.
                for (const std::string& message :
                     {too_wide_message, too_tall_message, no_cells_message, unreadable_message})
                    EXPECT_NE(message_row(), message);
                test.check_board();
                break;
            case Outcome::no_cells:
                EXPECT_EQ(message_row(), no_cells_message);
                EXPECT_EQ(screen_text(5, 14, 30), press_a_key_message);
                break;
            case Outcome::too_wide:
                EXPECT_EQ(message_row(), too_wide_message);
                break;
            case Outcome::too_wide_and_tall:
                EXPECT_EQ(message_row(), too_wide_message);
                // Each run starts the program afresh, so the choice is made again, and SPACE
                // answers the width message to bring up the height message.
                run_program_with_keys({}, "RETURN SPACE");
                EXPECT_EQ(message_row(), too_tall_message);
                break;
            case Outcome::too_tall:
                EXPECT_EQ(message_row(), too_tall_message);
                break;
            case Outcome::unreadable:
                EXPECT_EQ(message_row(), unreadable_message);
                break;
            case Outcome::any:
                break;
        }
        // A second run takes the same file through to a proper exit. Two SPACEs are needed for the
        // case with two messages; in the others the spare ones fall on the list or the board,
        // which must bear them too.
        expect_sound_end(run_program_with_keys({}, answer_and_quit));
    }
};

// Bytes that are not text at all.
std::string noise(std::size_t size, unsigned seed) {
    // The seed fixes the bytes: mt19937 gives the same sequence with every standard library, so a
    // case that fails can be repeated exactly.
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& byte : out) byte = static_cast<char>(random() & 0xFF);
    return out;
}

TEST_F(BadInputTest, PuzzleFilesOfBadBytes) {
    // DOS text files may end with this byte; the reader takes what follows it as not there.
    const std::string eof = "\x1A";
    // Two good grid rows of five cells with the clues 2,1 and 1,2, but neither title nor column
    // clues. Each case puts its own first line before them and whatever it wants to try after
    // them.
    const std::string sample_rows =
        rupa_test::squares(5) + " 2,1\r\n" + rupa_test::squares(5) + " 1,2\r\n";
    const std::string ten_megabytes(10 * 1024 * 1024, 'x');
    std::string grid_of_ten_megabytes;
    // A square is two bytes in Shift-JIS, so half as many squares as bytes make a line of the same
    // 10 MB.
    for (std::size_t i = 0; i < ten_megabytes.size() / 2; ++i) grid_of_ten_megabytes += square;
    // The sample's grid, then 100,000 lines of column clues: line i holds i % 9 + 1 in each field.
    std::string many_clue_lines =
        "Many lines\r\n" + rupa_test::squares(5) + " 1\r\n" + rupa_test::squares(5) + " 2\r\n";
    for (int i = 1; i <= 100000; ++i) {
        for (int c = 1; c <= 5; ++c) many_clue_lines += " " + std::to_string(i % 9 + 1);
        many_clue_lines += "\r\n";
    }
    std::string many_rows = "Many rows\r\n";
    for (int i = 0; i < 100000; ++i) many_rows += rupa_test::squares(3) + " 1\r\n";
    // One token here and 199 more from the loop make 200, far beyond the 16 entries that a row
    // keeps.
    std::string two_hundred_tokens = " 1";
    for (int i = 1; i < 200; ++i) two_hundred_tokens += ",1";

    // Several cases turn on the title's limit of 30 bytes. A longer line is cut there without a
    // line feed, as with the 127 letters t below. When the 30th byte is the first half of a
    // two-byte character, that half is not kept: 29 letters and a line feed remain.
    const FileCase cases[] = {
        {"an empty file", "X.RUR", "", Outcome::no_cells},
        {"binary noise", "X.RUR", noise(65536, 1), Outcome::any},
        {"binary noise after a good grid", "X.RUR", "Noise\r\n" + sample_rows + noise(4096, 2),
         Outcome::plays},
        {"NUL bytes only", "X.RUR", std::string(1000, '\0'), Outcome::no_cells},
        {"NUL bytes end the title and a clue text", "X.RUR",
         std::string("Nul\0title\r\n", 11) + rupa_test::squares(2) + std::string(" 1\0 9\r\n", 7) +
             rupa_test::squares(2) + " 2\r\n 1 2\r\n",
         Outcome::plays,
         [] {
             // The literals that hold a NUL are built with their length (11 and 7 bytes), since a
             // plain C string would stop at the NUL before it got into the file. The title has no
             // line feed at its end because the NUL comes before it.
             EXPECT_STREQ(sys().puzzle.title, "Nul");
             EXPECT_EQ(sys().puzzle.width, 2);
             EXPECT_EQ(sys().puzzle.row_clues[1][1], 1);
             EXPECT_EQ(sys().puzzle.row_clues[1][2], 0) << "nothing after the NUL";
             EXPECT_EQ(sys().puzzle.row_clues[2][1], 2);
         }},
        {"0x1A ends the file in the middle", "X.RUR",
         "Cut\r\n" + sample_rows + eof + rupa_test::squares(5) + " 3\r\n 1 2 1 2 2\r\n",
         Outcome::plays,
         [] {
             // Only the two grid rows before the mark count. The row with clue 3 and the column
             // clues after it leave no trace, so their entries are zero.
             EXPECT_EQ(sys().puzzle.height, 2);
             EXPECT_EQ(sys().puzzle.row_clues[3][1], 0);
             EXPECT_EQ(sys().puzzle.column_clues[1][1], 0)
                 << "the column clues stood after the mark";
         }},
        {"0x1A first", "X.RUR", eof + rupa_test::sample_puzzle(), Outcome::no_cells},
        {"CR-only line ends make one line", "X.RUR",
         "CR\r" + rupa_test::squares(5) + " 1\r" + rupa_test::squares(5) + " 1\r 1 1 1 1 1\r",
         Outcome::no_cells},
        {"a 10 MB title line", "X.RUR", ten_megabytes + "\r\n" + sample_rows + " 1 2 1 2 2\r\n",
         Outcome::plays,
         [] {
             // The first 30 bytes are kept and the rest of the line is passed over. If the
             // remainder were taken as further lines, the grid and clues checked below would not
             // be found in their places.
             EXPECT_EQ(std::string(sys().puzzle.title), std::string(30, 'x'));
             EXPECT_EQ(sys().puzzle.width, 5);
             EXPECT_EQ(sys().puzzle.height, 2);
             EXPECT_EQ(sys().puzzle.row_clues[2][2], 2);
             EXPECT_EQ(sys().puzzle.column_clues[4][1], 2);
         }},
        {"a 10 MB grid line", "X.RUR", "Huge\r\n" + grid_of_ten_megabytes + "\r\n",
         Outcome::too_wide_and_tall},
        {"100,000 grid lines", "X.RUR", many_rows, Outcome::too_tall},
        {"100,000 column-clue lines: the first 14 count", "X.RUR", many_clue_lines, Outcome::plays,
         [] {
             for (int c = 1; c <= 5; ++c) {
                 EXPECT_EQ(sys().puzzle.column_clues[c][1], 2) << c;
                 EXPECT_EQ(sys().puzzle.column_clues[c][14], 14 % 9 + 1) << c;
             }
         }},
        {"200 tokens in a clue text", "X.RUR",
         "Tokens\r\n" + rupa_test::squares(1) + two_hundred_tokens + "\r\n" +
             rupa_test::squares(1) + " 3\r\n 1\r\n",
         Outcome::plays,
         [] {
             // The entries past the sixteenth are dropped. Stored without a limit they would run
             // on into the entries of the next row, which is why row 2 is checked as well.
             for (int k = 1; k <= 16; ++k) EXPECT_EQ(sys().puzzle.row_clues[1][k], 1) << k;
             EXPECT_EQ(sys().puzzle.row_clues[2][1], 3) << "the next row is its own";
             EXPECT_EQ(sys().puzzle.row_clues[2][2], 0);
             EXPECT_EQ(sys().puzzle.height, 2);
         }},
        {"a grid line without clues or line end", "X.RUR", "Bare\r\n" + rupa_test::squares(3),
         Outcome::plays, [] { EXPECT_EQ(sys().puzzle.row_clues[1][1], 0); }},
        {"no grid line: no cells", "X.RUR", "Nothing\r\n 1 2\r\n 3\r\n", Outcome::no_cells},
        {"a 127-byte title line", "X.RUR", std::string(127, 't') + "\r\n" + sample_rows,
         Outcome::plays, [] { EXPECT_EQ(std::string(sys().puzzle.title), std::string(30, 't')); }},
        {"a 127-byte title line with a lead byte as its 30th", "X.RUR",
         std::string(29, 't') + "\x82\xA0" + std::string(96, 't') + "\r\n" + sample_rows,
         Outcome::plays,
         [] { EXPECT_EQ(std::string(sys().puzzle.title), std::string(29, 't') + "\n"); }},
        {"28 columns", "X.RUR", rupa_test::blank_puzzle(28, 2), Outcome::too_wide},
        {"31 rows", "X.RUR", rupa_test::blank_puzzle(2, 31), Outcome::too_tall},
    };
    for (const FileCase& test : cases) expect_outcome(test);
}

TEST_F(BadInputTest, SavedGamesOfBadBytes) {
    const FileCase cases[] = {
        {"an empty saved game", "X.RSR", "", Outcome::no_cells},
        {"binary noise", "X.RSR", noise(4096, 3), Outcome::any},
        {"a saved game that ends early reads zeros", "X.RSR", "Short\r\n4\r\n3\r\n1\r\n2\r\n",
         Outcome::plays,
         [] {
             // After the title come width, height and then the cells, column by column: the values
             // 1 and 2 are rows 1 and 2 of column 1. Once the file has run out, the other cells
             // and the clues read as 0.
             EXPECT_EQ(sys().puzzle.width, 4);
             EXPECT_EQ(sys().puzzle.height, 3);
             EXPECT_EQ(sys().puzzle.cells[1][1], 1);
             EXPECT_EQ(sys().puzzle.cells[1][2], 2);
             EXPECT_EQ(sys().puzzle.cells[1][3], 0);
             EXPECT_EQ(sys().puzzle.column_clues[1][1], 0);
         }},
        {"width 200", "X.RSR", "Wide\r\n200\r\n5\r\n1\r\n1\r\n1\r\n", Outcome::too_wide},
        {"height 200 and width 200", "X.RSR", "Big\r\n200\r\n200\r\n1\r\n",
         Outcome::too_wide_and_tall},
        {"a negative height", "X.RSR", "Negative\r\n3\r\n-2\r\n1\r\n1\r\n", Outcome::no_cells},
        {"a negative width", "X.RSR", "Negative\r\n-3\r\n2\r\n1\r\n1\r\n", Outcome::no_cells},
        {"width 0", "X.RSR", "Flat\r\n0\r\n5\r\n", Outcome::no_cells},
        {"height 0", "X.RSR", "Flat\r\n5\r\n0\r\n", Outcome::no_cells},
        {"31 rows: read, then refused", "X.RSR",
         rupa_soak::saved_game_text("Tall", 2, 31, [](int i) { return i % 3; }), Outcome::too_tall},
        {"cells of any value", "X.RSR",
         rupa_soak::saved_game_text("Odd", 2, 2, [](int i) { return i < 4 ? i * 7 - 9 : 1; }),
         Outcome::plays,
         [] {
             // The generator's index counts the values after the height. In a 2 by 2 board, index
             // 0 is cell 1,1 with 0 * 7 - 9 = -9, and index 3 is cell 2,2 with 3 * 7 - 9 = 12.
             // Values that are no known mark are kept as they are and must not upset the drawing.
             EXPECT_EQ(sys().puzzle.cells[1][1], -9);
             EXPECT_EQ(sys().puzzle.cells[2][2], 12);
         }},
        {"a first line of 200 bytes: its first 127 are the title, the rest is passed over", "X.RSR",
         std::string(200, 'T') + "\r\n2\r\n1\r\n1\r\n2\r\n", Outcome::plays,
         [] {
             // A saved game's title may be 127 bytes, unlike a puzzle's 30. The other 73 bytes
             // must be skipped up to the line end; otherwise they would be read as the width and
             // shift all the numbers after them.
             EXPECT_EQ(std::string(sys().puzzle.title), std::string(127, 'T'));
             EXPECT_EQ(sys().puzzle.width, 2);
             EXPECT_EQ(sys().puzzle.height, 1);
             EXPECT_EQ(sys().puzzle.cells[1][1], 1);
             EXPECT_EQ(sys().puzzle.cells[2][1], 2);
         }},
        {"a 126-byte title line is the title whole", "X.RSR",
         std::string(126, 'T') + "\r\n1\r\n1\r\n1\r\n", Outcome::plays,
         [] { EXPECT_EQ(std::string(sys().puzzle.title), std::string(126, 'T') + "\n"); }},
    };
    for (const FileCase& test : cases) expect_outcome(test);
}

// A title of 127 bytes has no room for its line feed; the save adds one all the same, and the
// game must still resume from it.
TEST_F(BadInputTest, ASavedGameWithAFullTitleResumesAfterItIsSavedAgain) {
    rupa_test::ScratchDirectory directory;
    // The line of 130 bytes is cut to 127 on loading. The cells 0 1 2 0 run down the columns:
    // column 1 holds 0 and 1, column 2 holds 2 and 0.
    directory.write("X.RSR", std::string(130, 'T') + "\r\n2\r\n2\r\n0\r\n1\r\n2\r\n0\r\n");
    run_program_with_keys({}, "RETURN z W");
    // 127 letters, the two bytes of the line end and the first digit of the width make the 130
    // bytes compared: the title is saved at its cut length and the width follows on a line of its
    // own.
    EXPECT_EQ(directory.read("X.RSR").substr(0, 130), std::string(127, 'T') + "\r\n2");
    // The file written by the first run is loaded, saved once more and then resumed from the list,
    // so the title goes through the cycle twice without growing or pushing the numbers out of
    // place.
    run_program_with_keys({}, "RETURN z W F RETURN");
    EXPECT_EQ(std::string(sys().puzzle.title), std::string(127, 'T'));
    EXPECT_EQ(sys().puzzle.width, 2);
    EXPECT_EQ(sys().puzzle.height, 2);
    // Cell 1,1 was 0 in the file and is filled by z; the second z finds it filled and leaves it
    // so. The other two marks come from the file unchanged.
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled);
    EXPECT_EQ(sys().puzzle.cells[1][2], cell_filled);
    EXPECT_EQ(sys().puzzle.cells[2][1], cell_crossed);
}

// Clues that the panel's three columns cannot hold are printed as the format gives them, cut at
// the panel's last column: the rest of the screen is as it is with small clues.
class WideCluesTest : public BadInputTest {
  protected:
    // Each row in three parts: left of the panel, the panel's 30 columns, right of it.
    using Screen = std::vector<std::array<std::string, 3>>;

    // The screen with the cursor on board column 2, row 2.
    static Screen screen_for(const char* file_name, const std::string& bytes) {
        // Loads the file and returns the screen cut into its three parts, for comparing wide clues
        // with small ones. Moving to column 2, row 2 makes the panel show the clues of that column
        // and that row.
        rupa_test::ScratchDirectory directory;
        directory.write(file_name, bytes);
        const rupa_test::RunResult result = run_program_with_keys({}, "RETURN RIGHT DOWN");
        EXPECT_TRUE(result.keys_ran_out);
        EXPECT_EQ(rupa_soak::text_screen_fault(), "");
        Screen screen;
        for (int row = 0; row < platform::text_rows; ++row)
            screen.push_back(
                {screen_text(row, 0, 47), screen_text(row, 47, 30), screen_text(row, 77, 3)});
        // The same file once more, now with a mark, moves and the help screen, so the clues are
        // drawn again several times before the program is left by ESC.
        expect_sound_end(run_program_with_keys({}, "RETURN RIGHT z LEFT UP HELP SPACE DOWN ESC"));
        return screen;
    }

    // The panel's columns 47 to 76 of rows 3 to 20 may differ; nothing else.
    static void expect_same_outside_the_panel(const Screen& wide, const Screen& small) {
        for (std::size_t row = 0; row < wide.size(); ++row) {
            // Left and right of the panel must agree on all rows, these included: a long number
            // that ran past column 76 or wrapped to the next line would show there.
            const bool panel_row = row >= 3 && row <= 20;
            EXPECT_EQ(wide[row][0], small[row][0]) << "row " << row;
            if (!panel_row) {
                EXPECT_EQ(wide[row][1], small[row][1]) << "row " << row;
            }
            EXPECT_EQ(wide[row][2], small[row][2]) << "row " << row;
        }
    }

    static std::string puzzle_with_row_text(const std::string& row_text,
                                            const std::vector<std::string>& column_lines) {
        // All three rows get the same clue text, since the function given ignores the row number,
        // so the panel shows it whichever row the cursor is on.
        return rupa_soak::puzzle_text(
            "Clues", 10, 3, [&](int) { return row_text; }, column_lines);
    }
};

TEST_F(WideCluesTest, FromAPuzzleFile) {
    // In a clue text '-' separates; 99999 and 32768 are kept to 16 bits. Fields are taken whole.
    const Screen wide = screen_for(
        "X.RUR", puzzle_with_row_text(" 99999,1,2,3,4,5,6,7,8,99999,99,99999,1,2,3,32768",
                                      {std::string(20, '9'), "-9-9-9-9-9-9-9-9-9-9"}));
    // Kept to 16 bits with a sign, 99999 becomes 99999 - 2 * 65536 = -31073, and 32768 becomes
    // 32768 - 65536 = -32768.
    EXPECT_EQ(sys().puzzle.row_clues[2][1], -31073);
    EXPECT_EQ(sys().puzzle.row_clues[2][16], -32768);
    // Column clues are read in fields of two characters, so here -9 is a negative number, while in
    // a row's clue text the same sign only separates.
    EXPECT_EQ(sys().puzzle.column_clues[2][2], -9);
    // The tenth entry, -31073 at column 74, keeps what fits up to column 76.
    EXPECT_EQ(wide[14][1], " -3  1  2  3  4  5  6  7  8 -3");
    // Entries are set three columns apart, so a long number loses its tail to the next one: -31073
    // shows as -3 under the 1 that follows. The last entry has nothing after it and shows as
    // -32768 in full.
    EXPECT_EQ(wide[15][1], " 99 -3  1  2  3 -32768        ");
    EXPECT_EQ(wide[3][1], " 99 -9" + std::string(24, ' '));
    // The small puzzle has as many entries in the same places, so any difference outside the panel
    // can come only from the size of the numbers.
    const Screen small =
        screen_for("X.RUR", puzzle_with_row_text(" 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
                                                 {std::string(20, '1'), std::string(20, '1')}));
    expect_same_outside_the_panel(wide, small);
}

TEST_F(WideCluesTest, FromASavedGame) {
    constexpr int columns = 10, rows = 3, cell_values = columns * rows;
    constexpr int column_entries = 14, row_entries = 16;
    // One entry list serves all columns and the other all rows, so the expected panel does not
    // depend on where the cursor stands. The values mix negatives, numbers of two digits and the
    // 16-bit extremes.
    const int column_list[column_entries] = {-5, -31073, 1,      2,  -3, 4, 5,
                                             6,  7,      -32768, -9, 99, 8, -1};
    const int row_list[row_entries] = {-1, -2,     -3,  -4,     -5, -6, -7, -8,
                                       -9, -31073, -10, -32768, 1,  2,  3,  4};
    const Screen wide =
        screen_for("X.RSR", rupa_soak::saved_game_text("Negative", columns, rows, [&](int i) {
                       // The saved numbers come in three blocks: 30 cells, then 10 columns of 14
                       // entries, then the rows of 16 entries. Index 30 is thus column 1's first
                       // entry, -5, and index 30 + 140 = 170 is row 1's first, -1.
                       if (i < cell_values) return 0;
                       i -= cell_values;
                       if (i < columns * column_entries) return column_list[i % column_entries];
                       return row_list[(i - columns * column_entries) % row_entries];
                   }));
    EXPECT_EQ(wide[3][1], " -5 -3  1  2 -3  4  5  6  7 -3");
    EXPECT_EQ(wide[4][1], " -9 99  8 -1" + std::string(18, ' '));
    EXPECT_EQ(wide[14][1], " -1 -2 -3 -4 -5 -6 -7 -8 -9 -3");
    // This line starts with the eleventh entry: -10 shows as -1 and -32768 as -3, because each
    // loses to its neighbour whatever lies beyond its three columns.
    EXPECT_EQ(wide[15][1], " -1 -3  1  2  3  4" + std::string(12, ' '));
    const Screen small = screen_for(
        "X.RSR", rupa_soak::saved_game_text("Negative", columns, rows,
                                            [&](int i) { return i < cell_values ? 0 : 1; }));
    expect_same_outside_the_panel(wide, small);
}

TEST_F(BadInputTest, NamesThatCannotBeReadAreReported) {
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // These entries have a puzzle's name but cannot be read as a file. The FIFO matters most for
    // hanging: an ordinary open for reading waits until someone opens it for writing, and nobody
    // does here.
    const Case cases[] = {
        {"a directory named X.RUR",
         [] { ASSERT_TRUE(std::filesystem::create_directory("X.RUR")); }},
        {"a symbolic link loop named X.RUR", [] { ASSERT_EQ(symlink("X.RUR", "X.RUR"), 0); }},
        {"a dangling symbolic link", [] { ASSERT_EQ(symlink("gone.rur", "X.RUR"), 0); }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("X.RUR", 0644), 0); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rupa_test::ScratchDirectory directory;
        // The entry is made by its relative name, so the scratch directory has to be in place
        // first.
        test.make();
        EXPECT_TRUE(run_program_with_keys({}, "RETURN").keys_ran_out);
        EXPECT_EQ(message_row(), unreadable_message);
        EXPECT_EQ(screen_text(4, 14, 30), "                X.RUR         ");
        // After the key, the list again, and the same choice again.
        run_program_with_keys({}, "RETURN SPACE RETURN");
        EXPECT_EQ(message_row(), unreadable_message);
        expect_sound_end(run_program_with_keys({}, "RETURN SPACE ESC"));
    }
}

TEST_F(BadInputTest, AFileWithoutReadPermissionIsReported) {
    rupa_test::ScratchDirectory directory;
    directory.write("X.RUR", rupa_test::sample_puzzle());
    // Mode 0 takes the read permission from the owner as well, yet the name can still be listed,
    // since that depends on the directory alone.
    ASSERT_EQ(chmod("X.RUR", 0), 0);
    // Root reads every file: the program runs as an ordinary user, who may enter the directory.
    ASSERT_EQ(chmod(directory.path().c_str(), 0755), 0);
    // The change of user is made in a child so that the test process keeps its own rights for
    // cleaning up and for later tests. Checks that fail in the child reach the parent only through
    // the result: 10 stands for a user that could not be changed, and 0 is what the parent
    // expects.
    const int result = rupa_test::in_child([] {
        if (!rupa_test::become_ordinary_user()) return 10;
        run_program_with_keys({}, "RETURN");
        EXPECT_EQ(message_row(), unreadable_message);
        expect_sound_end(run_program_with_keys({}, "RETURN SPACE ESC"));
        return rupa_test::child_checks_result();
    });
    EXPECT_EQ(result, 0);
}

// Hands out keys from a list; handing out the key at the given index it first runs a hook.
int run_with_hook(const std::string& keys, std::size_t hooked_key, std::function<void()> hook) {
    host::ScriptedHost::Hooks hooks;
    hooks.at_key_wait = [&](const host::KeyWait& wait) {
        // items_given is the number of keys handed out so far, so index 0 fires while the program
        // waits for its first key, with the list already scanned and shown.
        if (wait.items_given == hooked_key) hook();
    };
    host::ScriptedHost script(keys, std::move(hooks));
    const host::ScriptedRun run = host::run_scripted(script, {"RUPA.EXE"});
    // The script is a local of this function, so the platform is made to let go of its host before
    // the script is destroyed.
    platform::set_host(nullptr);
    return run.status;
}

TEST_F(BadInputTest, AFileRemovedBetweenTheScanAndTheChoiceIsReported) {
    rupa_test::ScratchDirectory directory;
    directory.write("A.RUR", rupa_test::sample_puzzle());
    directory.write("B.RUR", rupa_test::blank_puzzle(3, 2, "Bee"));
    auto remove_a = [] { ASSERT_EQ(std::remove("A.RUR"), 0); };
    // The file vanishes before RETURN is handed out: the list names it, but the open fails. The
    // status is -1 because the keys run out at the message.
    EXPECT_EQ(run_with_hook("RETURN", 0, remove_a), -1);
    EXPECT_EQ(message_row(), unreadable_message);
    EXPECT_EQ(screen_text(4, 14, 30), "                A.RUR         ");

    // The list still names it until the next scan; the other file plays.
    directory.write("A.RUR", rupa_test::sample_puzzle());
    // SPACE answers the message about A.RUR and brings back the old list; DOWN then reaches the
    // second name.
    EXPECT_EQ(run_with_hook("RETURN SPACE DOWN RETURN", 0, remove_a), -1);
    EXPECT_EQ(sys().files.file_count, 2) << "no scan between the two choices";
    EXPECT_EQ(std::string(sys().puzzle.title), "Bee\n");
    EXPECT_EQ(sys().puzzle.width, 3);

    // Removed during a game, while the second file is highlighted: the scan of the F command
    // finds one name, and the highlight comes back onto the list.
    directory.write("A.RUR", rupa_test::sample_puzzle());
    // Index 2 is the F, so the file goes while the program waits for it on B.RUR's board. The
    // highlight was on position 2, which the new list of one name no longer has; it must move to
    // 1, and the DOWN after it has nowhere to go.
    EXPECT_EQ(run_with_hook("DOWN RETURN F DOWN RETURN", 2, remove_a), -1);
    EXPECT_EQ(sys().files.file_count, 1);
    EXPECT_EQ(sys().files.page_position, 1);
    EXPECT_EQ(std::string(sys().puzzle.title), "Bee\n");

    directory.write("A.RUR", rupa_test::sample_puzzle());
    EXPECT_EQ(run_with_hook("RETURN SPACE ESC", 0, remove_a), 1);
    EXPECT_EQ(rupa_soak::key_definition_fault(), "");
}

TEST_F(BadInputTest, FiveThousandNamesFillTheListAndPageToItsEnd) {
    rupa_test::ScratchDirectory directory;
    constexpr int names = 5000;
    // A page holds 16 names, and 62 * 16 = 992. Names beyond that are left out and must not be
    // written past the end of the list.
    constexpr int listed = 992;  // 62 whole pages
    for (int i = 1; i <= names; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%04d.RUR", i);
        directory.write(name, rupa_test::blank_puzzle(2, 2, "Puzzle " + std::to_string(i)));
    }
    std::string to_the_end;
    // From page 1 it takes 61 steps to reach page 62.
    for (int i = 0; i < 61; ++i) to_the_end += "ROLLUP ";
    EXPECT_TRUE(run_program_with_keys({}, to_the_end).keys_ran_out);
    EXPECT_EQ(sys().files.file_count, listed);
    EXPECT_EQ(sys().files.page_count, 62);
    EXPECT_EQ(sys().files.page, 62);
    // The list is numbered from 1. Whatever order the directory gives its entries in, the names
    // kept must be the first 992 by name, so the last is P0992. The entry after it is empty.
    EXPECT_STREQ(sys().files.file_list[listed], "P0992.RUR");
    EXPECT_EQ(sys().files.file_list[listed + 1][0], '\0');
    EXPECT_EQ(screen_text(20, 22, 12), "   P0992.RUR");
    // ROLLUP stops at the last page; DOWN stops at the last name; the last name plays.
    std::string keys = to_the_end + "ROLLUP ";
    // Twenty steps are more than a page has names, so the highlight must be stopped at the last
    // one.
    for (int i = 0; i < 20; ++i) keys += "DOWN ";
    run_program_with_keys({}, keys);
    EXPECT_EQ(sys().files.page, 62);
    EXPECT_EQ(sys().files.page_position, 16);
    EXPECT_TRUE(platform::machine().text.cell(20, 15).attribute & platform::attribute_reverse);
    run_program_with_keys({}, keys + "RETURN");
    EXPECT_EQ(std::string(sys().puzzle.title), "Puzzle 992\n");
    // Back up across the page boundary.
    run_program_with_keys({}, keys + "UP UP UP UP UP UP UP UP UP UP UP UP UP UP UP UP");
    // From position 16, fifteen UPs reach the top of page 62 and the sixteenth crosses to the foot
    // of page 61, which is name 61 * 16 = 976.
    EXPECT_EQ(sys().files.page, 61);
    EXPECT_EQ(sys().files.page_position, 16);
    EXPECT_EQ(screen_text(20, 22, 12), "   P0976.RUR");
    expect_sound_end(run_program_with_keys({}, keys + "ESC"));
}

// Names as a Linux directory holds them: the list shows each under a DOS name, and choosing
// that name opens that very file.
TEST_F(BadInputTest, NamesOfEveryKindAreListedAndOpenTheirOwnFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> real_names;
        std::vector<std::string> shown;  // the list's names, in list order
    };
    const Case cases[] = {
        {"UTF-8 Japanese, shown in Shift-JIS", {"パズル.rur"}, {"  パズル.RUR"}},
        {"invalid UTF-8", {"\xFF\xFE.rur"}, {"    __~1.RUR"}},
        {"longer than 8.3", {"longpuzzlename.rur"}, {"LONGPU~1.RUR"}},
        {"two long names with the same short stem",
         {"longpuzzle-one.rur", "longpuzzle-two.rur"},
         {"LONGPU~1.RUR", "LONGPU~2.RUR"}},
        {"the same name in two cases", {"Case.rur", "case.rur"}, {"    CASE.RUR", "  CASE~1.RUR"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rupa_test::ScratchDirectory directory;
        // The real name is also the title inside the file, so the title of a loaded board tells
        // which file was really opened.
        for (const std::string& real : test.real_names)
            directory.write(real, rupa_test::blank_puzzle(2, 2, real));
        run_program_with_keys({}, "");
        ASSERT_EQ(sys().files.file_count, static_cast<int16_t>(test.shown.size()));
        for (std::size_t i = 0; i < test.shown.size(); ++i)
            EXPECT_EQ(screen_text(5 + static_cast<int>(i), 22, 12), test.shown[i]) << i;
        // The titles are gathered in a set because it does not matter which of two alike names
        // gets which alias. If two aliases opened the same file, the set would have one title too
        // few.
        std::set<std::string> titles;
        for (std::size_t i = 0; i < test.shown.size(); ++i) {
            std::string keys;
            for (std::size_t k = 0; k < i; ++k) keys += "DOWN ";
            run_program_with_keys({}, keys + "RETURN");
            titles.insert(sys().puzzle.title);
        }
        std::set<std::string> expected;
        for (const std::string& real : test.real_names) expected.insert(real + "\n");
        EXPECT_EQ(titles, expected) << "each name opened its own file";
    }
}

TEST_F(BadInputTest, ASaveUnderALongNameLandsBesideItsPuzzle) {
    rupa_test::ScratchDirectory directory;
    directory.write("longpuzzle-one.rur", rupa_test::blank_puzzle(2, 2, "One"));
    directory.write("longpuzzle-two.rur", rupa_test::blank_puzzle(2, 2, "Two"));
    // DOWN picks the second alias; W saves the game, and F scans the directory again, so the list
    // read below includes the new file.
    run_program_with_keys({}, "DOWN RETURN z W F");
    EXPECT_TRUE(std::filesystem::exists("longpuzzle-two.RSR"));
    EXPECT_FALSE(std::filesystem::exists("longpuzzle-one.RSR"));
    // The list after the save: the saved game under its puzzle's alias stem; it resumes.
    ASSERT_EQ(sys().files.file_count, 3);
    // Names are sorted and RSR comes before RUR, so the saved game goes in as number 2 and moves
    // its puzzle to number 3.
    EXPECT_STREQ(sys().files.file_list[2], "LONGPU~2.RSR");
    EXPECT_STREQ(sys().files.file_list[3], "LONGPU~2.RUR");
    // One DOWN now lands on the saved game instead of the puzzle. It is saved under its own alias
    // and resumed once more, which must not make a second saved game with another name.
    run_program_with_keys({}, "DOWN RETURN z W F RETURN");
    EXPECT_STREQ(sys().files.save_name, "LONGPU~2.RSR");
    EXPECT_STREQ(sys().puzzle.title, "Two\n");
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled);
}

// The number in the list of the name that stands for this real file; 0 when none does.
int16_t listed_number_of(const std::string& real) {
    // A run without keys stops at the list right after the scan, so the numbers belong to the
    // directory as it is now. They hold only until a file is added or removed.
    run_program_with_keys({}, "");
    for (int16_t i = 1; i <= sys().files.file_count; ++i)
        if (platform::dos_real_name(sys().files.file_list[i]) == real) return i;
    return 0;
}

std::string keys_to_choose(int16_t number) {
    std::string keys;
    // The highlight starts on number 1, so number 3 needs two DOWNs. The blank after RETURN lets
    // the caller add further keys directly.
    for (int16_t k = 1; k < number; ++k) keys += "DOWN ";
    return keys + "RETURN ";
}

// Two puzzles whose names differ only in case each keep a saved game of their own, listed
// under their own DOS stem, whichever of them is saved first.
TEST_F(BadInputTest, PuzzlesNamedAlikeButForCaseKeepSavedGamesOfTheirOwn) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"stems in two cases", "Case.rur", "case.rur"},
        {"the second saved first", "case.rur", "Case.rur"},
        {"extensions in two cases", "case.RUR", "case.rur"},
        {"both in two cases", "CASE.RUR", "case.rur"},
        {"a stem in three cases", "Case.RUR", "CASE.rur"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rupa_test::ScratchDirectory directory;
        directory.write(test.first, rupa_test::blank_puzzle(3, 3, "First"));
        directory.write(test.second, rupa_test::blank_puzzle(3, 3, "Second"));
        // The first puzzle gets its cell 1, the second its cell 2 of row 1.
        const int16_t first = listed_number_of(test.first);
        ASSERT_NE(first, 0);
        run_program_with_keys({}, keys_to_choose(first) + "SPACE W ESC");
        // Looked up only after the first save, since the new saved game is in the list by now and
        // may have moved the second puzzle down.
        const int16_t second = listed_number_of(test.second);
        ASSERT_NE(second, 0);
        run_program_with_keys({}, keys_to_choose(second) + "RIGHT SPACE W ESC");

        std::set<std::string> on_disk;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            on_disk.insert(entry.path().filename().string());
        // If both puzzles wrote to the same saved game, there would be three files.
        EXPECT_EQ(on_disk.size(), 4u) << "two puzzles, two saved games";
        struct Puzzle {
            const char* real;
            const char* title;
            int16_t filled_column;
        };
        for (const Puzzle& puzzle :
             {Puzzle{test.first, "First\n", 1}, Puzzle{test.second, "Second\n", 2}}) {
            SCOPED_TRACE(puzzle.real);
            // Its saved game is listed under its own stem, and holds its own game.
            const int16_t number = listed_number_of(puzzle.real);
            ASSERT_NE(number, 0);
            std::string save = sys().files.file_list[number];
            // The puzzle's listed name with its extension exchanged, for example CASE~1.RUR to
            // CASE~1.RSR: the stem is what ties a saved game to its puzzle in the list.
            save = save.substr(0, save.find('.')) + ".RSR";
            int16_t saved = 0;
            for (int16_t i = 1; i <= sys().files.file_count; ++i)
                if (save == sys().files.file_list[i]) saved = i;
            ASSERT_NE(saved, 0) << save << " is not listed";
            run_program_with_keys({}, keys_to_choose(saved));
            EXPECT_STREQ(sys().puzzle.title, puzzle.title);
            // The two games differ in the one cell that is filled, column 1 or column 2, so a save
            // that landed under the other puzzle's name would be noticed here even if the title
            // were right.
            for (int16_t c = 1; c <= 3; ++c)
                EXPECT_EQ(sys().puzzle.cells[c][1],
                          c == puzzle.filled_column ? cell_filled : cell_empty)
                    << c;
        }
    }
}

// A puzzle that collides with no other saves as DOS would create the name, in upper case, or
// over its older save in any case, which the list shows as its own; the game resumes from it.
TEST_F(BadInputTest, ALonePuzzleSavesUnderItsNameInUpperCase) {
    struct Case {
        const char* name;
        std::vector<std::string> older;  // files beside heart.rur
        std::vector<std::string> listed_before;
        std::string written;
    };
    const Case cases[] = {
        {"no saved game yet", {}, {"HEART.RUR"}, "HEART.RSR"},
        {"an older upper-case save", {"HEART.RSR"}, {"HEART.RSR", "HEART.RUR"}, "HEART.RSR"},
        {"an older save in other cases", {"Heart.Rsr"}, {"HEART.RSR", "HEART.RUR"}, "Heart.Rsr"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rupa_test::ScratchDirectory directory;
        directory.write("heart.rur", rupa_test::blank_puzzle(3, 3, "Heart"));
        // The older save holds one line of text and no board, so a title of Heart and a filled
        // cell at the end can only come from the game saved in this run.
        for (const std::string& name : test.older) directory.write(name, "an older game");
        run_program_with_keys({}, "");
        // The names start at index 1, so the range runs from there over file_count entries.
        std::vector<std::string> listed(&sys().files.file_list[1],
                                        &sys().files.file_list[1] + sys().files.file_count);
        EXPECT_EQ(listed, test.listed_before);
        const int16_t puzzle = listed_number_of("heart.rur");
        ASSERT_NE(puzzle, 0);
        run_program_with_keys({}, keys_to_choose(puzzle) + "SPACE W ESC");

        std::set<std::string> on_disk;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            on_disk.insert(entry.path().filename().string());
        // Exactly two files: the older save has been written over under its real name, Heart.Rsr
        // for instance, rather than joined by a second one in upper case.
        EXPECT_EQ(on_disk, (std::set<std::string>{"heart.rur", test.written}));
        run_program_with_keys({}, "");
        listed.assign(&sys().files.file_list[1],
                      &sys().files.file_list[1] + sys().files.file_count);
        EXPECT_EQ(listed, (std::vector<std::string>{"HEART.RSR", "HEART.RUR"}));
        // Number 1 is HEART.RSR, so this resumes the saved game and does not start the puzzle
        // anew.
        run_program_with_keys({}, keys_to_choose(1));
        EXPECT_STREQ(sys().puzzle.title, "Heart\n");
        EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled);
    }
}

// Puzzles and saved games far larger than the format can hold, and one that never ends, are
// refused as unreadable at once, and the list is offered again.
TEST_F(BadInputTest, FilesLargerThanAnyPuzzleAreRefused) {
    struct Case {
        const char* name;
        const char* file_name;
        const char* target;  // a link to this, or a sparse file of size bytes
        off_t size;
    };
    const Case cases[] = {
        {"a puzzle of 2 GB", "BIG.RUR", nullptr, off_t{2} * 1024 * 1024 * 1024},
        {"a saved game of 2 GB", "BIG.RSR", nullptr, off_t{2} * 1024 * 1024 * 1024},
        {"a byte over the limit", "OVER.RUR", nullptr,
         static_cast<off_t>(platform::largest_readable_file) + 1},
        {"a file under /proc that never ends", "ENDLESS.RUR", "/proc/self/pagemap", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Where /proc is absent or closed to this user the case is left out, as there is nothing
        // to link to.
        if (test.target != nullptr && access(test.target, R_OK) != 0) continue;
        rupa_test::ScratchDirectory directory;
        if (test.target != nullptr) {
            ASSERT_EQ(symlink(test.target, test.file_name), 0);
        } else {
            directory.write(test.file_name, "");
            // truncate lengthens the empty file without writing data, so on a file system with
            // sparse files the 2 GB take hardly any space or time.
            ASSERT_EQ(truncate(test.file_name, test.size), 0);
        }
        const rupa_test::RunResult chosen = run_program_with_keys({}, "RETURN");
        EXPECT_TRUE(chosen.keys_ran_out);
        EXPECT_EQ(message_row(), unreadable_message);
        expect_sound_end(run_program_with_keys({}, answer_and_quit));
    }
}

}  // namespace
