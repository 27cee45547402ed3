/*
 * Turns the colour string given at start into one attribute per role. Each role has a fixed
 * position in the string; the digit there picks an entry of the console's attribute table.
 */
#include "app/colour_roles.h"

#include <cstring>

#include "state/system.h"

namespace {
// Positions in the colour string that pick each role.
constexpr int title_position = 7;
// With "7654321012" the title (position 7) takes entry 0, the heading (position 8) entry 1, and
// the rule (position 10) lies past the end and takes entry 0.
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
    // Other characters select entry 0 too, so the index stays within 0 to 9.
    return (c >= '0' && c <= '9') ? static_cast<int16_t>(c - '0') : 0;
}

void choose_colour_roles(const char* colour_string) {
    ColourRoles& colours = sys().colours;
    ConsoleState& console = sys().console;
    // The attributes are copied out here, so the table must be final before this call.
    colours.title_colour = console.attribute_table[colour_digit(colour_string, title_position)];
    colours.list_colour = console.attribute_table[colour_digit(colour_string, list_position)];
    colours.heading_colour = console.attribute_table[colour_digit(colour_string, heading_position)];
    colours.figure_colour = console.attribute_table[colour_digit(colour_string, figure_position)];
    colours.rule_colour = console.attribute_table[colour_digit(colour_string, rule_position)];
    colours.clock_colour = console.attribute_table[colour_digit(colour_string, clock_position)];
    colours.coordinate_colour =
        console.attribute_table[colour_digit(colour_string, coordinate_position)];
}
