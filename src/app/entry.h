// The program's entry and the usage screen.
#pragma once

// Takes the command line as the C start-up gives it (the program's name first). Never returns.
[[noreturn]] void program_entry(int argument_count, char** arguments);
// Shown before the keys are redefined: it wipes and shows the text cursor but leaves the key
// definitions alone.
[[noreturn]] void usage_screen();
