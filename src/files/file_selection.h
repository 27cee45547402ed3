// The directory scan, the file selection screen and the game load.
#pragma once

#include <cstdint>

#include "state/file_list.h"

void directory_scan();
void page_draw();
void highlight_move();
void file_selection_screen();
void game_load();
