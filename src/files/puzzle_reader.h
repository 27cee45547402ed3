// The puzzle text format: the size pass, the clue pass and the number conversion.
#pragma once

#include <cstdint>

// Decimal text to a signed 16-bit value (blanks and tabs skipped, one sign, digits).
int16_t number_conversion(const char* text);
// Both take the number of a file in the file list.
void size_pass(int16_t file_number);
void clue_pass(int16_t file_number);
// After the size pass: whether the clue pass runs. It does for boards up to 27 x 31 only; a
// larger one is refused by its size alone. (A 31st row is read, and then refused.)
bool clue_pass_wanted();
