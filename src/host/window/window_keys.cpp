#include "host/window/window_keys.h"

#include <SDL_keyboard.h>

#include <array>
#include <string_view>

namespace host {

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

constexpr uint8_t control_mask = 0x1F;
constexpr uint8_t first_printable = 0x20;
constexpr uint8_t last_printable = 0x7E;
constexpr uint8_t yen_sign_byte = 0x5C;
constexpr uint8_t overline_byte = 0x7E;
constexpr char32_t yen_sign = U'\u00A5';
constexpr char32_t overline = U'\u203E';
constexpr char32_t first_halfwidth_katakana = U'\uFF61';  // ｡, JIS X 0201 A1h
constexpr char32_t last_halfwidth_katakana = U'\uFF9F';   // ﾟ, JIS X 0201 DFh
constexpr uint8_t halfwidth_katakana_byte = 0xA1;

// The PC-98 has no End key: it stands in for HELP, next to the other editing keys.
constexpr std::array<WindowKey, 17> key_table = {{
    {SDLK_UP, Pc98Key::up},
    {SDLK_DOWN, Pc98Key::down},
    {SDLK_LEFT, Pc98Key::left},
    {SDLK_RIGHT, Pc98Key::right},
    {SDLK_INSERT, Pc98Key::ins},
    {SDLK_DELETE, Pc98Key::del},
    {SDLK_PAGEDOWN, Pc98Key::roll_up},
    {SDLK_PAGEUP, Pc98Key::roll_down},
    {SDLK_HOME, Pc98Key::home_clr},
    {SDLK_END, Pc98Key::help},
    {SDLK_F1, Pc98Key::help},
    {SDLK_BACKSPACE, Pc98Key::bs},
    {SDLK_TAB, Pc98Key::tab},
    {SDLK_RETURN, Pc98Key::return_key},
    {SDLK_RETURN2, Pc98Key::return_key},
    {SDLK_KP_ENTER, Pc98Key::return_key},
    {SDLK_ESCAPE, Pc98Key::esc},
}};

struct ModifierBit {
    uint16_t sdl;
    uint8_t pc98;
};
constexpr std::array<ModifierBit, 4> modifier_table = {{
    {KMOD_SHIFT, platform::shift_bit},
    {KMOD_CTRL, platform::ctrl_bit},
    {KMOD_ALT, platform::grph_bit},
    {KMOD_CAPS, platform::caps_bit},
}};

// What Shift makes of the unshifted signs on a US keyboard, for keys that come without text.
constexpr std::string_view unshifted_signs = "`1234567890-=[]\\;',./";
constexpr std::string_view shifted_signs = "~!@#$%^&*()_+{}|:\"<>?";

bool is_printable_key(SDL_Keycode host_key) {
    return host_key >= first_printable && host_key <= last_printable;
}

// The character of a printable key without text input: US layout, Shift and Caps Lock applied.
uint8_t key_character(SDL_Keycode host_key, uint16_t sdl_modifiers) {
    auto character = static_cast<uint8_t>(host_key);
    const bool shift = (sdl_modifiers & KMOD_SHIFT) != 0;
    if (character >= 'a' && character <= 'z') {
        const bool caps = (sdl_modifiers & KMOD_CAPS) != 0;
        return shift != caps ? static_cast<uint8_t>(character - 'a' + 'A') : character;
    }
    if (shift) {
        const std::size_t at = unshifted_signs.find(static_cast<char>(character));
        if (at != std::string_view::npos) return static_cast<uint8_t>(shifted_signs[at]);
    }
    return character;
}

// One UTF-8 character from text, moving text past it; 0 at the end or on a broken sequence.
char32_t next_code_point(std::string_view& text) {
    if (text.empty()) return 0;
    const auto first = static_cast<unsigned char>(text[0]);
    struct Lead {
        unsigned char at_least;
        int length;
        unsigned char value_bits;
    };
    // Longest first; a continuation byte (80h..BFh) cannot start a character.
    constexpr Lead leads[] = {{0xF0, 4, 0x07}, {0xE0, 3, 0x0F}, {0xC0, 2, 0x1F}, {0x80, 0, 0}};
    int length = 1;
    char32_t value = first;
    for (const Lead& lead : leads) {
        if (first >= lead.at_least) {
            length = lead.length;
            value = first & lead.value_bits;
            break;
        }
    }
    if (length == 0 || static_cast<std::size_t>(length) > text.size()) {
        text.remove_prefix(1);
        return U'\uFFFD';
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            text.remove_prefix(static_cast<std::size_t>(i));
            return U'\uFFFD';
        }
        value = value << 6 | (next & 0x3F);
    }
    text.remove_prefix(static_cast<std::size_t>(length));
    return value;
}

}  // namespace

std::span<const WindowKey> window_key_table() {
    return key_table;
}

uint8_t window_modifiers(uint16_t sdl_modifiers) {
    uint8_t held = 0;
    for (const ModifierBit& bit : modifier_table)
        if (sdl_modifiers & bit.sdl) held |= bit.pc98;
    return held;
}

bool types_through_text_input(SDL_Keycode host_key, uint16_t sdl_modifiers) {
    // AltGr (the mode key) composes characters on many layouts: its text is what was meant.
    const bool alt_as_grph = (sdl_modifiers & KMOD_ALT) != 0 && (sdl_modifiers & KMOD_MODE) == 0;
    return is_printable_key(host_key) && (sdl_modifiers & KMOD_CTRL) == 0 && !alt_as_grph;
}

std::optional<KeyEvent> translate_key_down(SDL_Keycode host_key, uint16_t sdl_modifiers,
                                           bool text_follows) {
    const uint8_t held = window_modifiers(sdl_modifiers);
    for (const WindowKey& named : key_table)
        if (named.host_key == host_key) return platform::key_press(named.key, held);
    if (!is_printable_key(host_key)) return std::nullopt;
    if (text_follows && types_through_text_input(host_key, sdl_modifiers)) return std::nullopt;
    uint8_t character = key_character(host_key, sdl_modifiers);
    if (held & platform::ctrl_bit) {
        // CTRL with a letter or one of @ [ \ ] ^ _ types its control code, as on the PC-98.
        const uint8_t upper = (character >= 'a' && character <= 'z')
                                  ? static_cast<uint8_t>(character - 0x20)
                                  : character;
        if (upper >= 0x40 && upper <= 0x5F) character = upper & control_mask;
    }
    return platform::character_press(character, held);
}

std::vector<KeyEvent> translate_text(const char* utf8, uint16_t sdl_modifiers) {
    std::vector<KeyEvent> events;
    if (utf8 == nullptr) return events;
    // Text arrives with Shift already applied; only Shift and Caps Lock can be held with it.
    const uint8_t held =
        window_modifiers(sdl_modifiers) & (platform::shift_bit | platform::caps_bit);
    std::string_view text(utf8);
    while (!text.empty()) {
        const char32_t code = next_code_point(text);
        if (code >= first_printable && code <= last_printable)
            events.push_back(platform::character_press(static_cast<uint8_t>(code), held));
        else if (code == yen_sign)
            events.push_back(platform::character_press(yen_sign_byte, held));
        else if (code == overline)
            events.push_back(platform::character_press(overline_byte, held));
        else if (code >= first_halfwidth_katakana && code <= last_halfwidth_katakana)
            events.push_back(platform::character_press(
                static_cast<uint8_t>(halfwidth_katakana_byte + (code - first_halfwidth_katakana)),
                held));
    }
    return events;
}

}  // namespace host
