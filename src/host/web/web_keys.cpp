/*
 * Decides whether a browser key press is one the program takes, and builds the PC-98 event for it.
 * A press passes a modifier check, then a table search by key code, then a test of the text it
 * types; the first step that settles it returns. Nothing is kept between calls, and an empty
 * result means the press was not taken.
 */
#include "host/web/web_keys.h"

#include <array>

namespace host {

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

constexpr uint8_t backspace_code = 0x08;
constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t escape_code = 0x1B;

// As in the window: End stands in for HELP, next to the other editing keys. Tab is left to the
// browser, which moves the focus with it.
constexpr std::array<WebKey, 15> key_table = {{
    {"ArrowUp", Pc98Key::up, 0},
    {"ArrowDown", Pc98Key::down, 0},
    {"ArrowLeft", Pc98Key::left, 0},
    {"ArrowRight", Pc98Key::right, 0},
    {"Insert", Pc98Key::ins, 0},
    {"Delete", Pc98Key::del, 0},
    {"PageDown", Pc98Key::roll_up, 0},
    {"PageUp", Pc98Key::roll_down, 0},
    {"Home", Pc98Key::home_clr, 0},
    {"End", Pc98Key::help, 0},
    {"F1", Pc98Key::help, 0},
    {"Backspace", Pc98Key::bs, backspace_code},
    {"Enter", Pc98Key::return_key, carriage_return},
    {"NumpadEnter", Pc98Key::return_key, carriage_return},
    {"Escape", Pc98Key::esc, escape_code},
}};

uint8_t pc98_modifiers(uint8_t modifiers) {
    uint8_t held = 0;
    if (modifiers & web_shift) held |= platform::shift_bit;
    if (modifiers & web_caps_lock) held |= platform::caps_bit;
    return held;
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::span<const WebKey> web_key_table() {
    return key_table;
}

// With code "KeyA", key "A" and Shift held, no row matches, the text is one letter, and the result
// is character 'A' with shift_bit set. A digit such as "1" gets through to the last return and
// yields nothing.
std::optional<KeyEvent> translate_web_key(std::string_view code, std::string_view key,
                                          uint8_t modifiers) {
    if (modifiers & (web_ctrl | web_alt | web_meta)) return std::nullopt;
    const uint8_t held = pc98_modifiers(modifiers);
    for (const WebKey& named : key_table)
        if (named.code == code) return KeyEvent{named.key, named.character, held};
    // Key names such as "Shift" are longer than one byte, and so is an accented letter in UTF-8;
    // both stop here.
    if (key.size() != 1) return std::nullopt;
    const char typed = key[0];
    if (typed == ' ') return KeyEvent{Pc98Key::space, ' ', held};
    if (is_letter(typed)) return KeyEvent{Pc98Key::character, static_cast<uint8_t>(typed), held};
    return std::nullopt;
}

}  // namespace host
