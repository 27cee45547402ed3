// The program's entry and its ways out.
#pragma once

#include <cstdint>

constexpr int blank_line_length = 64;
// 64 spaces: printed at column 14 it wipes columns 14 to 77 of a row.
extern char blank_line[blank_line_length + 1];
extern int16_t program_n;

// Takes the command line as the C start-up gives it (the program's name first). Never returns.
[[noreturn]] void program_entry(int argument_count, char** arguments);
[[noreturn]] void common_exit_sequence();
[[noreturn]] void usage_screen();

void entry_reset();
