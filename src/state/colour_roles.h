// The seven colour roles, taken from the colour string at start.
#pragma once

#include <cstdint>

struct ColourRoles {
    int16_t title_colour = 0;
    int16_t list_colour = 0;
    int16_t heading_colour = 0;
    int16_t figure_colour = 0;
    int16_t rule_colour = 0;
    int16_t clock_colour = 0;
    int16_t coordinate_colour = 0;
};
