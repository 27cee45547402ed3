// The key definitions the redefinition saved, to be written back on the way out.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

constexpr int redefined_key_count = platform::editing_key_count;

struct KeyState {
    // Slot i for key number 21 + i.
    uint8_t saved_key_definitions[redefined_key_count][platform::key_definition_size] = {};
};
