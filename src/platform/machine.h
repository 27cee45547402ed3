// The whole stand-in machine: every piece of state a PC-98 running MS-DOS would hold, in one
// place, so that a test can switch the machine on afresh.
#pragma once

#include <optional>

#include "platform/directory_state.h"
#include "platform/file_calls.h"
#include "platform/graphics_memory.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"
#include "platform/text_screen.h"
#include "platform/time_of_day.h"

namespace platform {

class Host;

struct Machine {
    // Defined apart, so that making one does not first clear all of it: every member has its
    // own initialiser.
    Machine();

    TextScreen text;
    GraphicsMemory graphics;
    Keyboard keyboard;
    TimeOfDay clock;
    DirectoryState directory;         // the DOS directory search's memory and folder
    FileCalls file_calls;             // fsync and rename of the saves
    MemoryFiles memory_files;         // files read from memory in place of the folder's
    bool text_cursor_visible = true;  // the CRT BIOS cursor display
    std::optional<int> exit_status;   // set when the program has ended
    Host* host = nullptr;             // the front-end that shows it (set_host), kept at power on
    // The folder in memory that stands in for the disk's (dos_use_memory_folder), kept at power
    // on as a disk would be.
    MemoryFolder* memory_folder = nullptr;
};

Machine& machine();
// A machine just switched on, MS-DOS booted: a fresh Machine; the host registration and the
// memory folder are kept.
void power_on();

}  // namespace platform
