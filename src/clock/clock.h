// The analog clock in the left margin and the digital time above it, redrawn from the polling
// waits whenever the second has changed.
#pragma once

#include <cstdint>

constexpr int16_t clock_background_colour = 14;
constexpr int16_t clock_face_colour = 13;
constexpr int16_t second_hand_colour = 13;
constexpr int16_t hour_minute_hand_colour = 12;
constexpr int16_t clock_centre_x = 56;
constexpr int16_t clock_centre_y = 150;
constexpr int16_t long_hand = 0;
constexpr int16_t short_hand = 1;

void hand_tip(int16_t position, int16_t length_row, int16_t* x, int16_t* y);
void draw_hand(int16_t position, int16_t length_row, int16_t colour, int16_t thick);
void draw_hour_minute_hands(int16_t hour, int16_t minute, int16_t colour);
void draw_clock_face();
void clock_setup();
int16_t clock_update(int16_t mode);
int16_t idle_tick();
