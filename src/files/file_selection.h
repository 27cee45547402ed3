// The directory scan, the file selection screen and the game load.
#pragma once

#include <cstdint>

// Slot 0 is unused; names stand in slots 1..file_count; further names are dropped.
constexpr int16_t file_list_slots = 1000;
constexpr int16_t file_name_size = 13;
constexpr int16_t names_per_page = 16;
constexpr int16_t save_name_size = 30;

extern char file_list[file_list_slots][file_name_size];
extern int16_t file_count;
extern int16_t page_count;
extern int16_t page;
extern int16_t page_position;
extern int16_t previous_position;
extern char save_name[save_name_size];

void directory_scan();
void page_draw();
void highlight_move();
void file_selection_screen();
void game_load();

void file_selection_reset();
