// The time the clock's last reading gave, and the time its hands show.
#pragma once

#include <cstdint>

struct ClockState {
    int16_t current_hour = 0, current_minute = 0, current_second = 0;
    int16_t shown_hour = 0, shown_minute = 0, shown_second = 0;
};
