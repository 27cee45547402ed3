#include "clock/clock.h"

#include "pc98/console.h"
#include "pc98/graphics.h"
#include "platform/dos.h"
#include "state/system.h"

namespace {
constexpr int16_t clock_left = 21, clock_top = 126, clock_right = 91, clock_bottom = 174;
// Mirroring a tip about the centre's column and row.
constexpr int16_t mirror_x = 2 * clock_centre_x;
constexpr int16_t mirror_y = 2 * clock_centre_y;

constexpr int16_t positions_per_turn = 60;
constexpr int16_t positions_per_quarter = 15;
constexpr int16_t positions_per_hour = 5;
constexpr int16_t minutes_per_hour_step = 12;
constexpr int16_t hours_per_turn = 12;
constexpr int16_t redraw_on_new_second = 2;

constexpr int16_t digital_time_row = 6;
constexpr int16_t digital_time_column = 3;
constexpr int digital_time_size = 9;  // "HH:MM:SS" and its NUL

struct Point {
    int16_t x, y;
};

struct FaceMark {
    int16_t x1, y1, x2, y2;
};

// The marks at 12, 3, 6 and 9 o'clock are boxes; the other eight are short lines.
constexpr int face_box_count = 4;
constexpr int face_mark_count = 12;
constexpr FaceMark face_table[face_mark_count] = {
    {55, 127, 56, 131}, {83, 149, 87, 150}, {55, 169, 56, 173}, {25, 149, 29, 150},
    {66, 133, 67, 130}, {76, 138, 78, 136}, {66, 167, 67, 170}, {76, 162, 78, 164},
    {46, 133, 45, 130}, {36, 138, 34, 136}, {46, 167, 45, 170}, {36, 162, 34, 164},
};

// Tips for the first quarter, 12 to 3 o'clock; the other quarters are mirrored from it.
constexpr int hand_lengths = 2;
// clang-format off
constexpr Point hand_table[hand_lengths][positions_per_quarter + 1] = {
    {{56, 133}, {58, 133}, {60, 133}, {61, 134}, {63, 134}, {65, 135}, {66, 136}, {67, 137},
     {69, 139}, {70, 140}, {71, 142}, {72, 143}, {72, 145}, {73, 146}, {73, 148}, {73, 150}},
    {{56, 140}, {57, 140}, {58, 140}, {59, 140}, {60, 141}, {61, 141}, {62, 142}, {63, 143},
     {63, 143}, {64, 144}, {65, 145}, {65, 146}, {66, 147}, {66, 148}, {66, 149}, {66, 150}},
};
// clang-format on

// A thick hand adds these start points to the centre; row 151 has none.
constexpr Point thick_starts[] = {{55, 149}, {57, 149}, {57, 150}};

void draw_second_hand(int16_t second, int16_t colour) {
    draw_hand(second, long_hand, colour, 0);
}

void take_shown_time() {
    ClockState& clock = sys().clock;
    clock.shown_hour = clock.current_hour;
    clock.shown_minute = clock.current_minute;
    clock.shown_second = clock.current_second;
}
}  // namespace

void hand_tip(int16_t position, int16_t length_row, int16_t* x, int16_t* y) {
    // Positions outside 0..59 and unknown rows are folded in rather than read past the table.
    const int16_t p = static_cast<int16_t>((position % positions_per_turn + positions_per_turn) %
                                           positions_per_turn);
    const Point* row = hand_table[length_row == short_hand ? short_hand : long_hand];
    const int16_t half = 2 * positions_per_quarter;
    if (p <= positions_per_quarter) {
        *x = row[p].x;
        *y = row[p].y;
    } else if (p <= half) {
        *x = row[half - p].x;
        *y = static_cast<int16_t>(mirror_y - row[half - p].y);
    } else if (p <= half + positions_per_quarter) {
        *x = static_cast<int16_t>(mirror_x - row[p - half].x);
        *y = static_cast<int16_t>(mirror_y - row[p - half].y);
    } else {
        *x = static_cast<int16_t>(mirror_x - row[positions_per_turn - p].x);
        *y = row[positions_per_turn - p].y;
    }
}

void draw_hand(int16_t position, int16_t length_row, int16_t colour, int16_t thick) {
    int16_t tip_x = 0, tip_y = 0;
    hand_tip(position, length_row, &tip_x, &tip_y);
    draw_line(clock_centre_x, clock_centre_y, tip_x, tip_y, colour);
    if (thick == 0) return;
    for (const Point& start : thick_starts) draw_line(start.x, start.y, tip_x, tip_y, colour);
}

void draw_hour_minute_hands(int16_t hour, int16_t minute, int16_t colour) {
    if (hour >= hours_per_turn) hour = static_cast<int16_t>(hour - hours_per_turn);
    draw_hand(static_cast<int16_t>(hour * positions_per_hour + minute / minutes_per_hour_step),
              short_hand, colour, 1);
    draw_hand(minute, long_hand, colour, 1);
}

void draw_clock_face() {
    for (int i = 0; i < face_box_count; ++i) {
        const FaceMark& m = face_table[i];
        fill_box(m.x1, m.y1, m.x2, m.y2, clock_face_colour);
    }
    for (int i = face_box_count; i < face_mark_count; ++i) {
        const FaceMark& m = face_table[i];
        draw_line(m.x1, m.y1, m.x2, m.y2, clock_face_colour);
    }
}

void clock_setup() {
    setup_graphics_display();
    fill_box(clock_left, clock_top, clock_right, clock_bottom, clock_background_colour);
    draw_clock_face();
    const platform::LocalTime now = platform::dos_local_time();
    ClockState& clock = sys().clock;
    clock.current_hour = static_cast<int16_t>(now.hour);
    clock.current_minute = static_cast<int16_t>(now.minute);
    clock.current_second = static_cast<int16_t>(now.second);
    draw_second_hand(clock.current_second, second_hand_colour);
    draw_hour_minute_hands(clock.current_hour, clock.current_minute, hour_minute_hand_colour);
    take_shown_time();
}

int16_t clock_update(int16_t mode) {
    const platform::LocalTime now = platform::dos_local_time();
    ClockState& clock = sys().clock;
    clock.current_second = static_cast<int16_t>(now.second);
    // Only the second is compared: a reading whole minutes later on the same second waits.
    if (clock.current_second == clock.shown_second && mode == redraw_on_new_second) return 0;
    clock.current_minute = static_cast<int16_t>(now.minute);
    clock.current_hour = static_cast<int16_t>(now.hour);

    draw_second_hand(clock.shown_second, clock_background_colour);
    draw_second_hand(clock.current_second, second_hand_colour);
    // Hour and minute hands go last so that they lie over the second hand.
    draw_hour_minute_hands(clock.shown_hour, clock.shown_minute, clock_background_colour);
    draw_hour_minute_hands(clock.current_hour, clock.current_minute, hour_minute_hand_colour);
    take_shown_time();
    return 1;
}

int16_t idle_tick() {
    if (clock_update(redraw_on_new_second) != 1) return 0;
    // A second reading of the clock: the text may already show the next second.
    char text[digital_time_size];
    platform::dos_time_text(text);
    set_text_attribute(sys().colours.clock_colour);
    set_text_position(text_position(digital_time_row, digital_time_column));
    write_console_string(text);
    return 1;
}
