// The puzzle text format: the size pass, the clue pass and the number conversion.
#pragma once

#include <cstdint>

struct System;

// Decimal text to a signed 16-bit value (blanks and tabs skipped, one sign, digits).
int16_t number_conversion(const char* text);
// The puzzle file of this DOS name into system.puzzle: the title and the size (the size pass),
// then the clues (the clue pass). A file that cannot be opened leaves the state as it is.
void size_pass(System& system, const char* name);
void clue_pass(System& system, const char* name);
// After the size pass: whether the clue pass runs. It does for boards up to 27 x 31 only; a
// larger one is refused by its size alone. (A 31st row is read, and then refused.)
bool clue_pass_wanted(const System& system);
