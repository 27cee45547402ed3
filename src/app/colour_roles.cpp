#include "app/colour_roles.h"

#include <cstring>

#include "pc98/console.h"

int16_t title_colour;
int16_t list_colour;
int16_t heading_colour;
int16_t figure_colour;
int16_t rule_colour;
int16_t clock_colour;
int16_t coordinate_colour;

namespace {
// Positions in the colour string that pick each role.
constexpr int title_position = 7;
constexpr int list_position = 0;
constexpr int heading_position = 8;
constexpr int figure_position = 1;
constexpr int rule_position = 10;
constexpr int clock_position = 2;
constexpr int coordinate_position = 3;
}  // namespace

int16_t colour_digit(const char* colour_string, int position) {
    // Positions beyond the string's end are never read: they select entry 0 like the end does.
    if (position < 0 || static_cast<std::size_t>(position) >= std::strlen(colour_string)) return 0;
    const char c = colour_string[position];
    return (c >= '0' && c <= '9') ? static_cast<int16_t>(c - '0') : 0;
}

void choose_colour_roles(const char* colour_string) {
    title_colour = attribute_table[colour_digit(colour_string, title_position)];
    list_colour = attribute_table[colour_digit(colour_string, list_position)];
    heading_colour = attribute_table[colour_digit(colour_string, heading_position)];
    figure_colour = attribute_table[colour_digit(colour_string, figure_position)];
    rule_colour = attribute_table[colour_digit(colour_string, rule_position)];
    clock_colour = attribute_table[colour_digit(colour_string, clock_position)];
    coordinate_colour = attribute_table[colour_digit(colour_string, coordinate_position)];
}

void colour_roles_reset() {
    title_colour = list_colour = heading_colour = figure_colour = rule_colour = clock_colour =
        coordinate_colour = 0;
}
