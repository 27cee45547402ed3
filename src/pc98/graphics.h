// Graphics primitives on the 640 x 400 screen, drawn through the graphic charger: a filled
// box, a line and a rectangle outline, all clipped and with their end points included.
#pragma once

#include <cstdint>

// Masks of 16 pixels as stored in memory: the low byte is the lower-addressed byte (pixels 0
// to 7 of the group, pixel 0 in its bit 7).
extern const uint16_t left_mask_table[16];   // pixels p..15
extern const uint16_t right_mask_table[16];  // pixels 0..p
extern const uint16_t pixel_mask_table[16];  // pixel p

void setup_graphics_display();
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void draw_rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
