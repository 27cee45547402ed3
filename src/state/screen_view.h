// Which screen the program has up, told by the program itself so that a host can give a
// pointer event its meaning without reading the screen's texts.
#pragma once

#include <cstdint>

enum class ScreenKind : uint8_t {
    starting,   // before the first file list
    file_list,  // the file selection screen waits for its keys
    board,      // the play loop
    help,       // the help screen over the clue panel
};

struct ScreenView {
    ScreenKind kind = ScreenKind::starting;
};
