// Key names for scripts and tests: "UP", "SHIFT+UP", "CTRL+E", "z", "TICK", "SNAP:NAME", and
// pointer events in picture pixels: "CLICK:X,Y" (RCLICK, MCLICK: the right and middle button),
// "PRESS:X,Y" (RPRESS, MPRESS), "MOVE:X,Y", "RELEASE:X,Y", "WHEEL:+1" and "WHEEL:-1".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/pointer_keys.h"
#include "platform/keyboard.h"

namespace host {

struct ScriptItem {
    enum class Kind { key, tick, snap, pointer };
    Kind kind = Kind::key;
    platform::KeyEvent key{};
    std::string snap_name;
    std::vector<PointerEvent> pointer;  // a click is a press and a release
};

// One name; nullopt when it names nothing.
std::optional<ScriptItem> parse_key_name(const std::string& name);
// Names separated by blanks. Throws std::invalid_argument naming the first bad one.
std::vector<ScriptItem> parse_key_list(const std::string& list);

}  // namespace host
