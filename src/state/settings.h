// What the player chose before the program started, as the host was told it (its options and
// settings): the program's own command line stays as it was.
#pragma once

#include <cstdint>

enum class Language : uint8_t { japanese, english };

struct Settings {
    // Japanese is the program's own screen; English is chosen, never guessed from the locale.
    Language language = Language::japanese;
    // Undo and redo, the solved and saved notes: none of them is the original's, so only when
    // the player asks.
    bool assist = false;
};
