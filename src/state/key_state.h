// The key definitions the redefinition saved, to be written back on the way out.
#pragma once

#include <cstdint>

constexpr int redefined_key_count = 10;
constexpr int key_definition_size = 6;

struct KeyState {
    // Slot i for key number 21 + i.
    uint8_t saved_key_definitions[redefined_key_count][key_definition_size] = {};
};
