/*
 * Checks how the bytes of a puzzle file become a title, a board size and clue numbers, by writing
 * small files to a scratch directory and running the two reading passes on them. The size pass has
 * to come first: it leaves title, width and height in the shared sys() state, and the clue pass
 * uses that width to tell where a row's squares end and its clue text begins. Clue slots are
 * filled with a marker before a load, so the checks also see slots that should have stayed
 * untouched. Since the state outlives a load, most tables switch the machine on again for each
 * case.
 */
#include "files/puzzle_reader.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_selection.h"
#include "state/system.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"
#include "text/sjis_literal.h"

namespace {

using namespace std::string_literals;
using Clues = std::vector<std::vector<int16_t>>;

// These are Shift-JIS strings of two bytes a character. The empty and the filled square share the
// first byte 0x81 and differ only in the second, 0xA0 against 0xA1, so a reader has to look at
// both bytes to tell a grid line.
const std::string square = sjis(u8"□").c_str();
const std::string filled_square = sjis(u8"■").c_str();
const std::string full_width_one = sjis(u8"１").c_str();
const std::string full_width_two = sjis(u8"２").c_str();
// The full-width space (U+3000): its second byte 0x40 is a separator value.
const std::string full_width_space = "\x81\x40";

// Marks every clue slot before a load, so that a test sees exactly which slots the reader wrote.
constexpr int16_t unwritten = 77;
// The slot of the program's file list that the tests put their file name in; the passes are given
// the name from there.
constexpr int16_t puzzle_file = 1;
// Row 31 is the last whose clues are stored; load() skips the clue pass for anything higher.
constexpr int16_t largest_row_the_loader_reads = 31;

// Gives each test a machine, a scratch directory and a named file slot, with load() to read a file
// and expect_clues() to compare both clue arrays in full.
class PuzzleReaderTest : public rupa_test::MachineTest {
  protected:
    // The base class goes first, as it prepares the state that the file name is then written into.
    void SetUp() override {
        MachineTest::SetUp();
        std::strcpy(sys().files.file_list[puzzle_file], "P.RUR");
    }

    // For each case of a table: a machine just switched on, the scratch directory kept.
    static void fresh_machine() {
        // The name has to be entered again after switching on, just as in SetUp().
        rupa_test::switch_on_machine();
        std::strcpy(sys().files.file_list[puzzle_file], "P.RUR");
    }

    // Covers index 0 and the slots past the board as well, because expect_clues() looks at these
    // too.
    static void mark_clues_unwritten() {
        for (auto& row : sys().puzzle.row_clues)
            for (int16_t& entry : row) entry = unwritten;
        for (auto& column : sys().puzzle.column_clues)
            for (int16_t& entry : column) entry = unwritten;
    }

    // As the file selection screen loads a puzzle file: the clue pass only for a size that
    // fits the arrays.
    void load(const std::string& bytes) {
        // The order matters: the markers go in before either pass runs, and the size test below
        // uses the width and height that the size pass has just read from this file.
        directory_.write("P.RUR", bytes);
        mark_clues_unwritten();
        size_pass(sys(), sys().files.file_list[puzzle_file]);
        if (sys().puzzle.width <= max_board_width &&
            sys().puzzle.height <= largest_row_the_loader_reads)
            clue_pass(sys(), sys().files.file_list[puzzle_file]);
    }

    // Every slot of both clue arrays: the listed entries of rows (columns) 1, 2, ... and
    // nothing anywhere else.
    static void expect_clues(const Clues& rows, const Clues& columns) {
        // Runs over the full capacity and not just the board, so a clue written one row or one
        // entry too far is caught. A failed ASSERT leaves only this helper; the calling test goes
        // on.
        for (int r = 0; r < cell_rows_capacity; ++r) {
            for (int k = 0; k < row_clue_entries; ++k) {
                // The arrays count from 1 and the lists from 0: rows[0][0] is expected in
                // row_clues[1][1]. A slot outside the lists must still hold the marker, which is
                // not the same as a clue of 0.
                int16_t expected = unwritten;
                if (r >= 1 && r <= static_cast<int>(rows.size()) && k >= 1 &&
                    k <= static_cast<int>(rows[r - 1].size()))
                    expected = rows[r - 1][k - 1];
                ASSERT_EQ(sys().puzzle.row_clues[r][k], expected) << "row " << r << " entry " << k;
            }
        }
        for (int c = 0; c < cell_columns_capacity; ++c) {
            for (int k = 0; k < column_clue_entries; ++k) {
                // The same rule for columns, with the column as the first index and the clue line
                // as the second.
                int16_t expected = unwritten;
                if (c >= 1 && c <= static_cast<int>(columns.size()) && k >= 1 &&
                    k <= static_cast<int>(columns[c - 1].size()))
                    expected = columns[c - 1][k - 1];
                ASSERT_EQ(sys().puzzle.column_clues[c][k], expected)
                    << "column " << c << " entry " << k;
            }
        }
    }

    // A member, so the files last as long as the test and survive fresh_machine().
    rupa_test::ScratchDirectory directory_;
};

// Needs no machine, as the conversion works on the text alone: it skips blanks and tabs, takes one
// sign at most, reads digits up to the first other byte and keeps the low 16 bits. For 99999 these
// are 34463, which as a signed number is 34463 - 65536 = -31073.
TEST(NumberConversion, Cases) {
    struct Case {
        const char* name;
        std::string text;
        int16_t value;
    };
    const Case cases[] = {
        {"space then digit", " 2", 2},
        {"digit then line feed", "1\n", 1},
        {"line feed ends at once", "\n 2", 0},
        {"two spaces", "  ", 0},
        {"empty", "", 0},
        {"minus", "-5", -5},
        {"plus", "+7", 7},
        {"low 16 bits", "99999", -31073},
        {"tab skipped", "\t3", 3},
        {"blanks and tabs mixed", " \t \t42", 42},
        {"carriage return not skipped", "\r5", 0},
        {"blank after the sign ends it", "- 5", 0},
        {"only one sign", "+-3", 0},
        {"letters end the number", "12ab", 12},
        {"leading zeros", "007", 7},
        {"largest", "32767", 32767},
        {"one past the largest wraps", "32768", -32768},
        {"smallest", "-32768", -32768},
        {"65536 is 0", "65536", 0},
        {"long number", "123456789012", static_cast<int16_t>(123456789012LL & 0xFFFF)},
        {"full-width digit", full_width_one, 0},
        {"lone sign", "-", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(number_conversion(c.text.c_str()), c.value) << c.name;
    }
}

// A whole small puzzle. The column clues stand in fields of two bytes, one for each column: " 1 2
// 1 2 2" gives 1, 2, 1, 2, 2. The line " 2 1" is too short for five columns, so the last three get
// 0, a written 0 and not the marker.
TEST_F(PuzzleReaderTest, WorkedExampleInBothLineEndings) {
    const std::string lines[] = {"Sample",
                                 rupa_test::squares(5) + " 2,1",
                                 rupa_test::squares(5) + " 1,2",
                                 rupa_test::squares(5) + " 1,1",
                                 rupa_test::squares(5) + " 3",
                                 " 1 2 1 2 2",
                                 " 2 1"};
    // Both kinds of file must give the same result, down to the title, which ends in a bare line
    // feed even when the file has CR LF.
    for (const std::string ending : {"\n", "\r\n"}) {
        SCOPED_TRACE(ending == "\n" ? "line feeds" : "CR LF");
        std::string file;
        for (const std::string& line : lines) file += line + ending;
        fresh_machine();
        load(file);
        EXPECT_STREQ(sys().puzzle.title, "Sample\n");
        EXPECT_EQ(sys().puzzle.width, 5);
        EXPECT_EQ(sys().puzzle.height, 4);
        expect_clues({{2, 1}, {1, 2}, {1, 1}, {3}}, {{1, 2}, {2, 1}, {1, 0}, {2, 0}, {2, 0}});
    }
}

TEST_F(PuzzleReaderTest, Title) {
    struct Case {
        const char* name;
        std::string file;
        std::string title;
        int16_t height;
    };
    // Fifteen two-byte characters make 30 bytes. The last byte is the second half of its
    // character, but its value 0x8B could also begin one.
    const std::string thirty_ru = [] {
        std::string s;
        for (int i = 0; i < 15; ++i) s += sjis(u8"ル").c_str();
        return s;
    }();
    // At most 30 bytes of the first line are kept. If the 30th has the value of a lead byte, a
    // line feed takes its place, so 29 letters and 0x82 0xA0 end as the 29 letters and "\n"; this
    // goes by value alone, even for a second byte. The first line is the title whatever it holds:
    // one that begins with a square adds nothing to the height.
    const Case cases[] = {
        {"short line whole", "Sample\n" + rupa_test::squares(2) + "\n", "Sample\n", 1},
        {"29 bytes and a line feed", std::string(29, 'a') + "\n", std::string(29, 'a') + "\n", 0},
        {"40 ASCII characters", std::string(40, 'b') + "\n", std::string(30, 'b'), 0},
        {"30th byte 0x82", std::string(29, 'c') + "\x82\xA0" + "dd\n", std::string(29, 'c') + "\n",
         0},
        {"second byte with a lead-byte value", thirty_ru + "\n", thirty_ru.substr(0, 29) + "\n", 0},
        {"title beginning with an empty square",
         rupa_test::squares(3) + " 1\n" + rupa_test::squares(2) + " 1\n",
         rupa_test::squares(3) + " 1\n", 1},
        {"last line without line feed", "abc", "abc", 0},
        {"empty file", "", "", 0},
        {"CR-only line ends make one line", "T\r" + rupa_test::squares(2) + " 1\r 1 2\r",
         "T\r" + rupa_test::squares(2) + " 1\r 1 2\r", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine();
        // An old title stands here beforehand, so that the empty file shows it is cleared and not
        // simply left.
        std::strcpy(sys().puzzle.title, "previous title");
        load(c.file);
        EXPECT_EQ(std::string(sys().puzzle.title), c.title);
        EXPECT_EQ(sys().puzzle.height, c.height);
    }
}

TEST_F(PuzzleReaderTest, Width) {
    struct Case {
        const char* name;
        std::string file;
        int16_t width;
        int16_t height;
    };
    // The width counts two-byte characters in the whole grid line, clue text included, and not
    // just squares: five squares and a full-width digit make 6. Single bytes do not count, not
    // even half-width katakana. Each grid line sets the width anew, so 7 squares followed by 3
    // give 3.
    const Case cases[] = {
        {"ASCII clue text does not count", "T\n" + rupa_test::squares(5) + " 3,10\n", 5, 1},
        {"the last grid line decides",
         "T\n" + rupa_test::squares(7) + "\n" + rupa_test::squares(3) + "\n", 3, 2},
        {"full-width digit widens", "T\n" + rupa_test::squares(5) + " " + full_width_one + "\n", 6,
         1},
        {"grid line without line feed", "T\n" + rupa_test::squares(5), 5, 1},
        {"lead byte ending the file", "T\n" + rupa_test::squares(3) + "\x81", 4, 1},
        {"half-width katakana in the grid part", "T\n" + square + "\xCC" + square + " 1\n", 2, 1},
        {"no grid line keeps the width", "T\nnothing here\n", 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine();
        // A width set beforehand shows that a file without a grid line leaves it alone.
        sys().puzzle.width = 9;
        load(c.file);
        EXPECT_EQ(sys().puzzle.width, c.width);
        EXPECT_EQ(sys().puzzle.height, c.height);
    }
}

TEST_F(PuzzleReaderTest, RowClueTokens) {
    struct Case {
        const char* name;
        std::string clue_text;  // after the grid part of row 1, line end included
        std::vector<int16_t> clues;
    };
    std::string sixteen, twenty, fifty_eight;
    // Makes "1,2,...,16" and "1,2,...,20": exactly as many clues as a row can hold, and four more.
    for (int i = 1; i <= 20; ++i) {
        const std::string number = std::to_string(i);
        if (i <= 16) sixteen += (i > 1 ? "," : "") + number;
        twenty += (i > 1 ? "," : "") + number;
    }
    // 58 pairs are 116 bytes; with 10 bytes of squares and the line feed that makes 127, the
    // longest line the reader takes in one piece.
    for (int i = 0; i < 58; ++i) fifty_eight += "1,";
    const std::vector<int16_t> one_to_sixteen = {1, 2,  3,  4,  5,  6,  7,  8,
                                                 9, 10, 11, 12, 13, 14, 15, 16};
    // The text is cut at separators first and each piece converted afterwards, so an empty piece
    // counts as a 0: ",1,2" gives 0, 1, 2. A blank does not cut, and " 1 2" is one piece whose
    // number ends at the second blank. Signs cut as well, so "-3" is 0 and 3 and no clue turns
    // negative that way. An extra square belongs to the first piece and makes it 0.
    const Case cases[] = {
        {"two clues", " 2,1\n", {2, 1}},
        {"space-separated is one token", " 1 2\n", {1}},
        {"leading separator", ",1,2\n", {0, 1, 2}},
        {"trailing separator", "1,2,\n", {1, 2, 0}},
        {"empty clue text", "\n", {0}},
        {"full-width digits give 0", " " + full_width_one + "," + full_width_two + "\n", {0, 0}},
        {"full-width space splits at its second byte", " 1" + full_width_space + "2\n", {1, 2}},
        {"extra square starts the clue text", square + " 2,1\n", {0, 1}},
        {"minus is a separator", "-3\n", {0, 3}},
        {"plus is a separator", "2+3\n", {2, 3}},
        {"tab before a number", "\t4,5\n", {4, 5}},
        {"half-width punctuation",
         "1\xA1"
         "2\xA4"
         "3\xA5"
         "5\n",
         {1, 2, 3, 5}},
        {"half-width katakana is no separator",
         "1\xA6"
         "2\n",
         {1}},
        {"token longer than 4 bytes", " 12345\n", {12345}},
        {"long blank run before a digit", "         7\n", {7}},
        {"sixteen tokens", sixteen + "\n", one_to_sixteen},
        {"extra tokens dropped", twenty + "\n", one_to_sixteen},
        {"58 tokens in a full line", fifty_eight + "\n", std::vector<int16_t>(16, 1)},
        {"NUL byte ends the line", " 1\0,2\n"s, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine();
        // The second row of plain squares sets the width back to 5, whatever two-byte characters
        // the clue text of the first row holds; otherwise the clue text would be looked for in the
        // wrong place.
        load("T\n" + rupa_test::squares(5) + c.clue_text + rupa_test::squares(5) + "\n");
        EXPECT_EQ(sys().puzzle.width, 5);
        EXPECT_EQ(sys().puzzle.height, 2);
        // Row 2 has no clue text and so gets a single 0. With no column-clue line in the file, the
        // column slots must stay unwritten.
        expect_clues({c.clues, {0}}, {});
    }
}

// Every byte value between two digits: a separator splits them, a digit joins them, any other
// byte ends the first number.
TEST_F(PuzzleReaderTest, SeparatorTableOverEveryByte) {
    // The expected set written out by hand: ASCII punctuation in its four ranges between digits
    // and letters, then 0xA1 to 0xA5. The blank, 0x20, is not in it.
    auto separator = [](int b) {
        return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
               (b >= 0x7B && b <= 0x7E) || (b >= 0xA1 && b <= 0xA5);
    };
    for (int b = 0; b <= 0xFF; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        fresh_machine();
        load("T\n" + rupa_test::squares(5) + "1" + std::string(1, static_cast<char>(b)) + "2\n" +
             rupa_test::squares(5) + "\n");
        // The first number is 1 unless the byte is a digit, which joins both: '7' between 1 and 2
        // gives 102 + 10 * 7 = 172.
        std::vector<int16_t> expected = {1};
        if (separator(b)) expected = {1, 2};
        if (b >= '0' && b <= '9') expected = {static_cast<int16_t>(102 + 10 * (b - '0'))};
        // Only row 1 is compared. With a line feed as the byte, the 2 becomes a line of its own
        // and counts as column clues, so the column arrays are not the same for every byte.
        ASSERT_EQ(sys().puzzle.row_clues[1][1], expected[0]);
        ASSERT_EQ(sys().puzzle.row_clues[1][2], expected.size() > 1 ? expected[1] : unwritten);
        ASSERT_EQ(sys().puzzle.row_clues[1][3], unwritten);
    }
}

TEST_F(PuzzleReaderTest, LinesOfTheBoard) {
    struct Case {
        const char* name;
        std::string file;
        int16_t width;
        int16_t height;
        Clues rows;
        Clues columns;
    };
    // Twenty lines with the same number in three two-byte fields, from " 1 1 1" to "202020"; six
    // bytes and a line feed each.
    std::string twenty_lines;
    for (int k = 1; k <= 20; ++k) {
        char line[16];
        std::snprintf(line, sizeof line, "%2d%2d%2d\n", k, k, k);
        twenty_lines += line;
    }
    // Only fourteen column-clue lines are stored, so this is all that remains of the twenty.
    std::vector<int16_t> one_to_fourteen;
    for (int16_t k = 1; k <= 14; ++k) one_to_fourteen.push_back(k);
    // Nine rows more than the clue pass is run for.
    std::string forty_rows;
    for (int r = 0; r < 40; ++r) forty_rows += rupa_test::squares(3) + " 1\n";
    // Once the grid has begun, a line that does not start with an empty square counts as column
    // clues, even a blank one; it uses up an entry and gives zeros, hence {0, 1}. Lines before the
    // grid are passed over. The width of the last grid line holds for all rows: a full-width digit
    // there makes it 6, so clue text is looked for from byte 12. In the first row five squares
    // take 10 bytes and " 1" the next two, so only the line feed is left and the clue reads as 0.
    const Case cases[] = {
        {"blank line under the grid",
         "T\n" + rupa_test::squares(3) + " 1\n\n 1 2 3\n",
         3,
         1,
         {{1}},
         {{0, 1}, {0, 2}, {0, 3}}},
        {"blank line between grid lines",
         "T\n" + rupa_test::squares(3) + " 1\n\n" + rupa_test::squares(3) + " 2\n 1 2 3\n",
         3,
         2,
         {{1}, {2}},
         {{0, 1}, {0, 2}, {0, 3}}},
        {"comment line before the grid",
         "T\nby someone 1 2 3\n" + rupa_test::squares(3) + " 1\n 1 2 3\n",
         3,
         1,
         {{1}},
         {{1}, {2}, {3}}},
        {"filled-square line inside the grid",
         "T\n" + rupa_test::squares(3) + " 1\n" + filled_square + filled_square + filled_square +
             " 2\n" + rupa_test::squares(3) + " 3\n 1 2 3\n",
         3,
         2,
         {{1}, {3}},
         {{0, 1}, {0, 2}, {0, 3}}},
        {"line beginning with a space inside the grid",
         "T\n" + rupa_test::squares(3) + " 1\n " + rupa_test::squares(3) + " 2\n" +
             rupa_test::squares(3) + " 3\n",
         3,
         2,
         {{1}, {3}},
         {{0}, {0}, {0}}},
        {"column fields in either byte or two digits",
         "T\n" + rupa_test::squares(3) + "\n 33 12\n",
         3,
         1,
         {{0}},
         {{3}, {3}, {12}}},
        {"short column-clue line filled with spaces",
         "T\n" + rupa_test::squares(3) + "\n 1\n",
         3,
         1,
         {{0}},
         {{1}, {0}, {0}}},
        {"last line without line feed filled with spaces",
         "T\n" + rupa_test::squares(3) + "\n1 2 3",
         3,
         1,
         {{0}},
         {{1}, {2}, {3}}},
        {"line feed as the last field's second byte",
         "T\n" + rupa_test::squares(3) + "\n1 2 3\n",
         3,
         1,
         {{0}},
         {{1}, {2}, {3}}},
        {"bytes beyond the fields ignored",
         "T\n" + rupa_test::squares(3) + "\n 1 2 3 4\n",
         3,
         1,
         {{0}},
         {{1}, {2}, {3}}},
        {"grid line shorter than the grid part",
         "T\n" + rupa_test::squares(5) + " 1\n" + rupa_test::squares(2) + "\n" +
             rupa_test::squares(5) + " 2\n",
         5,
         3,
         {{1}, {0}, {2}},
         {}},
        {"line starting with NUL passed over",
         "T\n" + rupa_test::squares(3) + "\n" + "\0 9 9\n"s + " 1 2 3\n",
         3,
         1,
         {{0}},
         {{1}, {2}, {3}}},
        {"0x1A ends the file",
         "T\n" + rupa_test::squares(3) + " 1\n 1 2\x1A 3\n" + rupa_test::squares(3) + " 9\n",
         3,
         1,
         {{1}},
         {{1}, {2}, {0}}},
        {"full-width digits on the last grid line",
         "T\n" + rupa_test::squares(5) + " 1\n" + rupa_test::squares(5) + " " + full_width_one +
             "\n",
         6,
         2,
         {{0}, {0}},
         {}},
        {"extra column-clue lines dropped",
         "T\n" + rupa_test::squares(3) + "\n" + twenty_lines,
         3,
         1,
         {{0}},
         {one_to_fourteen, one_to_fourteen, one_to_fourteen}},
        {"more than 31 rows: the clue pass is not run", "T\n" + forty_rows, 3, 40, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine();
        load(c.file);
        EXPECT_EQ(sys().puzzle.width, c.width);
        EXPECT_EQ(sys().puzzle.height, c.height);
        expect_clues(c.rows, c.columns);
    }
}

// A row longer than a line arrives as several lines; only the first is a grid line, the rest
// count as column-clue lines.
TEST_F(PuzzleReaderTest, TwoHundredTokensInOneRow) {
    // 10 bytes of squares, 199 pairs of two bytes and a last "1" with its line feed: 410 bytes in
    // all.
    std::string row = rupa_test::squares(5);
    for (int i = 0; i < 199; ++i) row += "1,";
    row += "1\n";
    load("T\n" + row + rupa_test::squares(5) + " 3\n");
    EXPECT_EQ(sys().puzzle.width, 5);
    EXPECT_EQ(sys().puzzle.height, 2);
    // The row's 410 bytes arrive as lines of 127, 127, 127 and 29 bytes. The first holds the
    // grid part and 59 tokens; the others begin on odd, even and odd offsets of the "1,"
    // pairs, so their fields are ",1" (0), "1," (1) and ",1" (0) again.
    Clues columns(5);
    // The three later pieces fill one entry each in all five columns. They add no rows, so the
    // line with clue 3 is still row 2.
    for (auto& column : columns) column = {0, 1, 0};
    expect_clues({std::vector<int16_t>(16, 1), {3}}, columns);
}

TEST_F(PuzzleReaderTest, TenMegabyteLine) {
    std::string file = "T\n" + rupa_test::squares(5);
    // Room for the whole text at once, so that the loop below does not have to move megabytes as
    // the string grows.
    file.reserve(10 * 1024 * 1024 + 64);
    for (int i = 0; i < 5 * 1024 * 1024; ++i) file += "1,";
    file += "\n" + rupa_test::squares(5) + " 3\n";
    load(file);
    EXPECT_EQ(sys().puzzle.width, 5);
    EXPECT_EQ(sys().puzzle.height, 2);
    // Pieces of 127 bytes start alternately on ",1" and on "1,": the fourteen stored column-clue
    // lines alternate 0 and 1; the rest are dropped.
    std::vector<int16_t> alternating;
    // The first piece uses 127 - 10 = 117 bytes of the pairs, an odd number, so the second starts
    // on a comma and the first column-clue entry is 0. Each further piece moves on by 127 bytes
    // and so changes over: even entries are 1.
    for (int k = 1; k <= 14; ++k) alternating.push_back(k % 2 == 0 ? 1 : 0);
    expect_clues({std::vector<int16_t>(16, 1), {3}},
                 {alternating, alternating, alternating, alternating, alternating});
}

// The count goes on past any board, and stays refused however many rows there are.
TEST_F(PuzzleReaderTest, RowCountStopsAtTheLargestValue) {
    std::string file = "T\n";
    // 65541 rows. A 16-bit count that wrapped round would end at 5 and pass for a small board;
    // holding at 32767 keeps the file too large to accept.
    for (int r = 0; r < 65536 + 5; ++r) file += square + "\n";
    load(file);
    EXPECT_EQ(sys().puzzle.height, 32767);
    EXPECT_EQ(sys().puzzle.width, 1);
}

// The loader never runs the clue pass on these sizes; run directly, it still keeps to the arrays.
TEST_F(PuzzleReaderTest, CluePassKeepsToTheArraysForOversizedBoards) {
    {
        SCOPED_TRACE("40 rows");
        std::string file = "T\n";
        for (int r = 1; r <= 40; ++r)
            file += rupa_test::squares(3) + " " + std::to_string(r) + "\n";
        file += " 1 2 3\n";
        load(file);
        ASSERT_EQ(sys().puzzle.height, 40);
        // load() has left this pass out because of the 40 rows, so the markers are still in place
        // when it runs here.
        clue_pass(sys(), sys().files.file_list[puzzle_file]);
        Clues rows;
        // Rows 32 to 40 are read past without being stored, and are not mistaken for column clues:
        // the line after them still gives 1, 2, 3.
        for (int16_t r = 1; r <= 31; ++r) rows.push_back({r});
        expect_clues(rows, {{1}, {2}, {3}});
    }
    {
        SCOPED_TRACE("30 columns");
        fresh_machine();
        std::string fields;
        for (int c = 1; c <= 30; ++c) {
            char field[8];
            // Always two characters, the width of one column's field.
            std::snprintf(field, sizeof field, "%2d", c);
            fields += field;
        }
        load("T\n" + rupa_test::squares(30) + " 4\n" + fields + "\n");
        ASSERT_EQ(sys().puzzle.width, 30);
        clue_pass(sys(), sys().files.file_list[puzzle_file]);
        Clues columns;
        // The clues of columns 28 to 30 are dropped, while the row's own clue is still found
        // behind its 60 bytes of squares.
        for (int16_t c = 1; c <= 27; ++c) columns.push_back({c});
        expect_clues({{4}}, columns);
    }
    {
        SCOPED_TRACE("width from a damaged saved game");
        fresh_machine();
        // Written without load(), because the size pass would replace the odd widths set below
        // with the file's real 3.
        directory_.write("P.RUR", "T\n" + rupa_test::squares(3) + " 2,1\n 1 2 3\n");
        {
            SCOPED_TRACE("negative width: no grid part, no column");
            // Marked again for each width, so that nothing written by the pass before can be taken
            // for a result of this one.
            mark_clues_unwritten();
            sys().puzzle.width = -3;
            clue_pass(sys(), sys().files.file_list[puzzle_file]);
            // With no grid part the clue text starts at the first byte. The three squares and " 2"
            // then form one piece, which begins with no digit and gives 0; the 1 after the comma
            // follows as the second clue.
            expect_clues({{0, 1}}, {});
        }
        {
            SCOPED_TRACE("huge width: no clue text, 27 columns");
            mark_clues_unwritten();
            sys().puzzle.width = 32767;
            clue_pass(sys(), sys().files.file_list[puzzle_file]);
            // The clue text would start far past the end of the line, so the row gets a single 0.
            // All 27 columns that can be stored are written: the first three from the line, the
            // others 0 from the blanks that fill it up.
            Clues columns(27, std::vector<int16_t>{0});
            columns[0] = {1};
            columns[1] = {2};
            columns[2] = {3};
            expect_clues({{0}}, columns);
        }
    }
}

// Two ways to fail: a name that does not exist, and one that belongs to a directory. Title, size
// and clues must all stay as they were before.
TEST_F(PuzzleReaderTest, FileThatCannotBeOpenedLeavesTheState) {
    ASSERT_EQ(mkdir((directory_.path() + "/D.RUR").c_str(), 0755), 0);
    for (const char* name : {"NONE.RUR", "D.RUR"}) {
        SCOPED_TRACE(name);
        std::strcpy(sys().files.file_list[puzzle_file], name);
        std::strcpy(sys().puzzle.title, "kept\n");
        sys().puzzle.width = 4;
        sys().puzzle.height = 3;
        mark_clues_unwritten();
        // Both passes are called directly, since load() would write P.RUR and then judge by the
        // size. Each has to cope with the failed open by itself.
        size_pass(sys(), sys().files.file_list[puzzle_file]);
        clue_pass(sys(), sys().files.file_list[puzzle_file]);
        EXPECT_STREQ(sys().puzzle.title, "kept\n");
        EXPECT_EQ(sys().puzzle.width, 4);
        EXPECT_EQ(sys().puzzle.height, 3);
        expect_clues({}, {});
    }
}

}  // namespace
