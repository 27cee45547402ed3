/*
 * Turns a browser key event into a PC-98 key press or nothing: shortcuts are refused first, then
 * the key's code is looked up in one table, and only then does the typed character count.
 */
#include "host/web/web_keys.h"

#include <array>

namespace host {

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

// As in the window: End stands in for HELP, next to the other editing keys. Tab is left to the
// browser, which moves the focus with it.
constexpr std::array<WebKey, 15> key_table = {{
    {"ArrowUp", Pc98Key::up},
    {"ArrowDown", Pc98Key::down},
    {"ArrowLeft", Pc98Key::left},
    {"ArrowRight", Pc98Key::right},
    {"Insert", Pc98Key::ins},
    {"Delete", Pc98Key::del},
    {"PageDown", Pc98Key::roll_up},
    {"PageUp", Pc98Key::roll_down},
    {"Home", Pc98Key::home_clr},
    {"End", Pc98Key::help},
    {"F1", Pc98Key::help},
    {"Backspace", Pc98Key::bs},
    {"Enter", Pc98Key::return_key},
    {"NumpadEnter", Pc98Key::return_key},
    {"Escape", Pc98Key::esc},
}};

// Ctrl, Alt and Meta get no bit, as translate_web_key has already refused them; 0x11 (Shift with
// Caps Lock) gives shift_bit | caps_bit.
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

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const WebKey> web_key_table() {
    return key_table;
}

std::optional<KeyEvent> translate_web_key(std::string_view code, std::string_view key,
                                          uint8_t modifiers) {
    if (modifiers & (web_ctrl | web_alt | web_meta)) return std::nullopt;
    const uint8_t held = pc98_modifiers(modifiers);
    for (const WebKey& named : key_table)
        if (named.code == code) return platform::key_press(named.key, held);
    // Names such as "Tab" and an "é" (two bytes in UTF-8) stop here, as does an empty key, so
    // key[0] exists below.
    if (key.size() != 1) return std::nullopt;
    const char typed = key[0];
    // Shift+a arrives as "A", its case already applied; digits and punctuation are left to the
    // browser.
    if (typed == ' ' || is_letter(typed))
        return platform::character_press(static_cast<uint8_t>(typed), held);
    return std::nullopt;
}

}  // namespace host
