// Key names for scripts and tests: "UP", "SHIFT+UP", "CTRL+E", "z", "TICK", "SNAP:NAME".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace host {

struct ScriptItem {
    enum class Kind { key, tick, snap };
    Kind kind = Kind::key;
    platform::KeyEvent key{};
    std::string snap_name;
};

// One name; nullopt when it names nothing.
std::optional<ScriptItem> parse_key_name(const std::string& name);
// Names separated by blanks. Throws std::invalid_argument naming the first bad one.
std::vector<ScriptItem> parse_key_list(const std::string& list);

}  // namespace host
