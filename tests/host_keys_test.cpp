// Every host's keys against one table: a key on the keyboard is the same PC-98 key press,
// typing the same byte with the same modifiers, whether a script names it, a terminal sends it,
// the window or the page receives it. Then what each host leaves alone.
#define NCURSES_NOMACROS
#include <curses.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_names.h"
#include "host/terminal/terminal_keys.h"
#include "host/web/web_keys.h"
#include "platform/keyboard.h"

#ifdef RUPA_WINDOW_BIN
#include "host/window/window_keys.h"
// The window's column, present when the window is built.
#define WINDOW_KEY(key, modifiers) key, modifiers
#else
// Drops its arguments before they are looked up, so the SDLK_ and KMOD_ names in the table need
// not exist in a build without the window. The two zeros fill window_key and window_modifiers, and
// key 0 makes the row count as having no window key.
#define WINDOW_KEY(key, modifiers) 0, 0
#endif

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

constexpr uint8_t shift = platform::shift_bit;
constexpr uint8_t caps = platform::caps_bit;

// One row is one key: the press expected and what each host receives for it. Rows are filled by
// position, so a field added or moved here changes the meaning of every row, and WINDOW_KEY
// supplies two fields at once.
struct HostKeys {
    const char* name;
    // In the order key, character, modifiers. The character is 0 for a key that types nothing,
    // such as an arrow.
    KeyEvent expected;
    const char* script;         // nullptr: no script name
    // Ints rather than bytes, since curses codes such as KEY_UP do not fit in a byte. Plain bytes
    // such as 0x1B stand in the same list.
    std::vector<int> terminal;  // empty: the terminal cannot send it
    int window_key;             // 0: not a window key
    int window_modifiers;
    // Points into a string literal, so a copy of it stays valid after the row is gone.
    std::string_view web_code;  // empty: the page leaves it to the browser
    std::string_view web_key;
    uint8_t web_modifiers;
};

// Several rows may expect the same press: End and F1 both give HELP, and three rows give RETURN.
// The extra ones have no script name, as the first row already covers it. The byte a host sends
// need not be the byte typed: the terminal's 0x7F for backspace has to become 0x08. For a capital,
// the window reports SDLK_w with a shift modifier and must arrive at 'W' itself, while the page is
// handed "W" ready made.
std::vector<HostKeys> host_keys() {
    return {
        {"up",
         {Pc98Key::up, 0, 0},
         "UP",
         {KEY_UP},
         WINDOW_KEY(SDLK_UP, 0),
         "ArrowUp",
         "ArrowUp",
         0},
        {"down",
         {Pc98Key::down, 0, 0},
         "DOWN",
         {KEY_DOWN},
         WINDOW_KEY(SDLK_DOWN, 0),
         "ArrowDown",
         "ArrowDown",
         0},
        {"left",
         {Pc98Key::left, 0, 0},
         "LEFT",
         {KEY_LEFT},
         WINDOW_KEY(SDLK_LEFT, 0),
         "ArrowLeft",
         "ArrowLeft",
         0},
        {"right",
         {Pc98Key::right, 0, 0},
         "RIGHT",
         {KEY_RIGHT},
         WINDOW_KEY(SDLK_RIGHT, 0),
         "ArrowRight",
         "ArrowRight",
         0},
        {"shift+up",
         {Pc98Key::up, 0, shift},
         "SHIFT+UP",
         {KEY_SR},
         WINDOW_KEY(SDLK_UP, KMOD_LSHIFT),
         "ArrowUp",
         "ArrowUp",
         host::web_shift},
        {"insert is INS",
         {Pc98Key::ins, 0, 0},
         "INS",
         {KEY_IC},
         WINDOW_KEY(SDLK_INSERT, 0),
         "Insert",
         "Insert",
         0},
        {"delete is DEL",
         {Pc98Key::del, 0, 0},
         "DEL",
         {KEY_DC},
         WINDOW_KEY(SDLK_DELETE, 0),
         "Delete",
         "Delete",
         0},
        {"page down is ROLL UP",
         {Pc98Key::roll_up, 0, 0},
         "ROLLUP",
         {KEY_NPAGE},
         WINDOW_KEY(SDLK_PAGEDOWN, 0),
         "PageDown",
         "PageDown",
         0},
        {"page up is ROLL DOWN",
         {Pc98Key::roll_down, 0, 0},
         "ROLLDOWN",
         {KEY_PPAGE},
         WINDOW_KEY(SDLK_PAGEUP, 0),
         "PageUp",
         "PageUp",
         0},
        {"home is HOME/CLR",
         {Pc98Key::home_clr, 0, 0},
         "HOMECLR",
         {KEY_HOME},
         WINDOW_KEY(SDLK_HOME, 0),
         "Home",
         "Home",
         0},
        {"end is HELP",
         {Pc98Key::help, 0, 0},
         "HELP",
         {KEY_END},
         WINDOW_KEY(SDLK_END, 0),
         "End",
         "End",
         0},
        {"F1 is HELP",
         {Pc98Key::help, 0, 0},
         nullptr,
         {KEY_F(1)},
         WINDOW_KEY(SDLK_F1, 0),
         "F1",
         "F1",
         0},
        {"backspace is BS",
         {Pc98Key::bs, 0x08, 0},
         "BS",
         {0x7F},
         WINDOW_KEY(SDLK_BACKSPACE, 0),
         "Backspace",
         "Backspace",
         0},
        {"enter is RETURN",
         {Pc98Key::return_key, 0x0D, 0},
         "RETURN",
         {0x0D},
         WINDOW_KEY(SDLK_RETURN, 0),
         "Enter",
         "Enter",
         0},
        {"keypad enter",
         {Pc98Key::return_key, 0x0D, 0},
         nullptr,
         {KEY_ENTER},
         WINDOW_KEY(SDLK_KP_ENTER, 0),
         "NumpadEnter",
         "NumpadEnter",
         0},
        {"the other enter",
         {Pc98Key::return_key, 0x0D, 0},
         nullptr,
         {},
         WINDOW_KEY(SDLK_RETURN2, 0),
         "",
         "",
         0},
        {"escape is ESC",
         {Pc98Key::esc, 0x1B, 0},
         "ESC",
         {0x1B},
         WINDOW_KEY(SDLK_ESCAPE, 0),
         "Escape",
         "Escape",
         0},
        // Tab moves the page's focus: the browser keeps it.
        {"tab", {Pc98Key::tab, 0x09, 0}, "TAB", {0x09}, WINDOW_KEY(SDLK_TAB, 0), "", "", 0},
        {"shift+tab",
         {Pc98Key::tab, 0x09, shift},
         "SHIFT+TAB",
         {KEY_BTAB},
         WINDOW_KEY(SDLK_TAB, KMOD_LSHIFT),
         "",
         "",
         0},
        {"space",
         {Pc98Key::space, 0x20, 0},
         "SPACE",
         {0x20},
         WINDOW_KEY(SDLK_SPACE, 0),
         "Space",
         " ",
         0},
        {"XFER types nothing", {Pc98Key::xfer, 0, 0}, "XFER", {}, WINDOW_KEY(0, 0), "", "", 0},
        {"a letter",
         {Pc98Key::character, 'z', 0},
         "z",
         {'z'},
         WINDOW_KEY(SDLK_z, 0),
         "KeyZ",
         "z",
         0},
        {"a capital",
         {Pc98Key::character, 'W', shift},
         "SHIFT+W",
         {},
         WINDOW_KEY(SDLK_w, KMOD_LSHIFT),
         "KeyW",
         "W",
         host::web_shift},
        {"caps lock",
         {Pc98Key::character, 'Z', caps},
         nullptr,
         {},
         WINDOW_KEY(SDLK_z, KMOD_CAPS),
         "KeyZ",
         "Z",
         host::web_caps_lock},
    };
}

// Turns a press into text for failure messages. It takes an optional so that a host's "no key" can
// be shown too; a plain KeyEvent converts by itself. Backspace, for one, ends in "char 08 mod
// 00}".
std::string describe(const std::optional<KeyEvent>& key) {
    if (!key) return "no key";
    char text[48];
    // snprintf cuts the text at the size of the buffer, so a longer value could shorten the
    // message but not overrun it.
    std::snprintf(text, sizeof text, "{key %02X char %02X mod %02X}", static_cast<int>(key->key),
                  key->character, key->modifiers);
    return text;
}

// Hosts are compared with the row, not with each other, so a failure names the host that differs.
// A field left empty, null or 0 skips that host for the row and proves nothing about it.
TEST(HostKeys, EveryHostGivesTheSamePress) {
    for (const HostKeys& row : host_keys()) {
        // Wrapped in an optional to match what the window and page translators return: a nullopt
        // from them then fails the comparison and needs no check beforehand.
        const std::optional<KeyEvent> expected = row.expected;
        if (row.script != nullptr) {
            const auto item = host::parse_key_name(row.script);
            // An ASSERT, because the next line reads through item. It ends the whole test, so the
            // rows after a script name that does not parse are not tried.
            ASSERT_TRUE(item.has_value()) << row.name;
            EXPECT_EQ(item->key, row.expected) << row.name << ", script: " << describe(item->key);
        }
        if (!row.terminal.empty()) {
            const auto keys = host::terminal::decode_input(row.terminal).keys;
            // One key on the keyboard must be exactly one press, even when its byte is 0x1B, which
            // also begins terminal escape sequences. keys[0] below relies on this check.
            ASSERT_EQ(keys.size(), 1u) << row.name;
            EXPECT_EQ(keys[0], row.expected) << row.name << ", terminal: " << describe(keys[0]);
        }
#ifdef RUPA_WINDOW_BIN
        if (row.window_key != 0) {
            const auto window = host::translate_key_down(
                row.window_key, static_cast<uint16_t>(row.window_modifiers), false);
            EXPECT_EQ(window, expected) << row.name << ", window: " << describe(window);
        }
#endif
        if (!row.web_code.empty()) {
            // Both the code and the key text are passed: the code names the place on the keyboard,
            // the text what it types there. The capital row needs both, with KeyW and "W".
            const auto web = host::translate_web_key(row.web_code, row.web_key, row.web_modifiers);
            EXPECT_EQ(web, expected) << row.name << ", page: " << describe(web);
        }
    }
}

// A host key missing from the table above would go untested against the others.
TEST(HostKeys, TheTableHasEveryNamedKeyOfEachHost) {
    std::set<std::string_view> web_codes;
    std::set<int> window_keys;
    // The rows are a temporary that ends with the loop. The views kept in web_codes outlive it
    // because they point at literals. Codes shared by several rows, such as KeyZ, fall together in
    // the set.
    for (const HostKeys& row : host_keys()) {
        web_codes.insert(row.web_code);
        window_keys.insert(row.window_key);
    }
    std::set<std::string_view> listed;
    for (const host::WebKey& key : host::web_key_table()) {
        EXPECT_EQ(web_codes.count(key.code), 1u) << "page key " << key.code;
        // insert reports false in second when the code is already there, which is how a repeated
        // entry shows up.
        EXPECT_TRUE(listed.insert(key.code).second) << "page key listed twice: " << key.code;
    }
#ifdef RUPA_WINDOW_BIN
    for (const host::WindowKey& key : host::window_key_table())
        EXPECT_EQ(window_keys.count(key.host_key), 1u) << "window key " << key.host_key;
#endif
}

// What the page leaves to the browser: its shortcuts, the focus, and keys the game does not read.
TEST(HostKeys, ThePageLeavesTheBrowsersKeys) {
    struct Case {
        std::string_view code, key;
        uint8_t modifiers;
    };
    // Some rows differ from a working key in one thing only. ArrowLeft is a press without Alt, so
    // here the modifier alone must turn it away. KeyA carries a key text of two bytes, so a
    // letter's code is not enough when the text is not a single plain character. The last row has
    // neither code nor text and must give no key either.
    const Case cases[] = {
        {"KeyR", "r", host::web_ctrl},
        {"ArrowLeft", "ArrowLeft", host::web_alt},
        {"KeyC", "c", host::web_meta},
        {"Tab", "Tab", 0},
        {"F5", "F5", 0},
        {"Digit1", "1", 0},
        {"Slash", "/", 0},
        {"KeyA", "\xC3\xA4", 0},
        {"", "", 0},
    };
    // nullopt is the page's sign that the key is not the game's; a KeyEvent of zeros would not
    // pass for it.
    for (const Case& c : cases)
        EXPECT_EQ(host::translate_web_key(c.code, c.key, c.modifiers), std::nullopt)
            << c.code << " " << c.key;
}

}  // namespace
