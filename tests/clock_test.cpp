/*
 * Draws the clock's hands, its face and the whole clock on the test machine and compares the
 * graphics memory with what is expected. Drawings on an empty screen are checked as sets of lit
 * pixels, the complete clock as a picture made of letters. The tests of updates call clock_setup
 * first, then move the machine's clock and call clock_update or idle_tick, because these compare
 * the new reading with the time kept in sys().clock. Counts of graphics writes and the text cells
 * show what the pixels alone cannot, such as a redraw of the same hands.
 */
#include "clock/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/colour_roles.h"
#include "pc98/graphics.h"
#include "platform/graphics_memory.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/test_machine.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;
using Screen = std::vector<uint8_t>;  // the colour of every pixel, row by row

constexpr int width = platform::graphics_width;
constexpr int height = platform::graphics_height;
// In this mode clock_update leaves the screen alone and returns 0 while the second is the one
// already kept. The modes 0, 1 and 3 redraw even then.
constexpr int16_t new_second_mode = 2;

// Fetched from the machine at each call, so that no test has to keep a reference while
// rupa_test::switch_on_machine() starts the machine again.
platform::GraphicsMemory& graphics() {
    return platform::machine().graphics;
}
platform::TimeOfDay& machine_clock() {
    return platform::machine().clock;
}

// Position is all that is kept: any colour but 0 counts as lit, and a line drawn in colour 0
// cannot be told from an empty screen. Tests that care about the colour read the pixel as well.
PixelSet lit_pixels() {
    PixelSet lit;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (graphics().pixel(x, y) != 0) lit.insert({x, y});
    return lit;
}

// Pixel (x, y) lands at index y * width + x. first_difference() relies on this order to turn an
// index back into a position.
Screen screen() {
    Screen colours;
    colours.reserve(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colours.push_back(static_cast<uint8_t>(graphics().pixel(x, y)));
    return colours;
}

// Empty when both are equal, otherwise the first pixel that differs.
std::string first_difference(const Screen& actual, const Screen& expected) {
    // Both screens must hold width * height colours, as those from screen() do; the sizes are not
    // compared. On a screen 640 wide, index 96060 is reported as pixel (60,150), since 150 * 640 +
    // 60 = 96060.
    for (int i = 0; i < width * height; ++i) {
        if (actual[i] != expected[i]) {
            return "pixel (" + std::to_string(i % width) + "," + std::to_string(i / width) +
                   ") is " + std::to_string(actual[i]) + ", expected " +
                   std::to_string(expected[i]);
        }
    }
    return {};
}

// Both corners belong to the box, so box(56, 133, 56, 150) is a vertical line of 18 pixels. If x2
// < x1 or y2 < y1 the set is empty.
PixelSet box(int x1, int y1, int x2, int y2) {
    PixelSet pixels;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) pixels.insert({x, y});
    return pixels;
}

// Takes byte1 of each cell and nothing else, which is enough for half-width text such as the
// digits of the time. The column is not checked against the width of the text screen.
std::string text_at(int row, int column, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char>(platform::machine().text.cell(row, column + i).byte1);
    return text;
}

// The sum of all three kinds of write since the counters started. A single value means little;
// tests take it before and after a call, and an equal sum shows that nothing was drawn.
uint64_t graphics_writes() {
    const platform::BusCounters& counters = graphics().counters();
    return counters.byte_writes + counters.word_writes + counters.port_writes;
}

// Pixels a hand leaves on an empty screen.
PixelSet hand_pixels(int16_t position, int16_t length_row, int16_t thick) {
    // Starting the machine again empties the screen, so whatever the calling test had drawn or set
    // up is gone after this call. Colour 12 is not 0, so lit_pixels() sees the hand.
    rupa_test::switch_on_machine();
    draw_hand(position, length_row, 12, thick);
    return lit_pixels();
}

// The clock area at 10:10:40 after the set-up, from (20, 125) to (92, 175), one pixel of the
// screen around it: - colour 0, . the background (14), o the face and the second hand (13),
// # the hour and minute hands (12). The hour hand points at 10, the minute hand at 2, the
// second hand at 8; the 11 and 1 o'clock marks are not mirror images of each other.
constexpr int picture_left = 20, picture_top = 125;
// clang-format off
const char* const clock_at_10_10_40[] = {
    "-------------------------------------------------------------------------",
    "-.......................................................................-",
    "-..................................oo...................................-",
    "-..................................oo...................................-",
    "-..................................oo...................................-",
    "-........................o.........oo..........o........................-",
    "-........................o.........oo.........o.........................-",
    "-........................o....................o.........................-",
    "-.........................o...................o.........................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.............o...........................................o.............-",
    "-..............o.........................................o..............-",
    "-...............o.......................................o...............-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-..................................................#....................-",
    "-................................................##.....................-",
    "-..............................................###......................-",
    "-..........................###...............###........................-",
    "-............................###..........####..........................-",
    "-..............................####.....####............................-",
    "-................................####.#####.............................-",
    "-....ooooo.........................######......................ooooo....-",
    "-....ooooo..........................###........................ooooo....-",
    "-..................................o....................................-",
    "-................................oo.....................................-",
    "-..............................oo.......................................-",
    "-............................oo.........................................-",
    "-..........................oo...........................................-",
    "-........................oo.............................................-",
    "-......................oo...............................................-",
    "-....................oo.................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-...............o.......................................o...............-",
    "-..............o.........................................o..............-",
    "-.............o...........................................o.............-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.........................o...................o.........................-",
    "-........................o....................o.........................-",
    "-........................o.........oo.........o.........................-",
    "-........................o.........oo..........o........................-",
    "-..................................oo...................................-",
    "-..................................oo...................................-",
    "-..................................oo...................................-",
    "-.......................................................................-",
    "-------------------------------------------------------------------------",
};
// clang-format on

// Colour 0..15 of each picture letter; -1 for a letter that is not one.
int colour_of(char letter) {
    // The -1 can never match a colour of 0 to 15, so a mistyped letter would show up as a
    // difference. The set-up test looks for such letters first to give a clearer message.
    switch (letter) {
        case '-':
            return 0;
        case '.':
            return 14;
        case 'o':
            return 13;
        case '#':
            return 12;
        default:
            return -1;
    }
}

// Empty when the screen shows the picture at its place and nothing outside it, otherwise the
// first pixel that differs.
std::string difference_from_picture(const char* const* rows, int row_count) {
    // The first row gives the width for all of them. A shorter row further down would be read past
    // its end, so rows must have equal lengths.
    const int columns = static_cast<int>(std::string(rows[0]).size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Screen to picture: pixel (56, 150) is row 150 - 125 = 25, column 56 - 20 = 36, which
            // is a # in the picture of 10:10:40, so colour 12 is expected there.
            const int row = y - picture_top, column = x - picture_left;
            const bool inside = row >= 0 && row < row_count && column >= 0 && column < columns;
            // The letter is looked up only for a pixel inside the picture, as row and column can
            // be negative or too large elsewhere. Outside, colour 0 is required, so a stray pixel
            // anywhere on the screen is found.
            const int expected = inside ? colour_of(rows[row][column]) : 0;
            if (graphics().pixel(x, y) != expected)
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                       std::to_string(graphics().pixel(x, y)) + ", expected " +
                       std::to_string(expected);
        }
    }
    return {};
}

using MachineTest = rupa_test::MachineTest;

// Positions count 0 to 59 clockwise from 12 o'clock, and the centre is (56, 150). The long hand
// reaches 17 pixels along the axes, the short one 10.
TEST_F(MachineTest, HandTipsMirrorTheFirstQuarter) {
    struct Case {
        const char* name;
        int16_t position, length_row;
        int16_t x, y;
    };
    // Other quarters are reflections about the centre: position 16 ends at (73, 152), so 44 ends
    // at x = 112 - 73 = 39 on the same row, and 46 at (39, 148), as 300 - 152 = 148. The cases
    // next to 15, 30, 45 and 0 catch a quarter chosen wrongly at its border.
    const Case cases[] = {
        {"long at 12", 0, long_hand, 56, 133},    {"long at 3", 15, long_hand, 73, 150},
        {"long at 6", 30, long_hand, 56, 167},    {"long at 9", 45, long_hand, 39, 150},
        {"long at 16", 16, long_hand, 73, 152},   {"long at 29", 29, long_hand, 58, 167},
        {"long at 31", 31, long_hand, 54, 167},   {"long at 44", 44, long_hand, 39, 152},
        {"long at 46", 46, long_hand, 39, 148},   {"long at 59", 59, long_hand, 54, 133},
        {"short at 12", 0, short_hand, 56, 140},  {"short at 3", 15, short_hand, 66, 150},
        {"short at 6", 30, short_hand, 56, 160},  {"short at 9", 45, short_hand, 46, 150},
        {"short at 8", 8, short_hand, 63, 143},   {"short at 52", 52, short_hand, 49, 143},
        {"short at 22", 22, short_hand, 63, 157},
    };
    for (const Case& c : cases) {
        // -1 is not the coordinate of any expected tip, so a result that hand_tip leaves unwritten
        // fails the case.
        int16_t x = -1, y = -1;
        hand_tip(c.position, c.length_row, &x, &y);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
}

// The line includes both the centre (56, 150) and the tip (56, 133). With thick at 0 no
// neighbouring start point is drawn, so column 56 is the only one lit.
TEST_F(MachineTest, AThinHandIsOneLineFromTheCentre) {
    EXPECT_EQ(hand_pixels(0, long_hand, 0), box(56, 133, 56, 150));
}

TEST_F(MachineTest, AThickHandAddsThreeStartPointsNoneOnRow151) {
    // Lines to (66, 150) from (56, 150), (55, 149), (57, 149) and (57, 150): the two from row 149
    // stay on it up to their last pixel.
    PixelSet expected = box(55, 149, 65, 149);
    // The line from (56, 150) runs to the tip at x 66, and the one from (57, 150) lies wholly on
    // it. Row 149 ends one pixel earlier, at 65, because its two lines step down to the tip at the
    // end.
    const PixelSet row_150 = box(56, 150, 66, 150);
    expected.insert(row_150.begin(), row_150.end());
    const PixelSet lit = hand_pixels(15, short_hand, 1);
    EXPECT_EQ(lit, expected);
    // The set comparison already covers this row; the loop names the exact pixel if the hand ever
    // grows downwards as well.
    for (int x = 50; x <= 70; ++x) EXPECT_EQ(lit.count({x, 151}), 0u) << "row 151 at x " << x;
}

// The position is hour % 12 * 5 + minute / 12, with the fraction dropped. For 6:48 that is 30 + 4
// = 34; 3:11 still gives 15 and 3:12 gives 16.
TEST_F(MachineTest, TheHourHandMovesInStepsOfTwelveMinutes) {
    struct Case {
        const char* name;
        int16_t hour, minute;
        int16_t hour_position;
    };
    const Case cases[] = {
        {"3:11", 3, 11, 15}, {"3:12", 3, 12, 16},   {"11:59", 11, 59, 59}, {"0:00", 0, 0, 0},
        {"12:00", 12, 0, 0}, {"15:11", 15, 11, 15}, {"23:59", 23, 59, 59}, {"6:48", 6, 48, 34},
    };
    for (const Case& c : cases) {
        // The expected picture is the union of two hands drawn alone, each on its own empty
        // screen. hand_pixels() returns a copy of the positions, so the first set survives the
        // restart made for the second.
        PixelSet expected = hand_pixels(c.hour_position, short_hand, 1);
        const PixelSet minute_hand = hand_pixels(c.minute, long_hand, 1);
        expected.insert(minute_hand.begin(), minute_hand.end());
        // The neighbouring hour position must look different, or this case could not fail.
        PixelSet neighbour =
            hand_pixels(static_cast<int16_t>((c.hour_position + 1) % 60), short_hand, 1);
        // The minute hand is added here too, since it can hide the difference. At 0:00 the hour
        // hand lies under the minute hand, and what counts is that position 1 would still stick
        // out. For position 59 the neighbour wraps round to 0.
        neighbour.insert(minute_hand.begin(), minute_hand.end());
        ASSERT_NE(expected, neighbour) << c.name;

        // The screen still holds the neighbouring hour hand from the last hand_pixels() call,
        // which would otherwise be counted among the lit pixels.
        rupa_test::switch_on_machine();
        draw_hour_minute_hands(c.hour, c.minute, 12);
        EXPECT_EQ(lit_pixels(), expected) << c.name;
    }
}

// The face is drawn without a set-up, so there is no background in colour 14 and everything lit
// belongs to the marks. These are four boxes of 10 pixels and lines of 28 pixels in total, 68
// together.
TEST_F(MachineTest, TheFaceIsFourBoxesAndEightShortLinesInColour13) {
    PixelSet expected;
    for (const PixelSet& mark : {box(55, 127, 56, 131), box(83, 149, 87, 150),
                                 box(55, 169, 56, 173), box(25, 149, 29, 150)})
        expected.insert(mark.begin(), mark.end());
    // The 11 o'clock line shares its end points with the reflection of the 1 o'clock line about x
    // 56, but not the pixels between: the reflection would light (46, 131) and (46, 132), while
    // the line lights (45, 131) and (45, 132). The 7 o'clock line differs from the 5 o'clock one
    // in the same way.
    const Pixel lines[] = {
        {66, 133}, {66, 132}, {66, 131}, {67, 130},  // 1 o'clock
        {76, 138}, {77, 137}, {78, 136},             // 2
        {66, 167}, {66, 168}, {66, 169}, {67, 170},  // 5
        {76, 162}, {77, 163}, {78, 164},             // 4
        {45, 130}, {45, 131}, {45, 132}, {46, 133},  // 11: drawn from its left end, not mirrored
        {34, 136}, {35, 137}, {36, 138},             // 10
        {45, 170}, {45, 169}, {45, 168}, {46, 167},  // 7
        {34, 164}, {35, 163}, {36, 162},             // 8
    };
    expected.insert(std::begin(lines), std::end(lines));

    draw_clock_face();
    EXPECT_EQ(lit_pixels(), expected);
    // The set says nothing about colour, so the colour of the marks is checked separately.
    for (const Pixel& p : expected) EXPECT_EQ(graphics().pixel(p.first, p.second), 13);
}

TEST_F(MachineTest, SetupShowsTheGraphicsScreenAndDrawsFaceAndHandsAtTheTime) {
    // This checks the picture itself before it is used: rows of equal length, as
    // difference_from_picture() needs, and no letter without a colour. ASSERT ends the test here
    // if the picture is malformed.
    for (const char* row : clock_at_10_10_40) {
        ASSERT_EQ(std::string(row).size(), std::string(clock_at_10_10_40[0]).size()) << row;
        for (const char* letter = row; *letter; ++letter) ASSERT_NE(colour_of(*letter), -1) << row;
    }
    machine_clock().set_fixed(10, 10, 40);
    clock_setup();

    EXPECT_TRUE(graphics().display_on());
    EXPECT_TRUE(graphics().sixteen_colour_mode());
    EXPECT_EQ(graphics().display_mode(), 0xC0);
    // An empty string means that the whole screen agrees. On a mismatch the test prints the pixel
    // with its actual and expected colour.
    EXPECT_EQ(difference_from_picture(clock_at_10_10_40, std::size(clock_at_10_10_40)), "");

    struct Spot {
        const char* name;
        int x, y, colour;
    };
    // A few telling pixels with names, so that a failure says which part of the clock is wrong. At
    // 10:10 the hour hand is at 10 * 5 + 10 / 12 = 50. The area itself runs from (21, 126) to (91,
    // 174), and the pixels at x 20 and y 175 are just outside it.
    const Spot spots[] = {
        {"centre, under the hour and minute hands", 56, 150, 12},
        {"minute hand tip at 10", 71, 142, 12},
        {"hour hand tip at 50", 47, 145, 12},
        {"second hand tip at 40", 41, 158, 13},
        {"12 o'clock mark", 55, 127, 13},
        {"top left of the clock area", 21, 126, 14},
        {"bottom right of the clock area", 91, 174, 14},
        {"left of the clock area", 20, 150, 0},
        {"below the clock area", 56, 175, 0},
    };
    for (const Spot& s : spots) EXPECT_EQ(graphics().pixel(s.x, s.y), s.colour) << s.name;

    // The current_ fields hold the reading last accepted, the shown_ fields the time that the
    // hands on the screen stand for. After a set-up both are the same.
    EXPECT_EQ(sys().clock.current_hour, 10);
    EXPECT_EQ(sys().clock.current_minute, 10);
    EXPECT_EQ(sys().clock.current_second, 40);
    EXPECT_EQ(sys().clock.shown_hour, 10);
    EXPECT_EQ(sys().clock.shown_minute, 10);
    EXPECT_EQ(sys().clock.shown_second, 40);
    EXPECT_EQ(text_at(6, 0, 16), std::string(16, ' ')) << "no digital time at set-up";
}

// A reading two minutes later with the same second is treated as no change at all, and the next
// one with another second brings hour and minute up to date too.
TEST_F(MachineTest, OnlyTheSecondIsCompared) {
    clock_setup();  // 12:00:00
    const Screen before = screen();
    const uint64_t writes = graphics_writes();

    // 120 seconds lead to 12:02:00. Second 0 equals the kept second 0, so this mode returns before
    // drawing or storing anything.
    machine_clock().advance(120);
    EXPECT_EQ(clock_update(new_second_mode), 0);
    EXPECT_EQ(graphics_writes(), writes) << "nothing redrawn";
    EXPECT_EQ(sys().clock.current_minute, 0) << "the minute of that reading is not kept";
    EXPECT_EQ(sys().clock.current_hour, 12);
    EXPECT_EQ(sys().clock.shown_minute, 0);

    // Now the reading is 12:02:01. The second differs, so the update takes over the whole time and
    // the minute hand jumps from 0 straight to 2.
    machine_clock().advance(1);
    EXPECT_EQ(clock_update(new_second_mode), 1);
    EXPECT_EQ(sys().clock.current_minute, 2);
    EXPECT_EQ(sys().clock.current_second, 1);
    EXPECT_EQ(sys().clock.shown_hour, 12);
    EXPECT_EQ(sys().clock.shown_minute, 2);
    EXPECT_EQ(sys().clock.shown_second, 1);
    // The assertion is the other way round here: a text that is not empty proves that the picture
    // has changed since the set-up.
    EXPECT_NE(first_difference(screen(), before), "");
    EXPECT_EQ(graphics().pixel(60, 133), 12) << "minute hand tip at 2";
}

TEST_F(MachineTest, AnyOtherModeRedrawsOnTheSameSecond) {
    // The machine is started anew for each mode, so that the set-up and the count of writes begin
    // from the same state.
    for (const int16_t mode : {int16_t{0}, int16_t{1}, int16_t{3}}) {
        rupa_test::switch_on_machine();
        clock_setup();
        // The time does not change between set-up and update, so the picture cannot be relied on
        // to differ. The number of writes is what tells a redraw from doing nothing.
        const uint64_t writes = graphics_writes();
        EXPECT_EQ(clock_update(mode), 1) << "mode " << mode;
        EXPECT_GT(graphics_writes(), writes) << "mode " << mode;
    }
}

// The clock area at 12:06:05, updated from a set-up at 12:05:04, in the letters of the picture
// above: the minute hand at 6 and the hour hand near 12 drawn last. The new second hand, at 5,
// lies on the old minute hand, which is erased after it: its tip is left in the background.
// clang-format off
const char* const clock_updated_to_12_06_05[] = {
    "-------------------------------------------------------------------------",
    "-.......................................................................-",
    "-..................................oo...................................-",
    "-..................................oo...................................-",
    "-..................................oo...................................-",
    "-........................o.........oo..........o........................-",
    "-........................o.........oo.........o.........................-",
    "-........................o....................o.........................-",
    "-.........................o...................o.........................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.............o...............................#...........o.............-",
    "-..............o.............................#...........o..............-",
    "-...............o...........................#...........o...............-",
    "-..........................................##...........................-",
    "-...................................#.....##............................-",
    "-..................................##....##.............................-",
    "-..................................##...###.............................-",
    "-..................................##...##..............................-",
    "-..................................##..##...............................-",
    "-..................................##.###...............................-",
    "-..................................#####................................-",
    "-..................................##.#.................................-",
    "-..................................####.................................-",
    "-....ooooo.........................###.........................ooooo....-",
    "-....ooooo..........................##.........................ooooo....-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-...............o.......................................o...............-",
    "-..............o.........................................o..............-",
    "-.............o...........................................o.............-",
    "-.......................................................................-",
    "-.......................................................................-",
    "-.........................o...................o.........................-",
    "-........................o....................o.........................-",
    "-........................o.........oo.........o.........................-",
    "-........................o.........oo..........o........................-",
    "-..................................oo...................................-",
    "-..................................oo...................................-",
    "-..................................oo...................................-",
    "-.......................................................................-",
    "-------------------------------------------------------------------------",
};
// clang-format on

TEST_F(MachineTest, UpdateErasesOldHandsAndDrawsHourAndMinuteHandsLast) {
    // These times are chosen so that hands cross: the old minute hand and the new second hand are
    // both at position 5. The result then depends on the order of erasing and drawing.
    machine_clock().set_fixed(12, 5, 4);
    clock_setup();
    // 61 seconds change the second and the minute at once, from 12:05:04 to 12:06:05. The hour
    // hand stays at position 0, because 6 / 12 is 0.
    machine_clock().advance(61);
    EXPECT_EQ(clock_update(new_second_mode), 1);
    EXPECT_EQ(
        difference_from_picture(clock_updated_to_12_06_05, std::size(clock_updated_to_12_06_05)),
        "");
    EXPECT_EQ(graphics().pixel(65, 135), 14)
        << "second hand tip at 5, erased with the old minute hand";
    // The minute hand's tip survives although the old hands were erased nearby, since it is drawn
    // after the erasing.
    EXPECT_EQ(graphics().pixel(66, 136), 12) << "minute hand tip at 6";
    EXPECT_EQ(sys().clock.shown_minute, 6);
    EXPECT_EQ(sys().clock.shown_second, 5);
}

// idle_tick() returns 0 whether or not it prints, so the test has to look at the text cells to see
// what happened.
TEST_F(MachineTest, IdleTickPrintsTheTimeOnlyWhenTheSecondChanged) {
    // The digital time is printed with this attribute, which is checked below for the cells that
    // hold it.
    sys().colours.clock_colour = 0x81;
    clock_setup();  // 12:00:00
    EXPECT_EQ(idle_tick(), 0);
    EXPECT_EQ(text_at(6, 3, 8), std::string(8, ' ')) << "same second";

    machine_clock().advance(1);
    idle_tick();
    // The slice begins one column early and ends one late. The blanks around the digits show that
    // the time fills columns 3 to 10 and nothing beside them.
    EXPECT_EQ(text_at(6, 2, 10), " 12:00:01 ");
    for (int column = 3; column < 11; ++column)
        EXPECT_EQ(platform::machine().text.cell(6, column).attribute, 0x81) << "column " << column;

    // The reading is now 12:01:01. Its second matches the printed one, so the text keeps the old
    // minute and the graphics are not written to.
    machine_clock().advance(60);
    const uint64_t writes = graphics_writes();
    EXPECT_EQ(idle_tick(), 0);
    EXPECT_EQ(text_at(6, 3, 8), "12:00:01") << "a minute later on the same second";
    EXPECT_EQ(graphics_writes(), writes);

    // With second 2 the time is printed again and the minute that was passed over appears, giving
    // 12:01:02. The shown_ fields follow, so the tick moves the hands as well as the digits.
    machine_clock().advance(1);
    idle_tick();
    EXPECT_EQ(text_at(6, 3, 8), "12:01:02");
    EXPECT_EQ(sys().clock.shown_minute, 1);
    EXPECT_EQ(sys().clock.shown_second, 2);
}

// A set-up draws its own time whatever an earlier one showed: the old hands are gone.
TEST_F(MachineTest, ASecondSetUpShowsOnlyItsOwnTime) {
    machine_clock().set_fixed(12, 5, 4);
    clock_setup();
    // The clock goes back by almost two hours, and all three hands must move. The comparison
    // covers the full screen, so any pixel left of the hands at 12:05:04 would be reported.
    machine_clock().set_fixed(10, 10, 40);
    clock_setup();
    EXPECT_EQ(difference_from_picture(clock_at_10_10_40, std::size(clock_at_10_10_40)), "");
    EXPECT_EQ(sys().clock.shown_hour, 10);
    EXPECT_EQ(sys().clock.shown_minute, 10);
    EXPECT_EQ(sys().clock.shown_second, 40);
}

}  // namespace
