// Texts that several layers print to wipe parts of the screen.
#pragma once

constexpr int blank_line_length = 64;
// 64 spaces: printed at column 14 it wipes columns 14 to 77 of a row.
constexpr char blank_line[blank_line_length + 1] =
    "                                                                ";
static_assert(sizeof blank_line == blank_line_length + 1);

constexpr int panel_wipe_length = 30;
// 30 spaces: the width of the clue panel, the file list's messages and the title line.
constexpr char panel_wipe[panel_wipe_length + 1] = "                              ";
static_assert(sizeof panel_wipe == panel_wipe_length + 1);
