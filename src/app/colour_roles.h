// The seven colour roles, taken from the colour string at start.
#pragma once

#include <cstdint>

// The attribute-table index that the character at this position of the colour string selects.
// A position on the string's end, and any position beyond it, selects entry 0.
int16_t colour_digit(const char* colour_string, int position);
// Sets each role of sys().colours from the attribute table by its digit of the string.
void choose_colour_roles(const char* colour_string);
