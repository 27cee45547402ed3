// The page's key table against the window's: the same PC-98 key for the same key on the
// keyboard, and the browser's own shortcuts left alone.
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#ifdef RUPA_WINDOW_BIN
#include "host/window/window_keys.h"
#endif

namespace {

using host::translate_web_key;
using platform::KeyEvent;
using platform::Pc98Key;

#ifdef RUPA_WINDOW_BIN
// The browser's name for each SDL key of the window's table; Tab stays the browser's.
std::optional<std::string_view> browser_code(SDL_Keycode key) {
    struct Name {
        SDL_Keycode sdl;
        std::string_view code;
    };
    // The main Enter and the keypad's have separate rows, since both sides tell them apart: SDL by
    // key code, the browser by code name.
    constexpr Name names[] = {
        {SDLK_UP, "ArrowUp"},
        {SDLK_DOWN, "ArrowDown"},
        {SDLK_LEFT, "ArrowLeft"},
        {SDLK_RIGHT, "ArrowRight"},
        {SDLK_INSERT, "Insert"},
        {SDLK_DELETE, "Delete"},
        {SDLK_PAGEDOWN, "PageDown"},
        {SDLK_PAGEUP, "PageUp"},
        {SDLK_HOME, "Home"},
        {SDLK_END, "End"},
        {SDLK_F1, "F1"},
        {SDLK_BACKSPACE, "Backspace"},
        {SDLK_RETURN, "Enter"},
        {SDLK_KP_ENTER, "NumpadEnter"},
        {SDLK_ESCAPE, "Escape"},
    };
    for (const Name& name : names)
        if (name.sdl == key) return name.code;
    // No value means the browser has no counterpart listed here; the caller then decides whether
    // that gap is allowed.
    return std::nullopt;
}

// Walks the window's table and translates each key by both routes, so a change to one table that
// is not made in the other fails here.
TEST(WebKeys, EveryWindowKeyButTabIsThePagesToo) {
    int matched = 0;
    for (const host::WindowKey& window : host::window_key_table()) {
        const std::optional<std::string_view> code = browser_code(window.host_key);
        if (!code) {
            // Just these two may lack a browser name. Any other key added to the window's table
            // fails until browser_code gets a row for it.
            EXPECT_TRUE(window.host_key == SDLK_TAB || window.host_key == SDLK_RETURN2)
                << "window key " << window.host_key << " has no browser code";
            continue;
        }
        // The code name also stands in for the key text. For the keypad's Enter a browser reports
        // the text "Enter" instead, so this comparison relies on the code deciding the result.
        const std::optional<KeyEvent> web = translate_web_key(*code, *code, 0);
        const std::optional<KeyEvent> sdl = host::translate_key_down(window.host_key, 0, false);
        // Must hold before the value is read on the next line, so a missing translation ends the
        // test here.
        ASSERT_TRUE(web.has_value()) << *code;
        EXPECT_EQ(*web, *sdl) << *code;
        ++matched;
    }
    // The loop can't see rows that exist only in the page's table; comparing the counts catches
    // them, as one extra row there makes its size exceed the matches.
    EXPECT_EQ(static_cast<std::size_t>(matched), host::web_key_table().size());
}
#endif

TEST(WebKeys, WhatThePageTakes) {
    struct Case {
        // code names the physical key whatever the layout, key is the text it produces: with
        // SHIFT, KeyW stays the same while w becomes W.
        std::string_view code, key;
        uint8_t modifiers;
        std::optional<KeyEvent> expected;
    };
    // PageDown gives roll_up and PageUp roll_down: the names cross because one tells where the
    // view goes, the other where the text goes. SHIFT and CAPS are carried into the event, while
    // CTRL, ALT and META make even an otherwise accepted key yield nothing. KeyA producing a
    // two-byte UTF-8 letter is refused too, so the physical key alone is not enough for a
    // character.
    const Case cases[] = {
        {"ArrowUp", "ArrowUp", host::web_shift, KeyEvent{Pc98Key::up, 0, platform::shift_bit}},
        {"PageDown", "PageDown", 0, KeyEvent{Pc98Key::roll_up, 0, 0}},
        {"PageUp", "PageUp", 0, KeyEvent{Pc98Key::roll_down, 0, 0}},
        {"End", "End", 0, KeyEvent{Pc98Key::help, 0, 0}},
        {"Escape", "Escape", 0, KeyEvent{Pc98Key::esc, 0x1B, 0}},
        {"KeyW", "w", 0, KeyEvent{Pc98Key::character, 'w', 0}},
        {"KeyW", "W", host::web_shift, KeyEvent{Pc98Key::character, 'W', platform::shift_bit}},
        {"KeyZ", "Z", host::web_caps_lock, KeyEvent{Pc98Key::character, 'Z', platform::caps_bit}},
        {"Space", " ", 0, KeyEvent{Pc98Key::space, ' ', 0}},
        // The browser's: shortcuts, focus, and keys the game does not read.
        {"KeyR", "r", host::web_ctrl, std::nullopt},
        {"ArrowLeft", "ArrowLeft", host::web_alt, std::nullopt},
        {"KeyC", "c", host::web_meta, std::nullopt},
        {"Tab", "Tab", 0, std::nullopt},
        {"F5", "F5", 0, std::nullopt},
        {"Digit1", "1", 0, std::nullopt},
        {"Slash", "/", 0, std::nullopt},
        {"KeyA", "\xC3\xA4", 0, std::nullopt},
        {"", "", 0, std::nullopt},
    };
    // Compares whole optionals, so a refused key and a wrong event both show up, and a failing row
    // does not stop the later ones.
    for (const Case& c : cases)
        EXPECT_EQ(translate_web_key(c.code, c.key, c.modifiers), c.expected)
            << c.code << " " << c.key;
}

}  // namespace
