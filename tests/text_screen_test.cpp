/*
 * Checks how a byte stream becomes cells on an 80 by 25 text screen, with rows and columns counted
 * from 0. Each test builds its own screen, places the cursor, sends raw bytes through one helper
 * and reads back cells, cursor or dirty marks. The cursor and the marks carry over between writes,
 * so tests that write twice reset them in between.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::CellKind;
using platform::TextScreen;

// A literal passed here ends at its first NUL byte when it becomes a std::string, so a zero byte
// needs a string built with a length.
void write(TextScreen& screen, const std::string& bytes) {
    screen.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(TextScreen, FullWidthCharacterTakesTwoCellsAndAdvancesTwo) {
    TextScreen screen;
    screen.set_position(3, 10);
    screen.set_attribute(0x41);
    // The literal is split because a hex escape takes every hex digit after it: joined, the A
    // would become part of \xD5.
    write(screen,
          "\x83\xD5"
          "A");
    EXPECT_EQ(screen.cell(3, 10).kind, CellKind::lead_half);
    EXPECT_EQ(screen.cell(3, 11).kind, CellKind::trail_half);
    EXPECT_EQ(screen.cell(3, 11).byte2, 0xD5);
    EXPECT_EQ(screen.cell(3, 12).byte1, 'A');
    EXPECT_EQ(screen.cell(3, 12).attribute, 0x41);
    EXPECT_EQ(screen.column(), 13);
}

TEST(TextScreen, HalfWidthKatakanaTakesOneCell) {
    TextScreen screen;
    write(screen, "\xCC\xA7");
    EXPECT_EQ(screen.cell(0, 0).kind, CellKind::single);
    EXPECT_EQ(screen.cell(0, 1).byte1, 0xA7);
    EXPECT_EQ(screen.column(), 2);
}

TEST(TextScreen, WritingOverOneHalfBlanksTheOther) {
    struct Case {
        const char* name;
        int column;
        int blanked;
    } cases[] = {{"over the lead half", 10, 11}, {"over the trail half", 11, 10}};
    for (const Case& c : cases) {
        TextScreen screen;
        screen.set_position(0, 10);
        write(screen, "\x81\xA0");
        // The full-width write marked cells too; without this the dirty check below could pass on
        // those old marks.
        screen.clear_dirty();
        screen.set_position(0, c.column);
        write(screen, "x");
        EXPECT_EQ(screen.cell(0, c.column).byte1, 'x') << c.name;
        // The host redraws the blanked half from its mark alone.
        EXPECT_TRUE(screen.dirty(0, c.blanked)) << c.name;
        EXPECT_EQ(screen.cell(0, c.blanked).kind, CellKind::single) << c.name;
        EXPECT_EQ(screen.cell(0, c.blanked).byte1, ' ') << c.name;
    }
}

TEST(TextScreen, LineFeedGoesToColumnZeroOfTheNextRow) {
    TextScreen screen;
    screen.set_position(21, 40);
    write(screen, "ab\ncd");
    EXPECT_EQ(screen.row(), 22);
    EXPECT_EQ(screen.column(), 2);
    EXPECT_EQ(screen.cell(22, 0).byte1, 'c');
}

TEST(TextScreen, OutputWrapsAtTheRightEdgeAndScrollsBelowTheLastRow) {
    TextScreen screen;
    screen.set_position(0, 0);
    // Gives row 0 something to lose, so the blank found there later proves the scroll.
    write(screen, "top");
    screen.set_position(24, 78);
    write(screen, "xyz");
    // The third byte wrapped past the last row: everything moved up one row.
    EXPECT_EQ(screen.cell(23, 78).byte1, 'x');
    EXPECT_EQ(screen.cell(23, 79).byte1, 'y');
    EXPECT_EQ(screen.cell(24, 0).byte1, 'z');
    EXPECT_EQ(screen.cell(0, 0).byte1, ' ');
    EXPECT_EQ(screen.row(), 24);
}

TEST(TextScreen, LeadByteAtTheLastColumnMovesTheCharacterToTheNextRow) {
    TextScreen screen;
    screen.set_position(5, 79);
    // The pair would need columns 79 and 80, but 79 is the last, so a blank fills it.
    write(screen, "\x82\xA0");
    EXPECT_EQ(screen.cell(5, 79).byte1, ' ');
    EXPECT_EQ(screen.cell(6, 0).kind, CellKind::lead_half);
    EXPECT_EQ(screen.cell(6, 1).kind, CellKind::trail_half);
}

TEST(TextScreen, ControlBytesAndLoneLeadBytesAreCellsNotCommands) {
    TextScreen screen;
    // Six bytes, six cells: ESC, [, 2 and J in columns 0 to 3, the carriage return in 4, and 0x81
    // in 5 with no second byte to pair with.
    write(screen, "\x1B[2J\r\x81");
    EXPECT_EQ(screen.cell(0, 0).byte1, 0x1B);
    EXPECT_EQ(screen.cell(0, 4).byte1, '\r');
    EXPECT_EQ(screen.cell(0, 5).byte1, 0x81);
    EXPECT_EQ(screen.cell(0, 5).kind, CellKind::single);
    EXPECT_EQ(screen.column(), 6);
}

TEST(TextScreen, DirtyMarksNameTheChangedCellsOnly) {
    TextScreen screen;
    screen.clear_dirty();
    screen.set_position(2, 3);
    write(screen, "Q");
    EXPECT_TRUE(screen.dirty(2, 3));
    EXPECT_FALSE(screen.dirty(2, 4));
    screen.clear_dirty();
    // The first Q moved the cursor on to column 4; without going back, the second would change a
    // different cell.
    screen.set_position(2, 3);
    write(screen, "Q");  // the same character again changes nothing
    EXPECT_FALSE(screen.any_dirty());
}

TEST(TextScreen, PositionsOffTheScreenAreBroughtOnIt) {
    TextScreen screen;
    // Held at the edge, not wrapped round: a remainder would give row 0 and column 15.
    screen.set_position(200, 255);
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.column(), 79);
}

}  // namespace
