// The program run from start-up with scripted keys, checked on the text screen and in the
// graphics planes.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "state/system.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using rupa_test::run_program_with_keys;
using rupa_test::screen_text;

constexpr const char* colours = "75640006304";

int pixel(int x, int y) {
    return platform::machine().graphics.pixel(x, y);
}

// The interior of the cell at board column c, board row r: one colour, or -1 when mixed.
int interior_colour(int c, int r) {
    const int x = 8 * (15 + c), y = 8 * (10 + r) + 2;
    const int first = pixel(x + 1, y + 1);
    for (int dy = 1; dy <= 7; ++dy)
        for (int dx = 1; dx <= 7; ++dx)
            if (pixel(x + dx, y + dy) != first) return -1;
    return first;
}

bool is_cross(int c, int r) {
    const int x = 8 * (15 + c), y = 8 * (10 + r) + 2;
    for (int dy = 1; dy <= 7; ++dy)
        for (int dx = 1; dx <= 7; ++dx) {
            const bool diagonal = dx == dy || dx == 8 - dy;
            if (pixel(x + dx, y + dy) != (diagonal ? 7 : 0)) return false;
        }
    return true;
}

class PlayScreenTest : public rupa_test::MachineTest {
  protected:
    rupa_test::ScratchDirectory directory_;
};

TEST_F(PlayScreenTest, StartUpDrawsThePlayScreenForTheChosenPuzzle) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    const auto result = run_program_with_keys({colours}, "RETURN");
    ASSERT_TRUE(result.keys_ran_out);
    EXPECT_EQ(screen_text(1, 20, 12), "ψルパタイル");
    EXPECT_EQ(screen_text(1, 51, 22), "‥‥…縦のヒント…‥‥");
    EXPECT_EQ(screen_text(12, 51, 22), "‥‥…横のヒント…‥‥");
    EXPECT_EQ(screen_text(6, 47, 30), std::string(30, '-'));
    EXPECT_EQ(screen_text(17, 47, 30), std::string(30, '-'));
    EXPECT_EQ(screen_text(3, 14, 6), "Sample");
    EXPECT_EQ(screen_text(12, 3, 9), "  1   1  ");
    // Column 1 clues 1, 2 and row 1 clues 2, 1; no runs yet.
    EXPECT_EQ(screen_text(3, 47, 6), "  1  2");
    EXPECT_EQ(screen_text(14, 47, 6), "  2  1");
    EXPECT_EQ(screen_text(7, 47, 30), std::string(30, ' '));
    // Colour roles: title yellow (6), headings magenta (3), list white (7), figures cyan (5).
    const auto& text = platform::machine().text;
    EXPECT_EQ(text.cell(1, 20).attribute, 0xC1);
    EXPECT_EQ(text.cell(1, 51).attribute, 0x61);
    EXPECT_EQ(text.cell(3, 14).attribute, 0xE1);
    EXPECT_EQ(text.cell(3, 48).attribute, 0xA1);
    EXPECT_EQ(text.cell(12, 4).attribute, 0x81);
    // The board: cursor block on (1, 1), the other cells empty, outlines in colour 1.
    EXPECT_EQ(interior_colour(1, 1), 1);
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 4; ++r)
            if (c != 1 || r != 1) {
                EXPECT_EQ(interior_colour(c, r), 0) << c << "," << r;
            }
    EXPECT_EQ(pixel(128, 90), 1);
    EXPECT_EQ(pixel(168, 122), 1);
    EXPECT_EQ(pixel(169, 122), 0);  // past the board's right edge
    // The clock is drawn; the digital time is still blank.
    EXPECT_EQ(pixel(21, 126), 14);
    EXPECT_EQ(screen_text(6, 3, 8), std::string(8, ' '));
}

TEST_F(PlayScreenTest, MarksShowWhenTheCursorLeavesTheCell) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    run_program_with_keys({colours}, "RETURN Z RIGHT X RIGHT z c RIGHT");
    EXPECT_EQ(interior_colour(1, 1), 7);
    EXPECT_TRUE(is_cross(2, 1));
    EXPECT_EQ(interior_colour(3, 1), 0);
    EXPECT_EQ(interior_colour(4, 1), 1);  // the cursor block
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled);
    EXPECT_EQ(sys().puzzle.cells[2][1], cell_crossed);
    EXPECT_EQ(sys().puzzle.cells[3][1], cell_empty);
    EXPECT_EQ(screen_text(12, 3, 9), "  4   1  ");
    // Row 1 now has the run 1 under its clues.
    EXPECT_EQ(screen_text(18, 47, 3), "  1");
}

TEST_F(PlayScreenTest, CursorWrapsAroundInBothDirections) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    struct Case {
        const char* keys;
        const char* coordinates;
    } cases[] = {
        {"LEFT", "  5   1  "},
        {"UP", "  1   4  "},
        {"LEFT RIGHT", "  1   1  "},
        {"UP DOWN", "  1   1  "},
        {"RIGHT RIGHT RIGHT RIGHT RIGHT", "  1   1  "},
        {"CTRL+E", "  1   4  "},
        {"CTRL+S", "  5   1  "},
        {"CTRL+D CTRL+X", "  2   2  "},
        {"SHIFT+UP SHIFT+LEFT HOMECLR RETURN", "  1   1  "},
    };
    for (const Case& c : cases) {
        run_program_with_keys({colours}, std::string("RETURN ") + c.keys);
        EXPECT_EQ(screen_text(12, 3, 9), c.coordinates) << c.keys;
    }
}

TEST_F(PlayScreenTest, OneColumnBoardKeepsTheCursorButStillRefreshes) {
    directory_.write("ONE.RUR", rupa_test::blank_puzzle(1, 10));
    run_program_with_keys({colours}, "RETURN z RIGHT");
    // The refresh after RIGHT put the cursor block back over the filled cell.
    EXPECT_EQ(interior_colour(1, 1), 1);
    EXPECT_EQ(screen_text(7, 47, 3), "  1");
    EXPECT_EQ(screen_text(12, 3, 9), "  1   1  ");
}

TEST_F(PlayScreenTest, ColumnRunsArePrintedUnderTheirClues) {
    directory_.write("ONE.RUR", rupa_test::blank_puzzle(1, 10));
    // Filled, filled, empty, filled, crossed, filled, filled, filled, empty, filled.
    run_program_with_keys({colours},
                          "RETURN z DOWN z DOWN DOWN z DOWN x DOWN z DOWN z DOWN z DOWN DOWN z");
    EXPECT_EQ(screen_text(7, 47, 12), "  2  1  3  1");
    EXPECT_EQ(screen_text(8, 47, 30), std::string(30, ' '));
}

TEST_F(PlayScreenTest, ShiftsMoveTheMarksOfTheCursorsRowOrColumn) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    struct Case {
        const char* name;
        const char* keys;
        int expected_row1[6];     // cells 1..5 of row 1
        int expected_column1[5];  // cells 1..4 of column 1
    } cases[] = {
        // Row 1: Z X . Z . with the cursor back on the first cell.
        {"INS on the first cell",
         "z RIGHT x RIGHT RIGHT z LEFT LEFT LEFT INS",
         {0, 0, 1, 2, 0, 1},
         {0, 0, 0, 0, 0}},
        {"DEL on the first cell",
         "z RIGHT x RIGHT RIGHT z LEFT LEFT LEFT DEL",
         {0, 2, 0, 1, 0, 0},
         {0, 2, 0, 0, 0}},
        {"INS on the last cell", "LEFT z INS", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"DEL on the last cell", "LEFT x DEL", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"ROLLUP on the first cell", "z DOWN x UP ROLLUP", {0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 0}},
        {"ROLLDOWN on the first cell", "z DOWN x UP ROLLDOWN", {0, 2, 0, 0, 0, 0}, {0, 2, 0, 0, 0}},
        {"ROLLUP on the last cell", "UP z ROLLUP", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"CTRL+V shifts like INS", "z CTRL+V", {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        run_program_with_keys({colours}, std::string("RETURN ") + c.keys);
        for (int col = 1; col <= 5; ++col)
            EXPECT_EQ(sys().puzzle.cells[col][1], c.expected_row1[col])
                << c.name << " column " << col;
        for (int row = 2; row <= 4; ++row)
            EXPECT_EQ(sys().puzzle.cells[1][row], c.expected_column1[row])
                << c.name << " row " << row;
        // Nothing outside the board changes.
        for (int col = 0; col < cell_columns_capacity; ++col)
            for (int row = 0; row < cell_rows_capacity; ++row)
                if (col == 0 || row == 0 || col > 5 || row > 4) {
                    EXPECT_EQ(sys().puzzle.cells[col][row], 0) << c.name;
                }
    }
}

TEST_F(PlayScreenTest, ShiftRedrawsTheWholeRow) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    run_program_with_keys({colours}, "RETURN z RIGHT x LEFT INS");
    EXPECT_EQ(interior_colour(2, 1), 7);
    EXPECT_TRUE(is_cross(3, 1));
    EXPECT_EQ(interior_colour(1, 1), 1);  // the cursor block back on the emptied cell
}

TEST_F(PlayScreenTest, HelpCoversThePanelAndAnyKeyEndsItWithoutBeingCarriedOut) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    run_program_with_keys({colours}, "RETURN HELP");
    EXPECT_EQ(screen_text(1, 47, 30), "           ＨＥＬＰ           ");
    EXPECT_EQ(screen_text(3, 47, 30), "Ｚ → マスを塗りつぶす        ");
    EXPECT_EQ(screen_text(8, 47, 30), "ESC → 終了                   ");
    EXPECT_EQ(screen_text(20, 47, 30), "ROLLDOWN → 上へブロック移動  ");
    EXPECT_EQ(screen_text(12, 47, 30), std::string(30, ' '));
    EXPECT_EQ(screen_text(6, 47, 30), std::string(30, '-'));
    // The clock runs while the help waits.
    run_program_with_keys({colours}, "RETURN HELP TICK");
    EXPECT_EQ(screen_text(6, 3, 8), "12:00:01");
    // ESC ends the help, not the program, and the panel comes back.
    const auto result = run_program_with_keys({colours}, "RETURN HELP ESC");
    EXPECT_TRUE(result.keys_ran_out);
    EXPECT_EQ(screen_text(1, 47, 30), "    ‥‥…縦のヒント…‥‥    ");
    EXPECT_EQ(screen_text(3, 47, 6), "  1  2");
    EXPECT_EQ(screen_text(8, 47, 30), std::string(30, ' '));
}

TEST_F(PlayScreenTest, EveryQuitKeyEndsWithStatusOneAndTheKeysRestored) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    for (const char* key : {"Q", "q", "ESC"}) {
        const auto result = run_program_with_keys({colours}, std::string("RETURN z ") + key);
        EXPECT_FALSE(result.keys_ran_out) << key;
        EXPECT_EQ(result.status, 1) << key;
        EXPECT_EQ(platform::machine().keyboard.definition(23), platform::default_key_definition(23))
            << key;
        EXPECT_TRUE(platform::machine().text_cursor_visible) << key;
        // The screen wipe: rows 1 to 20 blank from column 14, the play area in colour 1.
        EXPECT_EQ(screen_text(1, 14, 64), std::string(64, ' ')) << key;
        EXPECT_EQ(pixel(130, 95), 1) << key;
        EXPECT_EQ(pixel(21, 126), 14) << key;  // the clock stays
    }
}

TEST_F(PlayScreenTest, TheClockTicksDuringPlay) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    run_program_with_keys({colours}, "RETURN TICK TICK");
    EXPECT_EQ(screen_text(6, 3, 8), "12:00:02");
    EXPECT_EQ(platform::machine().text.cell(6, 3).attribute, 0xC1);
}

}  // namespace
