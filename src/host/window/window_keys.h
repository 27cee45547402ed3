// SDL key events as PC-98 key presses: a table of the named keys, the modifiers held, and
// the characters typed. Needs no window, so that it can be tested on its own.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/keyboard.h"

namespace host {

struct WindowKey {
    SDL_Keycode host_key;
    platform::Pc98Key key;
};

// Every named key the window knows, one row a host key.
std::span<const WindowKey> window_key_table();

// SDL's modifier state as PC-98 shift state bits: Shift, Ctrl, Alt as GRPH, Caps Lock.
uint8_t window_modifiers(uint16_t sdl_modifiers);

// Whether a key that goes down with these modifiers types its character through SDL's text
// input (which then delivers it) rather than through this key event: printable keys without
// Ctrl and without Alt (AltGr, the mode key, still types text).
bool types_through_text_input(SDL_Keycode host_key, uint16_t sdl_modifiers);

// A key going down. text_follows: a text input event for the same key is waiting and will
// deliver the character; a printable key then gives nothing here, so nothing comes twice.
// With Ctrl or Alt held the key itself is delivered (Ctrl with a letter types its control code).
std::optional<platform::KeyEvent> translate_key_down(SDL_Keycode host_key, uint16_t sdl_modifiers,
                                                     bool text_follows);

// Text typed (UTF-8): one event a character the PC-98 keyboard can type (ASCII, the yen sign,
// the overline, half-width katakana); other characters are dropped.
std::vector<platform::KeyEvent> translate_text(const char* utf8, uint16_t sdl_modifiers);

}  // namespace host
