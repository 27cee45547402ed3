// The text console: attribute and position through the extended console service, the two
// output routes ("$"-terminated strings and formatted output to standard output), and the
// text cursor switch.
#pragma once

#include <cstdint>

#include "state/console_state.h"

// The reverse-video bit of a text attribute.
constexpr int16_t attribute_reverse_bit = 4;

// A text position: row in the high byte, column in the low byte.
constexpr uint16_t text_position(int row, int column) {
    return static_cast<uint16_t>(row * 256 + column);
}

uint16_t console_call(int16_t function, uint16_t value);
void set_text_attribute(int16_t attribute);
void set_text_position(uint16_t position);
// At most 127 bytes; the text ends at its NUL (or at a "$" inside it).
void write_console_string(const char* text);
// Formatted output to standard output, written out completely before it returns.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Switches the blinking text cursor; returns the previous argument (0 at first).
int16_t show_text_cursor(int16_t visible);
