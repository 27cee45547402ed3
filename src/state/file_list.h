// The directory's puzzle files and saved games as the file selection screen lists them, the
// page and highlight it shows, and the name a game is saved under.
#pragma once

#include <cstdint>

// Slot 0 is unused; names stand in slots 1..file_count; further names are dropped.
constexpr int16_t file_list_slots = 1000;
constexpr int16_t file_name_size = 13;
constexpr int16_t names_per_page = 16;
constexpr int16_t save_name_size = 30;

struct FileList {
    char file_list[file_list_slots][file_name_size] = {};
    int16_t file_count = 0;
    int16_t page_count = 0;
    int16_t page = 1;
    int16_t page_position = 1;
    int16_t previous_position = 1;
    char save_name[save_name_size] = {};
    // Set by the choice when the chosen name cannot be opened for reading.
    bool chosen_file_unreadable = false;
};
