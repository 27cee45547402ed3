// The terminal's mouse reports: taken out of the input as reports, never as keys, and each
// placed on the picture through what the terminal shows (characters or the picture, cells or
// pixels).
#include "host/terminal/terminal_mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_keys.h"

namespace {

using host::PointerButton;
using host::PointerEvent;
using host::PointerKind;
using host::terminal::MouseGeometry;
using host::terminal::MouseReport;
using platform::KeyEvent;
using platform::Pc98Key;

// The codes go through unsigned char because plain char may be signed: a byte of 0x80 or more
// would otherwise reach the decoder as a negative int.
std::vector<int> bytes(const std::string& text) {
    std::vector<int> codes;
    for (char c : text) codes.push_back(static_cast<unsigned char>(c));
    return codes;
}

// The event an unmodified character key is expected to decode to; the zero in the last member is
// part of the comparison.
KeyEvent typed(char c) {
    return {Pc98Key::character, static_cast<uint8_t>(c), 0};
}

// Keys and reports come back in two separate lists, so each case checks both: what was taken as a
// report must leave no stray keys behind, and the keys around it must survive.
TEST(TerminalMouse, ReportsAreTakenOutOfTheKeys) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<KeyEvent> keys;
        // The last member of a report is the number of keys decoded before it, which is what keeps
        // the order between the two lists: in "a, report, b" it is 1. In the older form each byte
        // is its value plus 32, so "#!!" is button code 3 (a release) at column 1, row 1.
        std::vector<MouseReport> mouse;
    } cases[] = {
        {"an SGR press and release",
         "\x1B[<0;23;6M\x1B[<0;23;6m",
         {},
         {{0, 23, 6, false, 0}, {0, 23, 6, true, 0}}},
        {"motion with a button, and the wheel",
         "\x1B[<34;100;7M\x1B[<65;1;1M",
         {},
         {{34, 100, 7, false, 0}, {65, 1, 1, false, 0}}},
        {"between keys, in order",
         "a\x1B[<2;5;5Mb",
         {typed('a'), typed('b')},
         {{2, 5, 5, false, 1}}},
        {"a large pixel position", "\x1B[<0;1915;1079M", {}, {{0, 1915, 1079, false, 0}}},
        {"the older form: CSI M and three bytes",
         "\x1B[M !!x\x1B[M#!!",
         {typed('x')},
         {{0, 1, 1, false, 0}, {3, 1, 1, true, 1}}},
        {"a report of the wrong shape is dropped whole",
         "\x1B[<1;2Mz\x1B[<1;2;3;4Mq",
         {typed('z'), typed('q')},
         {}},
        {"cut off at the end of a read, nothing", "\x1B[<0;12", {}, {}},
        {"the older form cut off, nothing", "\x1B[M !", {}, {}},
        {"intermediates make it no report", "\x1B[<0;5;5$M\x1B[<0;5;5 m", {}, {}},
    };
    for (const Case& c : cases) {
        const auto decoded = host::terminal::decode_input(bytes(c.input));
        EXPECT_EQ(decoded.keys, c.keys) << c.name;
        EXPECT_EQ(decoded.mouse, c.mouse) << c.name;
    }
}

// The answer has the form CSI ? mode ; state $ y. For mode 1016, states 1 and 3 (set, permanently
// set) mean pixels, 0 and 2 (unknown, reset) mean cells.
TEST(TerminalMouse, TheAnswerAboutPixelReports) {
    struct Case {
        const char* input;
        // Empty is not the same as false: it means that the input held no answer about mode 1016,
        // as when another mode is named or the "$" is absent.
        std::optional<bool> pixels;
    } cases[] = {
        {"\x1B[?1016;1$y", true},  {"\x1B[?1016;3$y", true}, {"\x1B[?1016;0$y", false},
        {"\x1B[?1016;2$y", false}, {"\x1B[?1006;1$y", {}},   {"\x1B[?1016;1y", {}},
    };
    for (const Case& c : cases) {
        const auto decoded = host::terminal::decode_input(bytes(c.input));
        // Adding 1 skips the escape byte, so that a failure message does not send a live sequence
        // to the terminal running the test.
        EXPECT_EQ(decoded.pixel_reports, c.pixels) << c.input + 1;
        EXPECT_TRUE(decoded.keys.empty()) << c.input + 1;
    }
    // One read may hold reports from both sides of the answer. The count of 1 splits them: the
    // first report is in cells, the second in pixels.
    const auto decoded =
        host::terminal::decode_input(bytes("\x1B[<0;1;1M\x1B[?1016;1$y\x1B[<0;9;9M"));
    EXPECT_EQ(decoded.pixel_reports_before_mouse, 1u) << "the reports before it count cells";
}

// A cell report counts from 1 and stands for a whole cell, so it is placed at a middle: column 17
// gives 16 * 8 + 4 = 132. A cell covers two board rows, and those start 2 pixels down, so row 6
// gives 80 + 2 + 4 = 86 for the upper half and 94 for the lower.
TEST(TerminalMouse, ReportsBecomePointsOnThePicture) {
    const MouseGeometry cells = host::terminal::character_geometry({}, false, {});
    host::terminal::View scrolled;
    // Starting one line down moves every report by 16 pixels: row 1 lands on 22 instead of 6.
    scrolled.first_line = 1;
    scrolled.lines = 24;
    const MouseGeometry cells_scrolled = host::terminal::character_geometry({}, false, scrolled);
    // Pixel reports are scaled from the terminal's cell to one of 8 x 16: (25, 30) becomes 25 * 8
    // / 10 = 20 across and 30 * 16 / 20 + 2 = 26 down.
    const MouseGeometry cell_pixels = host::terminal::character_geometry({10, 20}, true, {});
    // The picture at scale 2 from screen pixel (80, 40): cells of 16 x 32.
    MouseGeometry picture;
    picture.cell = {16, 32};
    picture.origin_x = 80;
    picture.origin_y = 40;
    // Screen pixels to one picture pixel. The origin is taken off first: (344, 228) becomes (264 /
    // 2, 188 / 2) = (132, 94). Division must round down, since pixel 79 gives -1 / 2, and rounding
    // towards zero would put it on the picture's column 0.
    picture.num_x = picture.num_y = 2;
    MouseGeometry picture_pixels = picture;
    picture_pixels.pixel_reports = true;
    struct Case {
        const char* name;
        // The first number is a sum of bits: 0 to 2 the button, 4 SHIFT, 8 ALT, 16 CTRL, 32
        // motion, 64 the wheel, 128 the extra buttons. So 35 is motion with 3, no button.
        MouseReport report;
        MouseGeometry geometry;
        // An event's last number is the row of the cell's other half. Pixel cases leave it out, as
        // a pixel already names its row. An empty optional means the report yields no event.
        std::optional<PointerEvent> event;
    } cases[] = {
        {"a cell: its middle across, the upper half's middle down, the lower's as the other",
         {0, 17, 6},
         cells,
         PointerEvent{PointerKind::press, 132, 86, PointerButton::left, 0, 94}},
        {"with ALT the lower half",
         {8, 17, 6},
         cells,
         PointerEvent{PointerKind::press, 132, 94, PointerButton::left, 0, 86}},
        {"with CTRL the lower half too",
         {16 + 2, 17, 6},
         cells,
         PointerEvent{PointerKind::press, 132, 94, PointerButton::right, 0, 86}},
        {"the middle button",
         {1, 1, 1},
         cells,
         PointerEvent{PointerKind::press, 4, 6, PointerButton::middle, 0, 14}},
        {"on 24 lines showing the lower rows",
         {0, 1, 1},
         cells_scrolled,
         PointerEvent{PointerKind::press, 4, 22, PointerButton::left, 0, 30}},
        {"pixels of 10 x 20 cells",
         {0, 25, 30},
         cell_pixels,
         PointerEvent{PointerKind::press, 20, 26, PointerButton::left, 0}},
        {"a drag",
         {32, 5, 5},
         cells,
         PointerEvent{PointerKind::move, 36, 70, PointerButton::left, 0, 78}},
        {"a release",
         {0, 5, 5, true},
         cells,
         PointerEvent{PointerKind::release, 36, 70, PointerButton::left, 0, 78}},
        {"the wheel towards you: the next page",
         {65, 5, 5},
         cells,
         PointerEvent{PointerKind::wheel, 36, 70, PointerButton::left, 1, 78}},
        {"the wheel away: the previous page",
         {64, 5, 5},
         cells,
         PointerEvent{PointerKind::wheel, 36, 70, PointerButton::left, -1, 78}},
        {"the picture at scale 2, a cell",
         {0, 6, 3},
         picture,
         PointerEvent{PointerKind::press, 4, 16, PointerButton::left, 0, 24}},
        {"the picture at scale 2, pixels",
         {0, 344, 228},
         picture_pixels,
         PointerEvent{PointerKind::press, 132, 94, PointerButton::left, 0}},
        {"left of the picture is off it",
         {0, 79, 50},
         picture_pixels,
         PointerEvent{PointerKind::press, -1, 5, PointerButton::left, 0}},
        {"SHIFT is the terminal's selection", {4, 5, 5}, cells, std::nullopt},
        {"motion with no button", {35, 5, 5}, cells, std::nullopt},
        {"a sideways wheel", {66, 5, 5}, cells, std::nullopt},
        {"an extra button", {128, 5, 5}, cells, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::terminal::pointer_of_report(c.report, c.geometry), c.event) << c.name;
}

// A press that never came is made good from its release or its drag, as tmux loses the press of
// another button just after a click; everything else passes as it is.
TEST(TerminalMouse, APressThatNeverCameIsMadeGood) {
    // A character row's pixels start 2 pixels down, as the board's rows do.
    const MouseGeometry cells = host::terminal::character_geometry({}, false, {});
    // The other half of an upper-half point lies 8 pixels further down; the ALT case, which lands
    // on the lower half, therefore spells its events out.
    const auto press = [](PointerButton button, int x, int y) {
        return PointerEvent{PointerKind::press, x, y, button, 0, y + 8};
    };
    // A release is expected with the left button whichever button was let go, so only the press
    // made before it tells a right click from a left one.
    const auto release = [](int x, int y) {
        return PointerEvent{PointerKind::release, x, y, PointerButton::left, 0, y + 8};
    };
    const auto move = [](PointerButton button, int x, int y) {
        return PointerEvent{PointerKind::move, x, y, button, 0, y + 8};
    };
    // A drag without its press turns its first report into the press, not into a press and a move:
    // column 6 gives the press at 44, and only column 7 gives a move, to 52. In the last case the
    // SHIFT release yields nothing, and the two releases with code 3 pass alone because they name
    // no button.
    struct Case {
        const char* name;
        std::string input;
        std::vector<PointerEvent> events;
    } cases[] = {
        {"a click, then a right click whose press was lost",
         "\x1B[<0;5;5M\x1B[<0;5;5m\x1B[<2;6;5m",
         {press(PointerButton::left, 36, 70), release(36, 70), press(PointerButton::right, 44, 70),
          release(44, 70)}},
        {"a middle click whose press was lost",
         "\x1B[<1;6;5m",
         {press(PointerButton::middle, 44, 70), release(44, 70)}},
        {"a drag whose press was lost starts where it is first seen",
         "\x1B[<0;5;5M\x1B[<0;5;5m\x1B[<34;6;5M\x1B[<34;7;5M\x1B[<2;7;5m",
         {press(PointerButton::left, 36, 70), release(36, 70), press(PointerButton::right, 44, 70),
          move(PointerButton::right, 52, 70), release(52, 70)}},
        {"with ALT held, the lower half as in the press",
         "\x1B[<10;6;5m",
         {{PointerKind::press, 44, 78, PointerButton::right, 0, 70},
          {PointerKind::release, 44, 78, PointerButton::left, 0, 70}}},
        {"whole clicks and drags pass as they are",
         "\x1B[<2;6;5M\x1B[<34;7;5M\x1B[<2;7;5m\x1B[<0;5;5M\x1B[<0;5;5m",
         {press(PointerButton::right, 44, 70), move(PointerButton::right, 52, 70), release(52, 70),
          press(PointerButton::left, 36, 70), release(36, 70)}},
        {"the wheel, the selection and the older form's releases make no press",
         "\x1B[<65;5;5M\x1B[<4;5;5m\x1B[<3;5;5m\x1B[M#%%",
         {{PointerKind::wheel, 36, 70, PointerButton::left, 1, 78},
          release(36, 70),
          release(36, 70)}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, since it remembers between reports which button is down; a
        // press left over from one case would change the next.
        host::terminal::MouseButtons buttons;
        std::vector<PointerEvent> events;
        // The loop keeps the whole decoded result alive because mouse is a data member of it; a
        // function returning a reference would leave the loop reading a destroyed temporary.
        for (const MouseReport& report : host::terminal::decode_input(bytes(c.input)).mouse)
            for (const PointerEvent& event : buttons.events_of(report, cells))
                events.push_back(event);
        EXPECT_EQ(events, c.events) << c.name;
    }
}

// The first argument is the user's setting, null when there is none, and the second the terminal's
// name. "0" refuses even a capable terminal; without a setting the name decides, and a missing
// name counts as a terminal that reports no mouse.
TEST(TerminalMouse, WantedUnlessTurnedOffOrNoTerminalReportsIt) {
    EXPECT_TRUE(host::terminal::mouse_wanted(nullptr, "xterm-256color"));
    EXPECT_TRUE(host::terminal::mouse_wanted("1", "tmux-256color"));
    EXPECT_FALSE(host::terminal::mouse_wanted("0", "xterm-256color"));
    EXPECT_FALSE(host::terminal::mouse_wanted(nullptr, "linux"));
    EXPECT_FALSE(host::terminal::mouse_wanted(nullptr, "dumb"));
    EXPECT_FALSE(host::terminal::mouse_wanted(nullptr, nullptr));
}

}  // namespace
