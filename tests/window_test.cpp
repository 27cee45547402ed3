// The window front-end: its key table without a window, and in this process with SDL's
// windowless video driver the window's pixels and the keys pushed as SDL events reaching the
// program as PC-98 keys. The in-process runs stand for the rupa-window binary, which is only
// run here to see it refuse settings it cannot use.
#ifdef RUPA_WINDOW_BIN

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

#include "host/picture/fonts.h"
#include "host/program_runner.h"
#include "host/window/window_host.h"
#include "host/window/window_keys.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

constexpr const char* colours = "75640006304";
constexpr uint8_t shift = platform::shift_bit;
constexpr uint8_t ctrl = platform::ctrl_bit;
constexpr uint8_t grph = platform::grph_bit;

KeyEvent character(uint8_t c, uint8_t modifiers = 0) {
    return {Pc98Key::character, c, modifiers};
}

TEST(WindowKeys, KeyEventsBecomePc98Keys) {
    struct Case {
        const char* name;
        SDL_Keycode key;
        uint16_t modifiers;
        bool text_follows;
        std::optional<KeyEvent> expected;
    } cases[] = {
        {"up", SDLK_UP, 0, false, KeyEvent{Pc98Key::up, 0, 0}},
        {"shift+up keeps its shift", SDLK_UP, KMOD_LSHIFT, false, KeyEvent{Pc98Key::up, 0, shift}},
        {"down", SDLK_DOWN, 0, false, KeyEvent{Pc98Key::down, 0, 0}},
        {"left", SDLK_LEFT, 0, false, KeyEvent{Pc98Key::left, 0, 0}},
        {"right with ctrl", SDLK_RIGHT, KMOD_RCTRL, false, KeyEvent{Pc98Key::right, 0, ctrl}},
        {"insert is INS", SDLK_INSERT, 0, false, KeyEvent{Pc98Key::ins, 0, 0}},
        {"delete is DEL", SDLK_DELETE, 0, false, KeyEvent{Pc98Key::del, 0, 0}},
        {"page down is ROLL UP", SDLK_PAGEDOWN, 0, false, KeyEvent{Pc98Key::roll_up, 0, 0}},
        {"page up is ROLL DOWN", SDLK_PAGEUP, 0, false, KeyEvent{Pc98Key::roll_down, 0, 0}},
        {"home is HOME/CLR", SDLK_HOME, 0, false, KeyEvent{Pc98Key::home_clr, 0, 0}},
        {"end is HELP", SDLK_END, 0, false, KeyEvent{Pc98Key::help, 0, 0}},
        {"F1 is HELP", SDLK_F1, 0, false, KeyEvent{Pc98Key::help, 0, 0}},
        {"backspace is BS", SDLK_BACKSPACE, 0, false, KeyEvent{Pc98Key::bs, 0x08, 0}},
        {"enter is RETURN", SDLK_RETURN, 0, false, KeyEvent{Pc98Key::return_key, 0x0D, 0}},
        {"shift+enter", SDLK_RETURN, KMOD_RSHIFT, false,
         KeyEvent{Pc98Key::return_key, 0x0D, shift}},
        {"keypad enter", SDLK_KP_ENTER, 0, false, KeyEvent{Pc98Key::return_key, 0x0D, 0}},
        {"escape is ESC", SDLK_ESCAPE, 0, false, KeyEvent{Pc98Key::esc, 0x1B, 0}},
        {"tab", SDLK_TAB, 0, false, KeyEvent{Pc98Key::tab, 0x09, 0}},
        {"alt is GRPH", SDLK_UP, KMOD_LALT, false, KeyEvent{Pc98Key::up, 0, grph}},
        {"ctrl+e types 05h", SDLK_e, KMOD_LCTRL, false, character(0x05, ctrl)},
        {"ctrl+shift+e types 05h", SDLK_e, KMOD_LCTRL | KMOD_LSHIFT, false,
         character(0x05, ctrl | shift)},
        {"ctrl+[ types ESC's code", SDLK_LEFTBRACKET, KMOD_LCTRL, false, character(0x1B, ctrl)},
        {"ctrl+1 types 1", SDLK_1, KMOD_LCTRL, false, character('1', ctrl)},
        {"ctrl+e with text behind: still the key", SDLK_e, KMOD_LCTRL, true, character(0x05, ctrl)},
        {"z with its text behind: the text delivers", SDLK_z, 0, true, std::nullopt},
        {"z with no text", SDLK_z, 0, false, character('z')},
        {"shift+z with no text", SDLK_z, KMOD_LSHIFT, false, character('Z', shift)},
        {"caps lock z with no text", SDLK_z, KMOD_CAPS, false, character('Z', platform::caps_bit)},
        {"shift+1 with no text", SDLK_1, KMOD_LSHIFT, false, character('!', shift)},
        {"shift+slash with no text", SDLK_SLASH, KMOD_RSHIFT, false, character('?', shift)},
        {"alt+x with text behind: the key, GRPH held", SDLK_x, KMOD_LALT, true,
         character('x', grph)},
        {"AltGr+q with its text: the text delivers", SDLK_q, KMOD_RALT | KMOD_MODE, true,
         std::nullopt},
        {"space with no text", SDLK_SPACE, 0, false, KeyEvent{Pc98Key::space, 0x20, 0}},
        {"space with its text behind", SDLK_SPACE, 0, true, std::nullopt},
        {"F2 has no PC-98 key here", SDLK_F2, 0, false, std::nullopt},
        {"shift alone", SDLK_LSHIFT, KMOD_LSHIFT, false, std::nullopt},
        {"keypad 5 comes as text only", SDLK_KP_5, 0, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::translate_key_down(c.key, c.modifiers, c.text_follows), c.expected)
            << c.name;
}

TEST(WindowKeys, TextBecomesTheCharactersThePc98Types) {
    struct Case {
        const char* name;
        const char* text;
        uint16_t modifiers;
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
    EXPECT_TRUE(host::translate_text(nullptr, 0).empty());
}

TEST(WindowKeys, ModifiersAndTheTable) {
    EXPECT_EQ(host::window_modifiers(KMOD_LSHIFT | KMOD_RCTRL | KMOD_RALT), shift | ctrl | grph);
    EXPECT_EQ(host::window_modifiers(KMOD_NUM), 0);
    std::set<SDL_Keycode> seen;
    for (const host::WindowKey& key : host::window_key_table())
        EXPECT_TRUE(seen.insert(key.host_key).second) << "host key listed twice: " << key.host_key;
}

TEST(WindowScale, TheSettingIsAWholeNumberFromOneToEight) {
    const char* before = std::getenv("RUPA_WINDOW_SCALE");
    const std::string saved = before ? before : "";
    struct Case {
        const char* value;  // nullptr: unset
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
    if (before)
        setenv("RUPA_WINDOW_SCALE", saved.c_str(), 1);
    else
        unsetenv("RUPA_WINDOW_SCALE");
}

TEST(WindowScale, TheWindowOpensAtTheLargestScaleThatFits) {
    constexpr host::ScreenArea laptop{0, 27, 1366, 741};  // 1366 x 768 under a top panel
    constexpr host::ScreenArea tall{0, 0, 1280, 900};
    constexpr host::ScreenArea full_hd{0, 0, 1920, 1053};
    constexpr host::ScreenArea wide{1920, 0, 2560, 1400};  // a second screen right of one
    constexpr host::ScreenArea uhd{0, 0, 3840, 2120};
    constexpr host::ScreenArea exact{0, 0, 1280, 840};  // scale 2 and a title bar, no more
    constexpr host::ScreenArea a_line_short{0, 0, 1280, 839};
    constexpr host::ScreenArea tiny{0, 0, 600, 400};
    struct Case {
        const char* name;
        std::optional<host::ScreenArea> usable;
        std::optional<int> asked;
        int scale;
        bool noted;
    } cases[] = {
        {"1366 x 768, nothing asked", laptop, std::nullopt, 1, false},
        {"1366 x 768, 2 asked", laptop, 2, 1, true},
        {"1366 x 768, 1 asked", laptop, 1, 1, false},
        {"1280 x 900, nothing asked", tall, std::nullopt, 2, false},
        {"1280 x 900, 3 asked", tall, 3, 2, true},
        {"1280 x 900, 8 asked", tall, 8, 2, true},
        {"full HD, nothing asked", full_hd, std::nullopt, 2, false},
        {"full HD, 3 asked", full_hd, 3, 2, true},
        {"2560 x 1440, nothing asked", wide, std::nullopt, 3, false},
        {"2560 x 1440, 1 asked", wide, 1, 1, false},
        {"4K, nothing asked", uhd, std::nullopt, 5, false},
        {"4K, 5 asked", uhd, 5, 5, false},
        {"4K, 6 asked", uhd, 6, 5, true},
        {"exactly scale 2 with its title bar", exact, std::nullopt, 2, false},
        {"a line short of scale 2", a_line_short, 2, 1, true},
        {"smaller than scale 1", tiny, std::nullopt, 1, false},
        {"smaller than scale 1, 1 asked", tiny, 1, 1, false},
        {"smaller than scale 1, 3 asked", tiny, 3, 1, true},
        {"a screen of unknown size, nothing asked", std::nullopt, std::nullopt, 2, false},
        {"a screen of unknown size, 4 asked", std::nullopt, 4, 4, false},
    };
    const host::Borders& borders = host::assumed_borders;
    for (const Case& c : cases) {
        const host::ScaleChoice choice = host::opening_scale(c.asked, c.usable);
        EXPECT_EQ(choice.scale, c.scale) << c.name;
        EXPECT_EQ(!choice.note.empty(), c.noted) << c.name << ": " << choice.note;
        if (c.noted) {
            const std::string said =
                "RUPA_WINDOW_SCALE=" + std::to_string(*c.asked) + " does not fit the screen (" +
                std::to_string(c.usable->width) + " x " + std::to_string(c.usable->height) +
                " usable); opening at scale " + std::to_string(c.scale);
            EXPECT_EQ(choice.note, said) << c.name;
        }
        if (!c.usable || c.usable->width < host::picture_width) continue;
        // Where the chosen scale fits, the window and its title bar are all on the area.
        const int width = host::picture_width * choice.scale;
        const int height = host::picture_height * choice.scale;
        const SDL_Point at = host::opening_position(width, height, *c.usable);
        EXPECT_GE(at.x - borders.left, c.usable->x) << c.name;
        EXPECT_GE(at.y - borders.top, c.usable->y) << c.name;
        EXPECT_LE(at.x + width + borders.right, c.usable->x + c.usable->width) << c.name;
        EXPECT_LE(at.y + height + borders.bottom, c.usable->y + c.usable->height) << c.name;
    }
}

TEST(WindowScale, TheWindowOpensCentredWithItsTitleBarOnTheScreen) {
    struct Case {
        const char* name;
        int width, height;
        host::ScreenArea usable;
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

// The program in this process on the window host; the run stops when every pushed event has
// been handled and the program asks for more.
struct EventsHandled {};

class RecordingHost final : public platform::Host {
  public:
    explicit RecordingHost(host::WindowHost& window) : window_(window) {}
    std::optional<KeyEvent> next_key(int timeout_ms) override {
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) {
            window_.show_changes();
            throw EventsHandled{};
        }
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
        fonts_ = std::make_unique<host::Fonts>();
    }
    static void TearDownTestSuite() { fonts_.reset(); }
    void SetUp() override {
        MachineTest::SetUp();
        directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
        window_ = std::make_unique<host::WindowHost>(*fonts_, host::default_window_scale);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own opening events
    }
    void TearDown() override { window_.reset(); }

    static bool events_waiting() {
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    }
    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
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
    void push_text(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(window_->sdl_window());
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

    struct Run {
        int status = -1;
        bool events_handled = false;
        std::vector<KeyEvent> keys;
    };
    Run run() {
        RecordingHost recording(*window_);
        platform::set_host(&recording);
        Run result;
        try {
            result.status = host::run_program(
                {"RUPA.EXE", colours}, [] { platform::machine().clock.set_fixed(12, 0, 0); });
        } catch (const EventsHandled&) {
            result.events_handled = true;
        }
        platform::set_host(nullptr);
        result.keys = recording.keys;
        return result;
    }

    // Every window pixel: black around the picture, the picture's colours scaled inside.
    void expect_frame_shows_picture(const char* name) {
        const host::WindowHost::Frame frame = window_->read_frame();
        const host::PictureRect area = window_->picture_area();
        const int scale = window_->scale();
        const host::Picture& picture = window_->compositor().picture();
        ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(frame.width) * frame.height)
            << name;
        int wrong = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const bool inside = x >= area.x && x < area.x + area.width && y >= area.y &&
                                    y < area.y + area.height;
                uint32_t want = 0;
                if (inside) {
                    const platform::Rgb rgb = host::picture_colour(
                        picture.at((x - area.x) / scale, (y - area.y) / scale));
                    want = static_cast<uint32_t>(rgb.red) << 16 |
                           static_cast<uint32_t>(rgb.green) << 8 | rgb.blue;
                }
                const uint32_t got = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << got << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0) << name;
    }

    static std::unique_ptr<host::Fonts> fonts_;
    rupa_test::ScratchDirectory directory_;
    std::unique_ptr<host::WindowHost> window_;
};

std::unique_ptr<host::Fonts> WindowTest::fonts_;

TEST_F(WindowTest, TheWindowShowsTheComposedPictureAtTwiceItsSize) {
    push_key(SDLK_RETURN);
    push_key(SDLK_z);
    push_key(SDLK_RIGHT);
    const Run result = run();
    ASSERT_TRUE(result.events_handled);
    EXPECT_EQ(window_->picture_area(), (host::PictureRect{0, 0, 1280, 800}));
    // The picture holds the board and the text: the cursor's blue, the filled cell, the title.
    const host::Picture& picture = window_->compositor().picture();
    EXPECT_EQ(picture.at(132, 94), 7);
    EXPECT_EQ(picture.at(140, 94), 1);
    std::set<int> indices(picture.pixels().begin(), picture.pixels().end());
    EXPECT_TRUE(indices.count(host::text_colour_base + 6)) << "the yellow title";
    expect_frame_shows_picture("after three keys");
}

TEST_F(WindowTest, ResizingKeepsAWholeScaleCentredWithBlackAround) {
    push_key(SDLK_RETURN);
    ASSERT_TRUE(run().events_handled);
    struct Case {
        int width, height;
        host::PictureRect area;
    } cases[] = {
        {1500, 900, {110, 50, 1280, 800}},
        {700, 450, {30, 25, 640, 400}},
        {2000, 1300, {40, 50, 1920, 1200}},
        {1280, 1300, {0, 250, 1280, 800}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        SDL_SetWindowSize(window_->sdl_window(), c.width, c.height);
        // A poll stops at SDL's end-of-poll mark, which may sit before the resize event.
        for (int poll = 0; poll < 3 && events_waiting(); ++poll)
            EXPECT_EQ(window_->next_key(0), std::nullopt) << name;
        EXPECT_FALSE(events_waiting()) << name;
        EXPECT_EQ(window_->picture_area(), c.area) << name;
        expect_frame_shows_picture(name.c_str());
    }
}

TEST_F(WindowTest, PushedKeysReachTheProgramAsPc98Keys) {
    push_key(SDLK_RETURN);           // the only file
    push_key(SDLK_z);                // fill (1,1)
    push_key(SDLK_PAGEDOWN);         // ROLL UP: column 1 shifts down
    push_key(SDLK_UP, KMOD_LSHIFT);  // does nothing
    push_key(SDLK_e, KMOD_LCTRL);    // like UP: to the last row
    push_key(SDLK_x);                // cross (1,4), the key and its text
    push_text("x");
    push_key(SDLK_RIGHT);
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
    EXPECT_EQ(sys().puzzle.cells[1][1], cell_empty);
    EXPECT_EQ(sys().puzzle.cells[1][2], cell_filled);
    EXPECT_EQ(sys().puzzle.cells[1][4], cell_crossed);
    EXPECT_EQ(sys().puzzle.cells[2][4], cell_filled);
    EXPECT_EQ(sys().puzzle.cells[3][4], cell_filled);
    EXPECT_EQ(sys().puzzle.cursor_column, 15 + 3);
    EXPECT_EQ(sys().puzzle.cursor_row, 10 + 4);
    expect_frame_shows_picture("after the keys");
}

TEST_F(WindowTest, ClosingTheWindowEndsAtOnceWithStatusOne) {
    struct Case {
        const char* name;
        bool quit_event;
    } cases[] = {{"the window's close button", false}, {"a quit event", true}};
    for (const Case& c : cases) {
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
        EXPECT_FALSE(result.events_handled) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(platform::machine().exit_status, 1) << c.name;
        EXPECT_EQ(result.keys.size(), 2u) << c.name;
        EXPECT_EQ(sys().puzzle.cells[1][1], cell_filled) << c.name;
        // Nothing put back and nothing saved: the program's key codes are still in force.
        EXPECT_EQ(platform::machine().keyboard.definition(25),
                  (platform::KeyDefinition{0x05, 0, 0, 0, 0, 0}))
            << c.name;
        int files = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(directory_.path()))
            ++files;
        EXPECT_EQ(files, 1) << c.name;
        EXPECT_EQ(window_->sdl_window(), nullptr) << c.name << ": the window is closed";
        window_.reset();
    }
}

TEST_F(WindowTest, DrawsOnlyWhenSomethingChanged) {
    push_key(SDLK_RETURN);
    ASSERT_TRUE(run().events_handled);
    const int shown = window_->frames_shown();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(window_->next_key(0), std::nullopt);
    EXPECT_EQ(window_->frames_shown(), shown) << "nothing changed";
    platform::TextScreen& text = platform::machine().text;
    text.set_position(24, 0);
    text.write(reinterpret_cast<const uint8_t*>("!"), 1);
    EXPECT_EQ(window_->next_key(0), std::nullopt);
    EXPECT_EQ(window_->frames_shown(), shown + 1) << "one character written";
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
        const int scale = c.fits ? host::opening_scale(c.asked, usable).scale : 2;
        window_ = std::make_unique<host::WindowHost>(*fonts_, scale);
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window_->sdl_window(), &x, &y);
        SDL_GetWindowSize(window_->sdl_window(), &width, &height);
        EXPECT_EQ(width, host::picture_width * scale) << c.name;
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

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(WindowProgram, SettingsItCannotUseEndItWithAMessage) {
    rupa_test::ScratchDirectory directory;
    struct Case {
        const char* name;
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
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.name;
        const std::string message = read_all("stderr.txt");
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
        // SDL's own drivers may say something first; the program's line ends it.
        const std::string message = read_all("stderr.txt");
        const std::string said = "rupa-window: cannot open a window: no display\n";
        EXPECT_TRUE(message.size() >= said.size() &&
                    message.compare(message.size() - said.size(), said.size(), said) == 0)
            << c.name << ": " << message;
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
    EXPECT_EQ(read_all("stderr.txt"),
              "rupa-window: RUPA_WINDOW_SCALE=3 does not fit the screen (1024 x 768 usable); "
              "opening at scale 1\n");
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
