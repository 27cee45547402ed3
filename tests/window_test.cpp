// The window front-end: its key table without a window, and in this process with SDL's
// windowless video driver the window's pixels and the keys pushed as SDL events reaching the
// program as PC-98 keys. The in-process runs stand for the rupa-window binary, which is only
// run here to see it refuse settings it cannot use.
#ifdef RUPA_WINDOW_BIN

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/picture/fonts.h"
#include "host/picture/picture_scaler.h"
#include "host/program_runner.h"
#include "host/window/window_host.h"
#include "host/window/window_keys.h"
#include "host/window/window_system.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/child_process.h"
#include "support/commands.h"
#include "support/disk_files.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using rupa_test::read_all;

using platform::KeyEvent;
using platform::Pc98Key;

// Every in-process run hands this string to the program as the argument after its name.
constexpr const char* colours = "75640006304";
constexpr uint8_t shift = platform::shift_bit;
constexpr uint8_t ctrl = platform::ctrl_bit;
constexpr uint8_t grph = platform::grph_bit;

// Builds a plain character event. The modifiers are the PC-98 bits above, not SDL's KMOD values.
// Keys with a kind of their own, such as RETURN and the space bar, cannot be made with it, because
// the comparison covers the kind as well as the code.
KeyEvent character(uint8_t c, uint8_t modifiers = 0) {
    return {Pc98Key::character, c, modifiers};
}

// The named keys without modifiers are in host_keys_test, against the other hosts.
TEST(WindowKeys, KeyEventsBecomePc98Keys) {
    struct Case {
        const char* name;
        SDL_Keycode key;
        uint16_t modifiers;
        bool text_follows;
        std::optional<KeyEvent> expected;
    } cases[] = {
        {"right with ctrl", SDLK_RIGHT, KMOD_RCTRL, false, KeyEvent{Pc98Key::right, 0, ctrl}},
        {"shift+enter", SDLK_RETURN, KMOD_RSHIFT, false,
         KeyEvent{Pc98Key::return_key, 0x0D, shift}},
        {"alt is GRPH", SDLK_UP, KMOD_LALT, false, KeyEvent{Pc98Key::up, 0, grph}},
        {"ctrl+e types 05h", SDLK_e, KMOD_LCTRL, false, character(0x05, ctrl)},
        {"ctrl+shift+e types 05h", SDLK_e, KMOD_LCTRL | KMOD_LSHIFT, false,
         character(0x05, ctrl | shift)},
        {"ctrl+[ types ESC's code", SDLK_LEFTBRACKET, KMOD_LCTRL, false, character(0x1B, ctrl)},
        {"ctrl+1 types 1", SDLK_1, KMOD_LCTRL, false, character('1', ctrl)},
        {"ctrl+e with text behind: still the key", SDLK_e, KMOD_LCTRL, true, character(0x05, ctrl)},
        {"z with its text behind: the text delivers", SDLK_z, 0, true, std::nullopt},
        {"shift+z with no text", SDLK_z, KMOD_LSHIFT, false, character('Z', shift)},
        {"shift+1 with no text", SDLK_1, KMOD_LSHIFT, false, character('!', shift)},
        {"shift+slash with no text", SDLK_SLASH, KMOD_RSHIFT, false, character('?', shift)},
        {"alt+x with text behind: the key, GRPH held", SDLK_x, KMOD_LALT, true,
         character('x', grph)},
        {"AltGr+q with its text: the text delivers", SDLK_q, KMOD_RALT | KMOD_MODE, true,
         std::nullopt},
        {"space with its text behind", SDLK_SPACE, 0, true, std::nullopt},
        {"F2 has no PC-98 key here", SDLK_F2, 0, false, std::nullopt},
        {"shift alone", SDLK_LSHIFT, KMOD_LSHIFT, false, std::nullopt},
        {"keypad 5 comes as text only", SDLK_KP_5, 0, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::translate_key_down(c.key, c.modifiers, c.text_follows), c.expected)
            << c.name;
}

// Text is decoded from UTF-8 into the one-byte codes of the PC-98. Half-width katakana keep their
// order: U+FF99 is 38h past U+FF61, which is A1h, so it becomes D9h. What has no such code, or is
// not valid UTF-8, is dropped without losing the characters behind it. Shift is kept, while ctrl
// and alt are not.
TEST(WindowKeys, TextBecomesTheCharactersThePc98Types) {
    struct Case {
        const char* name;
        // UTF-8 bytes. The cut-off case is written as two literals because \x81 followed directly
        // by the letter a would be read as one longer hex escape.
        const char* text;
        uint16_t modifiers;
        // One event per character in typing order, and an empty list when nothing can be typed.
        std::vector<KeyEvent> expected;
    } cases[] = {
        {"a letter", "z", 0, {character('z')}},
        {"a capital with shift held", "Q", KMOD_LSHIFT, {character('Q', shift)}},
        {"ctrl and alt do not come with text", "q", KMOD_LCTRL | KMOD_LALT, {character('q')}},
        {"two at once", "ab", 0, {character('a'), character('b')}},
        {"a blank is the space key", " ", 0, {KeyEvent{Pc98Key::space, 0x20, 0}}},
        {"yen sign", "\u00A5", 0, {character(0x5C)}},
        {"overline", "\u203E", 0, {character(0x7E)}},
        {"half-width katakana ru", "\uFF99", 0, {character(0xD9)}},
        {"half-width full stop", "\uFF61", 0, {character(0xA1)}},
        {"hiragana has no one-byte code", "\u3042", 0, {}},
        {"broken UTF-8", "\xFF\x80", 0, {}},
        {"cut-off sequence then a letter",
         "\xE3\x81"
         "a",
         0,
         {character('a')}},
        {"nothing", "", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::translate_text(c.text, c.modifiers), c.expected) << c.name;
    // A null pointer counts as empty text; it stands outside the table since a failing case would
    // print its text.
    EXPECT_TRUE(host::translate_text(nullptr, 0).empty());
}

TEST(WindowKeys, ModifiersAndTheTable) {
    // The left and right keys of a pair count alike, so one of each kind is enough to show the
    // three bits combined.
    EXPECT_EQ(host::window_modifiers(KMOD_LSHIFT | KMOD_RCTRL | KMOD_RALT), shift | ctrl | grph);
    // Num lock has no PC-98 bit. Were it passed on, events would differ from the expected ones
    // whenever it is on.
    EXPECT_EQ(host::window_modifiers(KMOD_NUM), 0);
    std::set<SDL_Keycode> seen;
    // insert reports false for a key already in the set, so a host key with two rows fails and its
    // code is printed.
    for (const host::WindowKey& key : host::window_key_table())
        EXPECT_TRUE(seen.insert(key.host_key).second) << "host key listed twice: " << key.host_key;
}

// Unset and empty both mean that no scale was asked for, which differs from a bad value: that one
// throws. Trailing characters count as bad too, so "2x" is refused rather than read as 2.
TEST(WindowScale, TheSettingIsAWholeNumberFromOneToEight) {
    const char* before = std::getenv("RUPA_WINDOW_SCALE");
    // The text is copied because the setenv calls below may invalidate the pointer from getenv.
    // Afterwards that pointer only tells whether the variable was set at all.
    const std::string saved = before ? before : "";
    struct Case {
        const char* value;  // nullptr: unset
        // When true the call must throw, and the expected value of the row is not looked at.
        bool refused;
        std::optional<int> expected;
    } cases[] = {{nullptr, false, std::nullopt},
                 {"", false, std::nullopt},
                 {"1", false, 1},
                 {"3", false, 3},
                 {"8", false, 8},
                 {"0", true, {}},
                 {"9", true, {}},
                 {"-2", true, {}},
                 {"2x", true, {}},
                 {"two", true, {}}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("RUPA_WINDOW_SCALE", c.value, 1);
        else
            unsetenv("RUPA_WINDOW_SCALE");
        const std::string name = c.value ? c.value : "unset";
        if (c.refused) {
            EXPECT_THROW(host::window_scale_setting(), std::runtime_error) << name;
        } else {
            EXPECT_EQ(host::window_scale_setting(), c.expected) << name;
        }
    }
    // The environment belongs to the whole test process, so the variable goes back to what it was.
    // A variable that was absent is removed again, not left empty.
    if (before)
        setenv("RUPA_WINDOW_SCALE", saved.c_str(), 1);
    else
        unsetenv("RUPA_WINDOW_SCALE");
}

// F11 and Alt+Enter are the window's: they switch full screen and never reach the program.
TEST(WindowKeys, FullScreenKeys) {
    struct Case {
        SDL_Keycode key;
        uint16_t modifiers;
        bool toggles;
    } cases[] = {
        {SDLK_F11, 0, true},
        {SDLK_RETURN, KMOD_LALT, true},
        {SDLK_RETURN, KMOD_RALT, true},
        {SDLK_KP_ENTER, KMOD_LALT, true},
        {SDLK_RETURN, 0, false},
        {SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, false},
        {SDLK_RETURN, KMOD_LSHIFT, false},
        {SDLK_F11, KMOD_LSHIFT, false},
        {SDLK_F10, 0, false},
        {SDLK_x, KMOD_LALT, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::toggles_full_screen(c.key, c.modifiers), c.toggles)
            << SDL_GetKeyName(c.key) << " with " << c.modifiers;
}

TEST(WindowScale, TheWindowOpensAtTheLargestScaleThatFits) {
    constexpr host::ScreenArea laptop{0, 27, 1366, 741};  // 1366 x 768 under a top panel
    constexpr host::ScreenArea bare_laptop{0, 0, 1366, 768};
    constexpr host::ScreenArea tall{0, 0, 1280, 900};
    constexpr host::ScreenArea full_hd{0, 0, 1920, 1053};
    constexpr host::ScreenArea wide{1920, 0, 2560, 1400};  // a second screen right of one
    constexpr host::ScreenArea uhd{0, 0, 3840, 2120};
    constexpr host::ScreenArea exact{0, 0, 1280, 840};  // scale 2 and a title bar, no more
    constexpr host::ScreenArea a_line_short{0, 0, 1280, 839};
    constexpr host::ScreenArea tiny{0, 0, 600, 400};
    constexpr host::ScreenArea minute{0, 0, 200, 100};
    struct Case {
        const char* name;
        std::optional<host::ScreenArea> usable;
        std::optional<int> asked;
        int width, height, scale;
        bool noted;
    } cases[] = {
        {"1366 x 768 under a panel, nothing asked: 1.7", laptop, std::nullopt, 1088, 680, 0, false},
        {"1366 x 768 bare, nothing asked: 1.8", bare_laptop, std::nullopt, 1152, 720, 0, false},
        {"1366 x 768, 2 asked", laptop, 2, 640, 400, 1, true},
        {"1366 x 768, 1 asked", laptop, 1, 640, 400, 1, false},
        {"1280 x 900, nothing asked", tall, std::nullopt, 1280, 800, 2, false},
        {"1280 x 900, 3 asked", tall, 3, 1280, 800, 2, true},
        {"1280 x 900, 8 asked", tall, 8, 1280, 800, 2, true},
        {"full HD, nothing asked: 2.5", full_hd, std::nullopt, 1600, 1000, 0, false},
        {"full HD, 3 asked", full_hd, 3, 1280, 800, 2, true},
        {"full HD, 2 asked", full_hd, 2, 1280, 800, 2, false},
        {"2560 x 1440, nothing asked: 3.4", wide, std::nullopt, 2176, 1360, 0, false},
        {"2560 x 1440, 1 asked", wide, 1, 640, 400, 1, false},
        {"4K, nothing asked", uhd, std::nullopt, 3200, 2000, 5, false},
        {"4K, 5 asked", uhd, 5, 3200, 2000, 5, false},
        {"4K, 6 asked", uhd, 6, 3200, 2000, 5, true},
        {"exactly scale 2 with its title bar", exact, std::nullopt, 1280, 800, 2, false},
        {"a line short of scale 2", a_line_short, 2, 640, 400, 1, true},
        {"smaller than scale 1: 0.9", tiny, std::nullopt, 576, 360, 0, false},
        {"smaller than scale 1, 1 asked", tiny, 1, 640, 400, 1, false},
        {"smaller than scale 1, 3 asked", tiny, 3, 640, 400, 1, true},
        {"smaller than the smallest window", minute, std::nullopt, 320, 200, 0, false},
        {"a screen of unknown size, nothing asked", std::nullopt, std::nullopt, 1280, 800, 2,
         false},
        {"a screen of unknown size, 4 asked", std::nullopt, 4, 2560, 1600, 4, false},
    };
    const host::Borders& borders = host::assumed_borders;
    for (const Case& c : cases) {
        const host::ScaleChoice choice = host::opening_scale(c.asked, c.usable);
        EXPECT_EQ(choice.width, c.width) << c.name;
        EXPECT_EQ(choice.height, c.height) << c.name;
        EXPECT_EQ(choice.scale, c.scale) << c.name;
        EXPECT_EQ(!choice.note.empty(), c.noted) << c.name << ": " << choice.note;
        if (c.noted) {
            const std::string said =
                "RUPA_WINDOW_SCALE=" + std::to_string(*c.asked) + " does not fit the screen (" +
                std::to_string(c.usable->width) + " x " + std::to_string(c.usable->height) +
                " usable); opening at scale " + std::to_string(c.scale);
            EXPECT_EQ(choice.note, said) << c.name;
        }
        // The window opens showing the picture whole at that size.
        const host::PictureLayout layout = host::fit_picture(choice.width, choice.height);
        EXPECT_EQ(layout.width, choice.width) << c.name;
        EXPECT_EQ(layout.height, choice.height) << c.name;
        if (!c.usable || c.usable->width < host::picture_width || c.usable == minute) continue;
        // Where the chosen size fits, the window and its title bar are all on the area.
        const SDL_Point at = host::opening_position(choice.width, choice.height, *c.usable);
        EXPECT_GE(at.x - borders.left, c.usable->x) << c.name;
        EXPECT_GE(at.y - borders.top, c.usable->y) << c.name;
        EXPECT_LE(at.x + choice.width + borders.right, c.usable->x + c.usable->width) << c.name;
        EXPECT_LE(at.y + choice.height + borders.bottom, c.usable->y + c.usable->height) << c.name;
    }
}

// The window is centred together with its title bar, then the position is moved down by the bar's
// 40 lines. For scale 1 under the panel, y is 27 + (741 - 440) / 2 + 40 = 217 in whole numbers,
// and x is (1366 - 640) / 2 = 363. Where the window is larger than the area, the spare room counts
// as zero, not negative, so the title bar stays within reach.
TEST(WindowScale, TheWindowOpensCentredWithItsTitleBarOnTheScreen) {
    struct Case {
        const char* name;
        int width, height;
        host::ScreenArea usable;
        // Desktop coordinates, which include the origin of the screen: on a screen left of the
        // first one x is negative.
        int x, y;
    } cases[] = {
        {"scale 1 under a top panel", 640, 400, {0, 27, 1366, 741}, 363, 217},
        {"scale 2 on 1280 x 900", 1280, 800, {0, 0, 1280, 900}, 0, 70},
        {"on a second screen", 1920, 1200, {1920, 0, 2560, 1400}, 2240, 120},
        {"too large: the top left corner on the screen", 1280, 800, {0, 0, 1024, 768}, 0, 40},
        {"too large on a screen left of the first", 1280, 800, {-1024, 0, 1024, 768}, -1024, 40},
    };
    for (const Case& c : cases) {
        const SDL_Point at = host::opening_position(c.width, c.height, c.usable);
        EXPECT_EQ(at.x, c.x) << c.name;
        EXPECT_EQ(at.y, c.y) << c.name;
    }
}

// The frame a window manager gives the window, title bar and borders included, lies inside
// the usable area and centred in it, whatever the screen and however thick the frame.
TEST(WindowScale, TheFrameFitsTheUsableAreaCentred) {
    struct Screen {
        const char* name;
        host::ScreenArea usable;
    } screens[] = {
        {"1366 x 768", {0, 0, 1366, 768}},
        {"1366 x 768 under a top panel", {0, 27, 1366, 741}},
        {"1366 x 768 over a bottom panel", {0, 0, 1366, 728}},
        {"1280 x 800", {0, 0, 1280, 800}},
        {"1280 x 1024", {0, 0, 1280, 1024}},
        {"1024 x 768", {0, 0, 1024, 768}},
        {"800 x 600", {0, 0, 800, 600}},
        {"1920 x 1080", {0, 0, 1920, 1080}},
        {"1920 x 1200", {0, 0, 1920, 1200}},
        {"2560 x 1440 right of another", {1920, 0, 2560, 1440}},
        {"3840 x 2160 left of another", {-3840, 0, 3840, 2160}},
        {"a panel on the left", {48, 0, 1872, 1080}},
    };
    struct Frame {
        const char* name;
        host::Borders borders;
    } frames[] = {
        {"openbox", {20, 1, 5, 1}},
        {"the guess", host::assumed_borders},
        {"thick", {38, 6, 6, 6}},
        {"a title bar alone", {30, 0, 0, 0}},
    };
    for (const Screen& screen : screens)
        for (const Frame& frame : frames) {
            const std::string name = std::string(screen.name) + ", " + frame.name;
            const host::Borders& b = frame.borders;
            const host::ScaleChoice choice = host::opening_scale(std::nullopt, screen.usable, b);
            const SDL_Point at =
                host::opening_position(choice.width, choice.height, screen.usable, b);
            const int left = at.x - b.left - screen.usable.x;
            const int top = at.y - b.top - screen.usable.y;
            const int right =
                screen.usable.x + screen.usable.width - (at.x + choice.width + b.right);
            const int bottom =
                screen.usable.y + screen.usable.height - (at.y + choice.height + b.bottom);
            EXPECT_GE(left, 0) << name;
            EXPECT_GE(top, 0) << name << ": the title bar on the screen";
            EXPECT_GE(right, 0) << name;
            EXPECT_GE(bottom, 0) << name << ": the bottom border on the screen";
            EXPECT_LE(std::abs(left - right), 1) << name;
            EXPECT_LE(std::abs(top - bottom), 1) << name;
            // As large as fits: the next whole scale would not, nor at a fraction a tenth more.
            const int step = choice.scale > 0 ? host::scale_steps : 1;
            const int wider = choice.width + host::picture_width * step / host::scale_steps;
            const int taller = choice.height + host::picture_height * step / host::scale_steps;
            EXPECT_TRUE(wider + b.left + b.right > screen.usable.width ||
                        taller + b.top + b.bottom > screen.usable.height ||
                        choice.width == host::picture_width * host::largest_window_scale)
                << name << ": " << choice.width << " x " << choice.height;
        }
    // The laptop the window was found half off: 1.8 under openbox's frame, the frame's 11
    // spare lines split above and below.
    const host::Borders openbox{20, 1, 5, 1};
    const host::ScaleChoice laptop =
        host::opening_scale(std::nullopt, {{0, 0, 1366, 768}}, openbox);
    EXPECT_EQ(laptop.width, 1152);
    EXPECT_EQ(laptop.height, 720);
    const SDL_Point at = host::opening_position(1152, 720, {0, 0, 1366, 768}, openbox);
    EXPECT_EQ(at.x, 1 + 106);
    EXPECT_EQ(at.y, 20 + 11);
    // A frame larger than the area: its top left corner on the area.
    const SDL_Point large = host::opening_position(1280, 800, {0, 0, 1024, 768}, openbox);
    EXPECT_EQ(large.x, 1);
    EXPECT_EQ(large.y, 20);
}

// A renderer draws no texture larger than its limit: past it the picture is as large as a
// texture holds, by the same rule, centred in the window.
TEST(WindowScale, PastTheTextureLimitThePictureIsTheLargestThatFitsCentred) {
    struct Case {
        const char* name;
        int width, height, limit_width, limit_height;
        int x, y, picture_width, picture_height;
    } cases[] = {
        {"within the limit", 1920, 1080, 16384, 16384, 96, 0, 1728, 1080},
        {"16384 x 10240, at the limit", 16384, 10240, 16384, 16384, 192, 120, 16000, 10000},
        {"20000 x 20000", 20000, 20000, 16384, 16384, 2000, 5000, 16000, 10000},
        {"26000 x 17000", 26000, 17000, 16384, 16384, 5000, 3500, 16000, 10000},
        {"32767 x 32767", 32767, 32767, 16384, 16384, 8383, 11383, 16000, 10000},
        {"a wide window whose picture fits", 20000, 4000, 16384, 16384, 6800, 0, 6400, 4000},
        {"a limit of 8192 by 4096", 9000, 9000, 8192, 4096, 1300, 2500, 6400, 4000},
        {"a small limit, at a fraction", 1500, 900, 1000, 1000, 250, 137, 1000, 625},
        {"a limit smaller than the picture", 1280, 800, 500, 500, 390, 244, 500, 312},
    };
    for (const Case& c : cases) {
        const host::PictureLayout layout =
            host::drawn_layout(c.width, c.height, c.limit_width, c.limit_height);
        EXPECT_EQ(layout.area_width, c.width) << c.name;
        EXPECT_EQ(layout.area_height, c.height) << c.name;
        EXPECT_EQ(layout.x, c.x) << c.name;
        EXPECT_EQ(layout.y, c.y) << c.name;
        EXPECT_EQ(layout.width, c.picture_width) << c.name;
        EXPECT_EQ(layout.height, c.picture_height) << c.name;
        EXPECT_LE(layout.width, c.limit_width) << c.name;
        EXPECT_LE(layout.height, c.limit_height) << c.name;
    }
}

// WM_NAME's STRING type is Latin-1: the title there is Latin-1, what Latin-1 lacks spelled
// plainly, never UTF-8 bytes read as Latin-1.
TEST(WindowTitle, TheLatin1TitleForWmName) {
    struct Case {
        const char* name;
        const char* utf8;
        std::string latin1;
    } cases[] = {
        {"ASCII as it is", "rupa INS Insert", "rupa INS Insert"},
        {"an em dash", "rupa \u2014 INS", "rupa - INS"},
        {"an en dash and curly quotes", "a\u2013b \u2018c\u2019 \u201Cd\u201D", "a-b 'c' \"d\""},
        {"Latin-1 letters", "caf\u00E9 \u00A5", "caf\xE9 \xA5"},
        {"beyond Latin-1", "\u30EB\u30D1 x", "?? x"},
        {"four-byte UTF-8", "\U0001F600!", "?!"},
        {"a C1 control character", "a\u0085b", "a?b"},
        {"a control character", "a\tb", "a?b"},
        {"a lone continuation byte", "a\x80z", "a?z"},
        {"a cut-off sequence", "a\xE2\x80", "a?"},
        {"an overlong slash", "\xC0\xAFx", "?x"},
        {"a surrogate", "\xED\xA0\x80x", "?x"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::latin1_title(c.utf8), c.latin1) << c.name;
}

// Every window pixel: black around the picture, the picture scaled inside as the scaler
// draws it (at a whole scale, each picture pixel a block of its colour).
void expect_window_shows_picture(host::WindowHost& window, const char* name) {
    const host::WindowHost::Frame frame = window.read_frame();
    const host::PictureRect area = window.picture_area();
    const host::Picture& picture = window.compositor().picture();
    host::PictureScaler scaler;
    scaler.set_size(area.width, area.height);
    std::vector<uint32_t> scaled(static_cast<std::size_t>(area.width) * area.height);
    scaler.render(picture, {0, 0, area.width, area.height}, scaled.data(), area.width);
    ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(frame.width) * frame.height) << name;
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const bool inside =
                x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            uint32_t want = 0;
            if (inside)
                want = scaled[static_cast<std::size_t>(y - area.y) * area.width + x - area.x] &
                       0xFFFFFF;
            const uint32_t got = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
            if (got != want && wrong++ < 3)
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << std::hex << got
                              << " instead of " << want;
        }
    EXPECT_EQ(wrong, 0) << name;
}

// The program in this process on the window host; the run stops when every pushed event has
// been handled and the program asks for more.
struct EventsHandled {};

// Stands between the program and the window: it passes each request on, notes the keys that come
// back, and ends the run by an exception once SDL's queue is empty. Without that end the program
// would wait for a key for ever.
class RecordingHost final : public platform::Host {
  public:
    // Only a reference is kept, so the window must outlive this object.
    explicit RecordingHost(host::WindowHost& window) : window_(window) {}
    std::optional<KeyEvent> next_key(int timeout_ms) override {
        // Pumping first moves pending system events into the queue. The peek with no buffer then
        // counts what is there without taking anything out.
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) {
            // The window is drawn here because its own next_key is not reached this time. Without
            // this, what the program changed after the last key would be missing from the pixels
            // the tests read.
            window_.show_changes();
            throw EventsHandled{};
        }
        // The result can be empty though an event was waiting, for example for a key whose text
        // follows. Such a return is not recorded, but the program sees it.
        std::optional<KeyEvent> key = window_.next_key(timeout_ms);
        if (key) keys.push_back(*key);
        return key;
    }
    void program_ending(int status) override { window_.program_ending(status); }
    std::vector<KeyEvent> keys;

  private:
    host::WindowHost& window_;
};

class WindowTest : public rupa_test::MachineTest {
  protected:
    static void SetUpTestSuite() {
        // No screen needed, and no OpenGL: SDL's offscreen driver would load EGL, whose
        // libraries leak under the sanitizers and whose surface keeps its first size.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // Made once for the suite, since each window only needs a reference to build on.
        fonts_ = std::make_unique<host::Fonts>();
    }
    static void TearDownTestSuite() { fonts_.reset(); }
    void SetUp() override {
        MachineTest::SetUp();
        // The folder holds this one puzzle, so a single RETURN in the file list opens it.
        directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
        window_ = std::make_unique<host::WindowHost>(*fonts_, host::default_window_scale);
        // Pumped before the flush, so that events SDL has not queued yet are thrown away too. Left
        // in place they would mix with the events a test pushes.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own opening events
    }
    // The window goes after each test, and so before TearDownTestSuite releases the fonts it was
    // built with.
    void TearDown() override { window_.reset(); }

    static bool events_waiting() {
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    }
    // SDL copies the event, so the local one may go. The result is 1 when the event was queued, 0
    // when a filter dropped it and negative on an error.
    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Queues a key press without its release and without any text. A test that wants a keystroke
    // as SDL reports it for a printable key must call push_text right after.
    void push_key(SDL_Keycode key, uint16_t modifiers = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(window_->sdl_window());
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.keysym.mod = modifiers;
        push(event);
    }
    // Queues typed text as SDL sends it behind a key press.
    void push_text(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(window_->sdl_window());
        // Copies at most one byte less than the field holds. The event starts zeroed, so the text
        // always ends in a zero; anything longer is cut.
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        push(event);
    }
    void push_window_event(SDL_WindowEventID which) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window_->sdl_window());
        event.window.event = static_cast<uint8_t>(which);
        push(event);
    }

    // The window made this size, and its events handled: none makes a key.
    void resize_to(int width, int height, const std::string& name) {
        SDL_SetWindowSize(window_->sdl_window(), width, height);
        // A poll stops at SDL's end-of-poll mark, which may sit before the resize event.
        for (int poll = 0; poll < 3 && events_waiting(); ++poll)
            EXPECT_EQ(window_->next_key(0), std::nullopt) << name;
    }

    struct Run {
        int status = -1;
        bool events_handled = false;
        std::vector<KeyEvent> keys;
    };
    Run run(const Settings& settings = {}) {
        RecordingHost recording(*window_);
        platform::set_host(&recording);
        Run result;
        try {
            result.status = host::run_program(
                {"RUPA.EXE", colours}, [] { platform::machine().clock.set_fixed(12, 0, 0); },
                settings);
        } catch (const EventsHandled&) {
            result.events_handled = true;
        }
        platform::set_host(nullptr);
        result.keys = recording.keys;
        return result;
    }

    void expect_frame_shows_picture(const char* name) {
        expect_window_shows_picture(*window_, name);
    }

    static std::unique_ptr<host::Fonts> fonts_;
    rupa_test::ScratchDirectory directory_;
    std::unique_ptr<host::WindowHost> window_;
};

std::unique_ptr<host::Fonts> WindowTest::fonts_;

// Follows the picture through both stages: first the composed colour indices at the original size,
// then the enlarged pixels in the window.
TEST_F(WindowTest, TheWindowShowsTheComposedPictureAtTwiceItsSize) {
    push_key(SDLK_RETURN);
    push_key(SDLK_z);
    push_key(SDLK_RIGHT);
    const Run result = run();
    ASSERT_TRUE(result.events_handled);
    EXPECT_EQ(window_->picture_area(), (host::PictureRect{0, 0, 1280, 800}));
    // The picture holds the board and the text: the cursor's blue, the filled cell, the title.
    const host::Picture& picture = window_->compositor().picture();
    // Text cells are 8 pixels wide and high. Pixel 132 is in screen column 16 and pixel 94 in
    // screen row 11, which is board cell (1,1), the one just filled. Pixel 140 below is one column
    // further, where RIGHT has put the cursor.
    EXPECT_EQ(picture.at(132, 94), 7);
    EXPECT_EQ(picture.at(140, 94), 1);
    std::set<int> indices(picture.pixels().begin(), picture.pixels().end());
    EXPECT_TRUE(indices.count(host::text_colour_base + 6)) << "the yellow title";
    expect_frame_shows_picture("after three keys");
}

// The help screen names PC-98 keys; the title bar, outside the picture, says which keys of
// this keyboard they are.
TEST_F(WindowTest, TheTitleBarHoldsTheKeyLegend) {
    const std::string title = SDL_GetWindowTitle(window_->sdl_window());
    EXPECT_EQ(title.rfind("rupa ", 0), 0u) << title;
    for (const char* pair :
         {"INS Insert", "DEL Delete", "ROLL UP Page Down", "ROLL DOWN Page Up", "HELP End or F1"})
        EXPECT_NE(title.find(pair), std::string::npos) << title;
}

// With the comforts asked for, the title says while the board is solved.
TEST_F(WindowTest, TheTitleSaysWhenTheBoardIsSolved) {
    // One column of two cells, each row's clue 1, the column's 2; after SAMPLE.RUR on the list.
    directory_.write("T.RUR", rupa_test::blank_puzzle(1, 2, "Two", " 1", " 2"));
    Settings assist;
    assist.assist = true;
    for (SDL_Keycode key : {SDLK_DOWN, SDLK_RETURN, SDLK_z, SDLK_DOWN, SDLK_z}) push_key(key);
    ASSERT_TRUE(run(assist).events_handled);
    std::string title = SDL_GetWindowTitle(window_->sdl_window());
    EXPECT_NE(title.find("Solved"), std::string::npos) << title;
    EXPECT_NE(title.find("INS Insert"), std::string::npos) << title;
    // Undone, the board is not solved any more; the program's own run starts a new game.
    for (SDL_Keycode key : {SDLK_DOWN, SDLK_RETURN, SDLK_z, SDLK_DOWN, SDLK_z, SDLK_u})
        push_key(key);
    ASSERT_TRUE(run(assist).events_handled);
    title = SDL_GetWindowTitle(window_->sdl_window());
    EXPECT_EQ(title.find("Solved"), std::string::npos) << title;
}

// A whole scale centred with black around where one fits, else the picture fills the window
// along one side.
TEST_F(WindowTest, ResizingScalesThePictureToTheWindow) {
    push_key(SDLK_RETURN);
    push_key(SDLK_z);
    push_key(SDLK_RIGHT);
    push_key(SDLK_x);
    ASSERT_TRUE(run().events_handled);
    struct Case {
        int width, height;
        host::PictureRect area;
    } cases[] = {
        {1500, 900, {110, 50, 1280, 800}},  {700, 450, {30, 25, 640, 400}},
        {2000, 1300, {40, 50, 1920, 1200}}, {1280, 1300, {0, 250, 1280, 800}},
        {1366, 768, {69, 0, 1228, 768}},  // maximised on a laptop
        {1920, 1080, {96, 0, 1728, 1080}},  {400, 300, {0, 25, 400, 250}},
        {1152, 720, {0, 0, 1152, 720}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        resize_to(c.width, c.height, name);
        EXPECT_FALSE(events_waiting()) << name;
        EXPECT_EQ(window_->picture_area(), c.area) << name;
        expect_frame_shows_picture(name.c_str());
    }
}

// A renderer whose textures are at most 1000 pixels a side stands in for a window made larger
// than its renderer's limit: the picture is as large as a texture holds, centred, drawn whole,
// and the game goes on, keys and clicks through the centred picture.
TEST_F(WindowTest, PastTheTextureLimitThePictureIsCentredAndTheGameGoesOn) {
    push_key(SDLK_RETURN);
    ASSERT_TRUE(run().events_handled);
    window_->limit_texture_side(1000);
    EXPECT_EQ(window_->picture_area(), (host::PictureRect{140, 87, 1000, 625})) << "at once";
    struct Case {
        int width, height;
        host::PictureRect area;
    } cases[] = {
        {1500, 900, {250, 137, 1000, 625}},
        {2000, 1300, {500, 337, 1000, 625}},
        {800, 500, {0, 0, 800, 500}},  // within the limit: the window filled
        {1280, 800, {140, 87, 1000, 625}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        resize_to(c.width, c.height, name);
        EXPECT_EQ(window_->picture_area(), c.area) << name;
        EXPECT_TRUE(window_->drawn()) << name;
        expect_frame_shows_picture(name.c_str());
    }
    // A key, and a click on cell (3, 2) of the board through the centred picture (the run
    // starts the program afresh).
    const host::PictureRect area = window_->picture_area();
    const SDL_Point cell{area.x + (8 * (15 + 3) + 4) * area.width / 640,
                         area.y + (8 * (10 + 2) + 2 + 4) * area.height / 400};
    push_key(SDLK_RETURN);
    push_key(SDLK_z);
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(window_->sdl_window());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = cell.x;
        event.button.y = cell.y;
        push(event);
    }
    ASSERT_TRUE(run().events_handled);
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled);
    EXPECT_EQ(sys().puzzle.cells[3][2], cell_filled);
    expect_frame_shows_picture("after the key and the click");
}

// After a large size the memory goes back down with the window: the large texture and what
// was staged for it are let go.
TEST_F(WindowTest, MemoryFollowsTheWindowBackDown) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer holds freed memory in quarantine";
#endif
    const auto resident_kb = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1L;
    };
    const auto resize = [&](int width, int height) {
        resize_to(width, height, std::to_string(width) + "x" + std::to_string(height));
        EXPECT_FALSE(events_waiting());
    };
    push_key(SDLK_RETURN);
    ASSERT_TRUE(run().events_handled);
    resize(640, 400);
    const long before = resident_kb();
    ASSERT_GT(before, 0);
    // 5120 x 3200: the texture and the window's own pixels 64 MB each.
    resize(5120, 3200);
    ASSERT_EQ(window_->picture_area(), (host::PictureRect{0, 0, 5120, 3200}));
    const long large = resident_kb();
    EXPECT_GT(large - before, 100'000) << "the large size held no memory: the test shows nothing";
    resize(640, 400);
    const long after = resident_kb();
    EXPECT_LT(after - before, 16'000)
        << before << " kB, " << large << " kB at 5120 x 3200, then " << after << " kB";
    expect_frame_shows_picture("back at 640 x 400");
}

// F11 fills the screen with the picture and Alt+Enter brings the window back; neither
// reaches the program, whose keys around them do. (Each run starts the program afresh.)
TEST_F(WindowTest, FullScreenKeysFillTheScreenAndAreNoProgramKeys) {
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0) << SDL_GetError();
    const host::PictureLayout filled = host::fit_picture(display.w, display.h);
    push_key(SDLK_RETURN);
    push_key(SDLK_z);
    push_key(SDLK_F11);
    push_key(SDLK_RIGHT);
    Run result = run();
    ASSERT_TRUE(result.events_handled);
    EXPECT_TRUE(window_->full_screen());
    EXPECT_EQ(window_->picture_area(),
              (host::PictureRect{filled.x, filled.y, filled.width, filled.height}));
    expect_frame_shows_picture("full screen");
    EXPECT_EQ(result.keys,
              (std::vector<KeyEvent>{
                  {Pc98Key::return_key, 0x0D, 0}, character('z'), {Pc98Key::right, 0, 0}}));
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled);

    push_key(SDLK_RETURN);
    push_key(SDLK_RETURN, KMOD_LALT);
    push_key(SDLK_x);
    result = run();
    ASSERT_TRUE(result.events_handled);
    EXPECT_FALSE(window_->full_screen());
    EXPECT_EQ(window_->picture_area(), (host::PictureRect{0, 0, 1280, 800}));
    expect_frame_shows_picture("back in the window");
    EXPECT_EQ(result.keys, (std::vector<KeyEvent>{{Pc98Key::return_key, 0x0D, 0}, character('x')}));
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_crossed);
}

// Takes keys all the way from SDL's queue to the puzzle. Thirteen events must become ten keys,
// because x, GRPH+z and the space bar each come as a key and a text yet may count once. The cells
// at the end show that the program also acted on them.
TEST_F(WindowTest, PushedKeysReachTheProgramAsPc98Keys) {
    push_key(SDLK_RETURN);           // the only file
    push_key(SDLK_z);                // fill (1,1)
    push_key(SDLK_PAGEDOWN);         // ROLL UP: column 1 shifts down
    push_key(SDLK_UP, KMOD_LSHIFT);  // does nothing
    push_key(SDLK_e, KMOD_LCTRL);    // like UP: to the last row
    // Nothing but shift matters to text, so here the key stays silent and the text event delivers
    // the x.
    push_key(SDLK_x);                // cross (1,4), the key and its text
    push_text("x");
    push_key(SDLK_RIGHT);
    // The other way round: with alt held the key delivers, since text would lose GRPH. The text
    // must then be dropped, or a second z would reach the program.
    push_key(SDLK_z, KMOD_LALT);  // GRPH+z fills (2,4), its text dropped
    push_text("z");
    push_key(SDLK_RIGHT);
    push_key(SDLK_SPACE);  // fills (3,4)
    push_text(" ");
    const Run result = run();
    ASSERT_TRUE(result.events_handled);
    const std::vector<KeyEvent> expected = {
        {Pc98Key::return_key, 0x0D, 0}, character('z'),        {Pc98Key::roll_up, 0, 0},
        {Pc98Key::up, 0, shift},        character(0x05, ctrl), character('x'),
        {Pc98Key::right, 0, 0},         character('z', grph),  {Pc98Key::right, 0, 0},
        {Pc98Key::space, 0x20, 0},
    };
    EXPECT_EQ(result.keys, expected);
    // Cells are indexed by column, then row, both from 1. The cell filled at (1,1) has moved to
    // (1,2) by ROLL UP, which is why the first is empty again.
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_empty);
    EXPECT_EQ(sys().puzzle.cells[1][2], cell_filled);
    EXPECT_EQ(sys().puzzle.cells[1][4], cell_crossed);
    EXPECT_EQ(sys().puzzle.cells[2][4], cell_filled);
    EXPECT_EQ(sys().puzzle.cells[3][4], cell_filled);
    // The cursor is kept in screen positions: the board's offset of 15 columns and 10 rows plus
    // the cell, here (3,4).
    EXPECT_EQ(sys().puzzle.cursor_column, 15 + 3);
    EXPECT_EQ(sys().puzzle.cursor_row, 10 + 4);
    expect_frame_shows_picture("after the keys");
}

// The mouse reaches the program as the keys a player would press, through the window's scale
// and the black border around the picture.
TEST_F(WindowTest, MouseButtonsActOnTheCellsUnderThemThroughScaleAndBorder) {
    struct Case {
        int width, height;
        host::PictureRect area;
    } cases[] = {
        {1500, 900, {110, 50, 1280, 800}},  // a whole scale, black around
        {1920, 1080, {96, 0, 1728, 1080}},  // full HD: filled at a fraction
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        resize_to(c.width, c.height, name);
        ASSERT_EQ(window_->picture_area(), c.area) << name;
        push_key(SDLK_RETURN);
        const Uint32 id = SDL_GetWindowID(window_->sdl_window());
        // The window point over the middle of board cell (column, row) from 1, whose picture
        // pixels start at 8 (15 + column) across and 8 (10 + row) + 2 down.
        const auto at = [&](int column, int row) {
            const double x = 8 * (15 + column) + 4.5, y = 8 * (10 + row) + 2 + 4.5;
            return SDL_Point{c.area.x + static_cast<int>(x * c.area.width / 640),
                             c.area.y + static_cast<int>(y * c.area.height / 400)};
        };
        const auto button = [&](Uint32 type, SDL_Point point, Uint8 which) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = id;
            event.button.button = which;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = point.x;
            event.button.y = point.y;
            push(event);
        };
        const auto click = [&](SDL_Point point, Uint8 which) {
            button(SDL_MOUSEBUTTONDOWN, point, which);
            button(SDL_MOUSEBUTTONUP, point, which);
        };
        click(at(2, 1), SDL_BUTTON_LEFT);
        click(at(3, 3), SDL_BUTTON_RIGHT);
        click(at(4, 4), SDL_BUTTON_LEFT);
        click(at(4, 4), SDL_BUTTON_LEFT);  // the same again clears it
        button(SDL_MOUSEBUTTONDOWN, at(1, 2), SDL_BUTTON_LEFT);
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = id;
        motion.motion.state = SDL_BUTTON_LMASK;
        motion.motion.x = at(5, 2).x;
        motion.motion.y = at(5, 2).y + 3;  // a little off the row: the drag keeps to it
        push(motion);
        button(SDL_MOUSEBUTTONUP, at(5, 2), SDL_BUTTON_LEFT);
        click({c.area.x / 2, c.area.y / 2}, SDL_BUTTON_LEFT);  // on the border: nothing
        const Run result = run();
        ASSERT_TRUE(result.events_handled) << name;
        const PuzzleState& puzzle = sys().puzzle;
        EXPECT_EQ(puzzle.cells[2][1], cell_filled) << name;
        EXPECT_EQ(puzzle.cells[3][3], cell_crossed) << name;
        EXPECT_EQ(puzzle.cells[4][4], cell_empty) << name;
        for (int column = 1; column <= 5; ++column)
            EXPECT_EQ(puzzle.cells[column][2], cell_filled) << name << ", column " << column;
        EXPECT_EQ(puzzle.cursor_column, 15 + 5) << name;
        EXPECT_EQ(puzzle.cursor_row, 10 + 2) << name;
    }
}

// Closing must end the program in the middle of its work, whichever of SDL's two events reports
// it, without the steps of an ordinary exit.
TEST_F(WindowTest, ClosingTheWindowEndsAtOnceWithStatusOne) {
    struct Case {
        const char* name;
        bool quit_event;
    } cases[] = {{"the window's close button", false}, {"a quit event", true}};
    for (const Case& c : cases) {
        // The first case uses the window from SetUp. The case before has released its window, so
        // the second opens a new one.
        if (!window_) window_ = std::make_unique<host::WindowHost>(*fonts_, 1);
        push_key(SDLK_RETURN);
        push_key(SDLK_z);
        if (c.quit_event) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            push(quit);
        } else {
            push_window_event(SDL_WINDOWEVENT_CLOSE);
        }
        push_key(SDLK_x);  // never read
        const Run result = run();
        // The program ended by itself, so run() got a status instead of running out of events.
        EXPECT_FALSE(result.events_handled) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(platform::machine().exit_status, 1) << c.name;
        // Just RETURN and z arrived: the closing event is not a key, and the x behind it was not
        // asked for.
        EXPECT_EQ(result.keys.size(), 2u) << c.name;
        EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled) << c.name;
        // Nothing put back and nothing saved: the program's key codes are still in force.
        EXPECT_EQ(platform::machine().keyboard.definition(25),
                  (platform::KeyDefinition{0x05, 0, 0, 0, 0, 0}))
            << c.name;
        // Counts what is in the folder. One entry is the puzzle written by SetUp, so a saved file
        // would make it two.
        int files = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(directory_.path()))
            ++files;
        EXPECT_EQ(files, 1) << c.name;
        // The host object still exists after the close, but it no longer has an SDL window, so
        // push_key and the like cannot be used on it.
        EXPECT_EQ(window_->sdl_window(), nullptr) << c.name << ": the window is closed";
        window_.reset();
    }
}

// A poll draws a frame only if the machine's screen has changed since the last one, which
// frames_shown() makes visible as a count.
TEST_F(WindowTest, DrawsOnlyWhenSomethingChanged) {
    push_key(SDLK_RETURN);
    ASSERT_TRUE(run().events_handled);
    const int shown = window_->frames_shown();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(window_->next_key(0), std::nullopt);
    EXPECT_EQ(window_->frames_shown(), shown) << "nothing changed";
    // Written straight to the machine's text screen while the program is not running, so this one
    // character is the sole change.
    platform::TextScreen& text = platform::machine().text;
    text.set_position(24, 0);
    text.write(reinterpret_cast<const uint8_t*>("!"), 1);
    EXPECT_EQ(window_->next_key(0), std::nullopt);
    EXPECT_EQ(window_->frames_shown(), shown + 1) << "one character written";
    // Clearing the marks is what keeps the next poll from drawing the same change again.
    EXPECT_FALSE(text.any_dirty()) << "the host took the marks";
    expect_frame_shows_picture("after the character");
}

TEST_F(WindowTest, OpensOnTheScreenAtAScaleThatFits) {
    window_.reset();
    const host::Video video;
    const std::optional<host::ScreenArea> usable = video.usable_area();
    ASSERT_TRUE(usable) << "the dummy driver has a screen of its own";
    const host::Borders& borders = host::assumed_borders;
    struct Case {
        const char* name;
        std::optional<int> asked;
        bool fits;
    } cases[] = {{"nothing asked", std::nullopt, true},
                 {"3 asked", 3, true},
                 {"opened at 2 all the same", std::nullopt, false}};
    for (const Case& c : cases) {
        const host::ScaleChoice choice =
            c.fits ? host::opening_scale(c.asked, usable) : host::ScaleChoice{};
        window_ = std::make_unique<host::WindowHost>(*fonts_, choice.width, choice.height);
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window_->sdl_window(), &x, &y);
        SDL_GetWindowSize(window_->sdl_window(), &width, &height);
        EXPECT_EQ(width, choice.width) << c.name;
        EXPECT_EQ(height, choice.height) << c.name;
        EXPECT_GE(x - borders.left, usable->x) << c.name;
        EXPECT_GE(y - borders.top, usable->y) << c.name << ": the title bar on the screen";
        if (c.fits) {
            EXPECT_LE(x + width + borders.right, usable->x + usable->width) << c.name;
            EXPECT_LE(y + height + borders.bottom, usable->y + usable->height) << c.name;
        } else {
            EXPECT_GT(width, usable->width) << c.name << ": the case needs a window too wide";
        }
        window_.reset();
    }
}

// An X server of its own, Xvfb, with one screen of width x height, for as long as this lives.
class VirtualScreen {
  public:
    VirtualScreen(int width, int height) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(pipe_ends[1]);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(pipe_ends[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            dup2(null, STDOUT_FILENO);
            // It writes the display number it took to the pipe once it is ready.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_ends[1]);
        std::string number;
        pollfd ready{pipe_ends[0], POLLIN, 0};
        while (pid_ > 0 && poll(&ready, 1, 10000) == 1) {
            char c = 0;
            if (read(pipe_ends[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(pipe_ends[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualScreen() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    // Empty when the server did not start.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

bool on_path(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// SDL's events until the window has them all: it is mapped, placed and sized.
void settle(host::WindowHost& window) {
    for (int i = 0; i < 20; ++i) {
        SDL_Delay(25);
        SDL_PumpEvents();
        while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            if (window.next_key(0)) ADD_FAILURE() << "a key from nowhere";
    }
}

// On a real X server of 1366 x 768 (no panels, no window manager): the window opens at 1.8,
// 1152 x 720, on the screen; a window the screen's size (as maximised) and full screen show
// the picture filling it, drawn as the scaler draws it.
TEST(WindowOnAScreen, OpensLargeOnTheScreenAndFillsItMaximisedAndFullScreen) {
    if (!on_path("Xvfb")) GTEST_SKIP() << "no Xvfb (apt-get install xvfb)";
    constexpr int screen_width = 1366, screen_height = 768;
    const VirtualScreen screen(screen_width, screen_height);
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    rupa_test::ScratchDirectory directory;
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    // SDL's driver and its settings stay in a process of their own.
    const int result = rupa_test::in_child([&] {
        setenv("DISPLAY", screen.display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        rupa_test::switch_on_machine();
        const host::Fonts fonts;
        const host::Video video;
        const std::optional<host::ScreenArea> usable = video.usable_area();
        EXPECT_EQ(usable, (host::ScreenArea{0, 0, screen_width, screen_height}));
        const host::ScaleChoice choice = host::opening_scale(std::nullopt, usable);
        EXPECT_EQ(choice.width, 1152);
        EXPECT_EQ(choice.height, 720);
        host::WindowHost window(fonts, choice.width, choice.height);
        RecordingHost recording(window);
        platform::set_host(&recording);
        for (const SDL_Keycode key : {SDLK_RETURN, SDLK_z, SDLK_RIGHT, SDLK_x}) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.windowID = SDL_GetWindowID(window.sdl_window());
            event.key.state = SDL_PRESSED;
            event.key.keysym.sym = key;
            SDL_PushEvent(&event);
        }
        try {
            host::run_program({"RUPA.EXE", colours},
                              [] { platform::machine().clock.set_fixed(12, 0, 0); });
        } catch (const EventsHandled&) {
        }
        settle(window);
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window.sdl_window(), &x, &y);
        SDL_GetWindowSize(window.sdl_window(), &width, &height);
        EXPECT_EQ(width, 1152);
        EXPECT_EQ(height, 720);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + width, screen_width);
        EXPECT_LE(y + height, screen_height);
        EXPECT_EQ(window.picture_area(), (host::PictureRect{0, 0, 1152, 720}));
        expect_window_shows_picture(window, "opened");

        // Maximised: with no window manager here, the window is given the screen's size, as a
        // window manager's maximise does.
        const host::PictureRect filled{69, 0, 1228, 768};
        SDL_SetWindowPosition(window.sdl_window(), 0, 0);
        SDL_SetWindowSize(window.sdl_window(), screen_width, screen_height);
        settle(window);
        SDL_GetWindowSize(window.sdl_window(), &width, &height);
        EXPECT_EQ(width, screen_width);
        EXPECT_EQ(height, screen_height);
        EXPECT_EQ(window.picture_area(), filled);
        expect_window_shows_picture(window, "maximised");
        SDL_SetWindowSize(window.sdl_window(), 1152, 720);
        settle(window);
        EXPECT_EQ(window.picture_area(), (host::PictureRect{0, 0, 1152, 720}));

        const auto press = [&](SDL_Keycode key, uint16_t modifiers) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.windowID = SDL_GetWindowID(window.sdl_window());
            event.key.state = SDL_PRESSED;
            event.key.keysym.sym = key;
            event.key.keysym.mod = modifiers;
            SDL_PushEvent(&event);
            settle(window);
        };
        press(SDLK_F11, 0);
        EXPECT_TRUE(window.full_screen());
        SDL_GetWindowSize(window.sdl_window(), &width, &height);
        EXPECT_EQ(width, screen_width);
        EXPECT_EQ(height, screen_height);
        EXPECT_EQ(window.picture_area(), filled);
        expect_window_shows_picture(window, "full screen");
        press(SDLK_RETURN, KMOD_LALT);
        EXPECT_FALSE(window.full_screen());
        SDL_GetWindowSize(window.sdl_window(), &width, &height);
        EXPECT_EQ(width, 1152);
        EXPECT_EQ(height, 720);
        EXPECT_EQ(window.picture_area(), (host::PictureRect{0, 0, 1152, 720}));
        expect_window_shows_picture(window, "back from full screen");
        platform::set_host(nullptr);
        return rupa_test::child_checks_result();
    });
    EXPECT_EQ(result, 0);
}

// The real program on an X server of 1366 x 768, clicked by the X test extension: it opens at
// 1.8, and through that scale a click on the list chooses the puzzle, clicks and a right click
// on the board change the cells they hit, and W saves them.
TEST(WindowOnAScreen, ClicksChangeTheCellsTheyHitThroughTheOpeningScale) {
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/ensure-packages.sh installs them)";
    const VirtualScreen screen(1366, 768);
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    rupa_test::ScratchDirectory directory;
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    const std::string on_screen =
        "unset SDL_VIDEODRIVER WAYLAND_DISPLAY; export DISPLAY=" + screen.display() + "; ";
    // The program in the background, its status written when it ends.
    struct Program {
        ~Program() { std::system("[ -s program.pid ] && kill $(cat program.pid) 2>/dev/null"); }
    } program;
    const std::string start =
        on_screen + "( sh -c 'echo $$ >program.pid; exec \"$0\" \"$@\"' " + RUPA_WINDOW_BIN + " " +
        colours +
        " </dev/null >/dev/null 2>stderr.txt; echo $? >status.txt ) & "
        "for i in $(seq 200); do [ -s program.pid ] && window=$(xdotool search --onlyvisible "
        "--pid $(cat program.pid) 2>/dev/null | head -1); [ -n \"$window\" ] && break; "
        "sleep 0.05; done; echo $window >window.txt; "
        "xdotool getwindowgeometry --shell $window >geometry.txt";
    ASSERT_EQ(std::system(("sh -c " + rupa_test::shell_quoted(start)).c_str()), 0);
    int width = 0, height = 0;
    std::istringstream geometry(read_all("geometry.txt"));
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
    }
    ASSERT_EQ(width, 1152) << read_all("geometry.txt");
    ASSERT_EQ(height, 720);
    // The window point over the middle of a picture pixel, and of board cell (column, row).
    const host::PictureLayout layout = host::fit_picture(width, height);
    const auto point = [&](int x, int y) {
        return std::to_string(layout.x + static_cast<int>((x + 0.5) * layout.width / 640)) + " " +
               std::to_string(layout.y + static_cast<int>((y + 0.5) * layout.height / 400));
    };
    const auto at = [&](int column, int row) {
        return point(8 * (15 + column) + 4, 8 * (10 + row) + 2 + 4);
    };
    const std::string play =
        on_screen +
        "window=$(cat window.txt); pointer() { xdotool mousemove --window $window \"$@\"; }; "
        // A click that comes with the window's focus only focuses it (SDL's rule): the
        // pointer goes in first.
        "pointer 1 1; sleep 0.2; "
        "pointer " +
        point(180, 88) + " click 1; " +  // the first name of the list
        "pointer " + at(1, 1) + " click 1; " + "pointer " + at(2, 1) + " click 3; " + "pointer " +
        at(3, 2) + " click 1; pointer " + at(3, 2) + " click 1; " + "pointer " + at(1, 3) +
        " mousedown 1; pointer " + at(4, 3) + " mouseup 1; " +
        "xdotool key w; "
        "for i in $(seq 200); do [ -s SAMPLE.RSR ] && break; sleep 0.05; done; "
        "xdotool key Escape; "
        "for i in $(seq 400); do [ -s status.txt ] && break; sleep 0.05; done";
    ASSERT_EQ(std::system(("sh -c " + rupa_test::shell_quoted(play)).c_str()), 0);
    EXPECT_EQ(read_all("status.txt"), "1\n") << read_all("stderr.txt");
    // The saved game: title, width, height, then the cells column by column.
    std::istringstream saved(read_all("SAMPLE.RSR"));
    std::vector<int> values;
    std::string line;
    std::getline(saved, line);
    while (std::getline(saved, line)) values.push_back(std::atoi(line.c_str()));
    ASSERT_GE(values.size(), 2u + 5 * 4);
    ASSERT_EQ(values[0], 5);
    ASSERT_EQ(values[1], 4);
    std::string rows;
    for (int row = 1; row <= 4; ++row) {
        for (int column = 1; column <= 5; ++column)
            rows += ".#x"[values[2 + (column - 1) * 4 + (row - 1)] % 3];
        rows += row < 4 ? "/" : "";
    }
    EXPECT_EQ(rows, "#x.../...../####./.....");
}

// Starts rupa-window in the scratch folder on the display that on_screen exports; its pid goes
// to program.pid, its status to status.txt when it ends. Returns its window, once shown ("" if
// it never showed).
std::string start_window_program(const std::string& on_screen) {
    const std::string start =
        on_screen + "( sh -c 'echo $$ >program.pid; exec \"$0\" \"$@\"' " + RUPA_WINDOW_BIN + " " +
        colours +
        " </dev/null >/dev/null 2>stderr.txt; echo $? >status.txt ) & "
        "for i in $(seq 200); do [ -s program.pid ] && window=$(xdotool search --onlyvisible "
        "--pid $(cat program.pid) 2>/dev/null | head -1); [ -n \"$window\" ] && break; "
        "sleep 0.05; done; echo $window >window.txt";
    if (std::system(("sh -c " + rupa_test::shell_quoted(start)).c_str()) != 0) return "";
    std::string window = read_all("window.txt");
    while (!window.empty() && window.back() == '\n') window.pop_back();
    return window;
}

// Ends what start_window_program and a window manager started, by their pids.
struct ProgramsStarted {
    ~ProgramsStarted() {
        // The program's status is awaited, so that nothing is written once the folder is gone.
        std::system(
            "if [ -s program.pid ] && kill $(cat program.pid) 2>/dev/null; then "
            "for i in $(seq 100); do [ -s status.txt ] && break; sleep 0.02; done; fi; "
            "[ -s manager.pid ] && kill $(cat manager.pid) 2>/dev/null");
    }
};

// The number after "name" in text (as xwininfo prints "  Width: 1152"); -1 when missing.
int number_after(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(name);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + name.size());
}

// Under openbox the window opens with all of its frame, title bar and bottom border, on the
// screen and centred: at 1.8 on a 1366 x 768 laptop; on 1280 x 840, which holds scale 2 with
// the 40-pixel title bar guessed at first but not with openbox's side borders, at 1.9 once
// the frame is known. The title reads right in both of X11's properties, whichever one the
// window manager shows.
TEST(WindowOnAScreen, UnderAWindowManagerTheWholeFrameIsOnTheScreenAndTheTitleReadsRight) {
    for (const char* program : {"Xvfb", "xdotool", "openbox", "xprop", "xwininfo"})
        if (!on_path(program))
            GTEST_SKIP() << "needs " << program << " (scripts/ensure-packages.sh installs it)";
    struct Case {
        int screen_width, screen_height;
        int width, height;
    } cases[] = {{1366, 768, 1152, 720}, {1280, 840, 1216, 760}};
    for (const Case& c : cases) {
        const std::string name =
            std::to_string(c.screen_width) + " x " + std::to_string(c.screen_height);
        const VirtualScreen screen(c.screen_width, c.screen_height);
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        rupa_test::ScratchDirectory directory;
        directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
        const std::string on_screen =
            "unset SDL_VIDEODRIVER WAYLAND_DISPLAY; export DISPLAY=" + screen.display() + "; ";
        const ProgramsStarted started;
        const std::string manager =
            on_screen +
            "openbox >/dev/null 2>&1 & echo $! >manager.pid; "
            "for i in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
            "grep -q 'window id' && exit 0; sleep 0.05; done; exit 1";
        ASSERT_EQ(std::system(("sh -c " + rupa_test::shell_quoted(manager)).c_str()), 0)
            << "openbox did not start";
        const std::string window = start_window_program(on_screen);
        ASSERT_FALSE(window.empty()) << name << ": " << read_all("stderr.txt");
        // Once placed, the window stays where it is: two looks alike, a moment apart.
        const std::string look = on_screen + "xwininfo -id " + window + " >place.txt; xprop -id " +
                                 window + " _NET_FRAME_EXTENTS >>place.txt";
        std::string place, last;
        for (int i = 0; i < 40 && (place.empty() || place != last); ++i) {
            last = place;
            SDL_Delay(100);
            ASSERT_EQ(std::system(("sh -c " + rupa_test::shell_quoted(look)).c_str()), 0);
            place = read_all("place.txt");
        }
        const int x = number_after(place, "Absolute upper-left X:");
        const int y = number_after(place, "Absolute upper-left Y:");
        EXPECT_EQ(number_after(place, "Width:"), c.width) << name << "\n" << place;
        EXPECT_EQ(number_after(place, "Height:"), c.height) << name;
        // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
        const std::string extents = "_NET_FRAME_EXTENTS(CARDINAL) = ";
        const std::size_t extents_at = place.find(extents);
        ASSERT_NE(extents_at, std::string::npos) << name << "\n" << place;
        int left = 0, right = 0, top = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(place.c_str() + extents_at + extents.size(), "%d, %d, %d, %d", &left,
                              &right, &top, &bottom),
                  4)
            << place;
        EXPECT_GT(top, 0) << name << ": openbox gives a title bar";
        const int spare_left = x - left, spare_top = y - top;
        const int spare_right = c.screen_width - (x + c.width + right);
        const int spare_bottom = c.screen_height - (y + c.height + bottom);
        EXPECT_GE(spare_top, 0) << name << ": the title bar on the screen\n" << place;
        EXPECT_GE(spare_bottom, 0) << name << ": the bottom border on the screen\n" << place;
        EXPECT_GE(spare_left, 0) << name;
        EXPECT_GE(spare_right, 0) << name;
        EXPECT_LE(std::abs(spare_left - spare_right), 1) << name << "\n" << place;
        EXPECT_LE(std::abs(spare_top - spare_bottom), 1) << name << "\n" << place;

        // In the C locale xprop shows what is not ASCII as octal escapes: the bytes themselves.
        const std::string titles =
            on_screen + "LC_ALL=C xprop -id " + window + " WM_NAME _NET_WM_NAME >title.txt";
        ASSERT_EQ(std::system(("sh -c " + rupa_test::shell_quoted(titles)).c_str()), 0);
        EXPECT_EQ(read_all("title.txt"),
                  std::string("WM_NAME(STRING) = \"rupa - ") + host::key_legend +
                      "\"\n_NET_WM_NAME(UTF8_STRING) = \"rupa \\342\\200\\224 " + host::key_legend +
                      "\"\n")
            << name;
    }
}

// A window made far too large to draw (its pixels would take 4 GB) shows nothing for the
// moment and the game goes on: made small again it is drawn, and keys play and save.
TEST(WindowOnAScreen, AWindowTooLargeToDrawLosesNothing) {
    if (!on_path("Xvfb") || !on_path("xdotool") || !on_path("xwininfo"))
        GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo (scripts/ensure-packages.sh)";
    const VirtualScreen screen(1366, 768);
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    rupa_test::ScratchDirectory directory;
    directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    const std::string on_screen =
        "unset SDL_VIDEODRIVER WAYLAND_DISPLAY; export DISPLAY=" + screen.display() + "; ";
    const ProgramsStarted started;
    const std::string window = start_window_program(on_screen);
    ASSERT_FALSE(window.empty()) << read_all("stderr.txt");
    // With no window manager the X server gives the window any size asked.
    const std::string play =
        on_screen + "window=" + window +
        "; xdotool key --window $window Return; sleep 0.3; "
        "xdotool windowsize $window 32767 32767; sleep 1; "
        "xwininfo -id $window >huge.txt; grep VmRSS /proc/$(cat program.pid)/status >>huge.txt; "
        "xdotool windowsize $window 1152 720; sleep 0.5; "
        "xdotool key --window $window z; xdotool key --window $window w; "
        "for i in $(seq 200); do [ -s SAMPLE.RSR ] && break; sleep 0.05; done; "
        "xdotool key --window $window Escape; "
        "for i in $(seq 400); do [ -s status.txt ] && break; sleep 0.05; done";
    ASSERT_EQ(std::system(("sh -c " + rupa_test::shell_quoted(play)).c_str()), 0);
    const std::string huge = read_all("huge.txt");
    EXPECT_EQ(number_after(huge, "Width:"), 32767) << huge;
    EXPECT_EQ(number_after(huge, "Height:"), 32767) << huge;
    // Nothing of the 4 GB was taken.
    EXPECT_LT(number_after(huge, "VmRSS:"), 1'000'000) << huge;
    EXPECT_EQ(read_all("status.txt"), "1\n") << read_all("stderr.txt");
    std::istringstream saved(read_all("SAMPLE.RSR"));
    std::vector<int> values;
    std::string line;
    std::getline(saved, line);
    while (std::getline(saved, line)) values.push_back(std::atoi(line.c_str()));
    ASSERT_GE(values.size(), 3u) << read_all("stderr.txt");
    EXPECT_EQ(values[2] % 3, 1) << "the first cell filled";
}

// Runs the real binary through the shell. Each bad setting must give exit status 2 and a message
// that begins with the program's name and tells what is wrong.
TEST(WindowProgram, SettingsItCannotUseEndItWithAMessage) {
    rupa_test::ScratchDirectory directory;
    struct Case {
        const char* name;
        // An assignment placed before the command, so the shell sets it for that one process and
        // not for the tests.
        const char* environment;
        const char* message;
    } cases[] = {
        {"no fonts", "RUPA_FONT_DIR=/nonexistent/fonts", "xfonts-shinonome"},
        {"scale 0", "RUPA_WINDOW_SCALE=0", "RUPA_WINDOW_SCALE must be a whole number from 1 to 8"},
        {"scale not a number", "RUPA_WINDOW_SCALE=big", "RUPA_WINDOW_SCALE"},
    };
    for (const Case& c : cases) {
        const std::string command = std::string("SDL_VIDEODRIVER=dummy ") + c.environment + " " +
                                    RUPA_WINDOW_BIN + " </dev/null >/dev/null 2>stderr.txt";
        const int status = std::system(command.c_str());
        // system() returns a wait status, not an exit code, so it must be known to be a normal
        // exit before WEXITSTATUS means anything.
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.name;
        const std::string message = read_all("stderr.txt");
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for a prefix.
        EXPECT_EQ(message.rfind("rupa-window: ", 0), 0u) << c.name << ": " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
}

TEST(WindowProgram, WithNoDisplayItSaysSoAndEnds) {
    rupa_test::ScratchDirectory directory;
    struct Case {
        const char* name;
        const char* environment;
    } cases[] = {
        {"neither DISPLAY nor WAYLAND_DISPLAY", "-u DISPLAY -u WAYLAND_DISPLAY"},
        {"both empty", "DISPLAY= WAYLAND_DISPLAY="},
        {"a DISPLAY no one answers on", "-u WAYLAND_DISPLAY DISPLAY=/nonexistent/display:9"},
        {"a DISPLAY no one answers on, no XDG_RUNTIME_DIR",
         "-u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=/nonexistent/display:9"},
        {"a WAYLAND_DISPLAY, no XDG_RUNTIME_DIR",
         "-u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-nonexistent"},
    };
    // Looking for a display, SDL starts D-Bus, whose library keeps memory to the end; under
    // the leak checker only that is let pass.
    {
        std::ofstream suppressions("leaks.txt");
        suppressions << "leak:libdbus-1.so\n";
    }
    for (const Case& c : cases) {
        // Should the program open a window no one sees after all, timeout ends it.
        const std::string command =
            std::string("timeout -s KILL 20 env -u SDL_VIDEODRIVER ") + c.environment +
            " LSAN_OPTIONS=print_suppressions=0:suppressions=" + directory.path() + "/leaks.txt " +
            RUPA_WINDOW_BIN + " </dev/null >/dev/null 2>stderr.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.name;
        // The program's line alone: not what the libraries under SDL's drivers complain of.
        EXPECT_EQ(read_all("stderr.txt"), "rupa-window: cannot open a window: no display\n")
            << c.name;
    }
}

TEST(WindowProgram, ADriverAskedForByNameRunsAndAScaleThatDoesNotFitIsBroughtDown) {
    rupa_test::ScratchDirectory directory;
    // The dummy driver's screen is 1024 x 768. The program waits for keys until SDL turns the
    // TERM signal into a quit, which ends it with status 1.
    const std::string command =
        std::string(
            "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "
            "SDL_RENDER_DRIVER=software RUPA_WINDOW_SCALE=3 ") +
        RUPA_WINDOW_BIN +
        " </dev/null >/dev/null 2>stderr.txt & program=$!; "
        "for i in $(seq 200); do grep -q 'opening at' stderr.txt && break; sleep 0.05; done; "
        "kill -TERM $program; wait $program";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << read_all("stderr.txt");
    // Run with no colour string, it says so as it ends.
    EXPECT_EQ(read_all("stderr.txt"),
              "rupa-window: RUPA_WINDOW_SCALE=3 does not fit the screen (1024 x 768 usable); "
              "opening at scale 1\n"
              "rupa-window: every colour was black because no colour string was given; try "
              "rupa-play, or rupa 75640006304\n");
}

// FIFOs under the fonts' names do not hold the start: the window says they are no font files
// and ends (FreeType would wait on them for a writer for ever).
TEST(WindowProgram, FontsThatAreFifosEndItWithAMessageAtOnce) {
    rupa_test::ScratchDirectory directory;
    std::filesystem::create_directory("fonts");
    for (const char* name : {"fonts/shnm8x16r.pcf.gz", "fonts/shnmk16.pcf.gz"})
        ASSERT_EQ(mkfifo(name, 0644), 0);
    const std::string command = std::string(
                                    "timeout -s KILL 20 env SDL_VIDEODRIVER=dummy "
                                    "RUPA_FONT_DIR=fonts ") +
                                RUPA_WINDOW_BIN + " </dev/null >/dev/null 2>stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "137: held by the FIFOs until timeout killed it";
    const std::string message = read_all("stderr.txt");
    EXPECT_EQ(message.rfind("rupa-window: cannot read the font fonts/shnm8x16r.pcf.gz "
                            "(not a regular file)",
                            0),
              0u)
        << message;
}

}  // namespace

#endif  // RUPA_WINDOW_BIN
