// The text console's tables and its text cursor switch.
#pragma once

#include <cstdint>

constexpr int attribute_table_size = 16;

namespace console_colours {
constexpr int16_t black = 0x01, blue = 0x21, red = 0x41, magenta = 0x61, green = 0x81, cyan = 0xA1,
                  yellow = 0xC1, white = 0xE1;
}

struct ConsoleState {
    // Indexed by a colour digit. Writable: the alternate table may be copied over it at start.
    int16_t attribute_table[attribute_table_size] = {
        console_colours::black,   console_colours::blue,  console_colours::red,
        console_colours::magenta, console_colours::green, console_colours::cyan,
        console_colours::yellow,  console_colours::white, console_colours::black,
        console_colours::blue,    console_colours::red,   console_colours::magenta,
        console_colours::green,   console_colours::cyan,  console_colours::yellow,
        console_colours::white};
    int16_t alternate_attribute_table[attribute_table_size] = {
        console_colours::black, console_colours::white, console_colours::white,
        console_colours::white, console_colours::white, console_colours::white,
        console_colours::white, console_colours::white, console_colours::black,
        console_colours::white, console_colours::white, console_colours::white,
        console_colours::white, console_colours::white, console_colours::white,
        console_colours::white};
    // The last argument of show_text_cursor (0 before the first call).
    int16_t text_cursor_state = 0;
};
