// A page's key events (KeyboardEvent.code and .key) as PC-98 key presses: the window host's
// table by the browser's key codes. The page takes only what the game uses, so that the
// browser's own shortcuts (anything with Ctrl, Alt or Meta, and Tab) keep working.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/keyboard.h"

namespace host {

// The modifiers the page reports, one bit each.
constexpr uint8_t web_shift = 0x01;
constexpr uint8_t web_ctrl = 0x02;
constexpr uint8_t web_alt = 0x04;
constexpr uint8_t web_meta = 0x08;
constexpr uint8_t web_caps_lock = 0x10;

struct WebKey {
    std::string_view code;  // KeyboardEvent.code
    platform::Pc98Key key;
};

// Every named key the page takes, one row a key code.
std::span<const WebKey> web_key_table();

// A key going down: code and key as the browser gives them. Nothing when the game does not
// use the key: then the browser keeps it. Named keys come with Shift and Caps Lock held as
// PC-98 shift state; letters and the space bar type what key says.
std::optional<platform::KeyEvent> translate_web_key(std::string_view code, std::string_view key,
                                                    uint8_t modifiers);

}  // namespace host
