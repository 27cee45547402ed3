// The MS-DOS directory search (find first, find next) over the real current directory, or
// over the folder a tool points the file service at.
//
// Every entry gets a DOS name: its name in Shift-JIS (UTF-8 names are converted), upper-cased
// without touching the second byte of a double-byte character. A name that does not fit 8.3
// gets a short alias (STEM~1.EXT style) that dos_fopen maps back to the real file, also for a
// file written beside it under the same stem.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Attribute bits of a directory entry.
constexpr uint8_t dos_attribute_read_only = 0x01;
constexpr uint8_t dos_attribute_hidden = 0x02;
constexpr uint8_t dos_attribute_system = 0x04;
constexpr uint8_t dos_attribute_directory = 0x10;
constexpr uint8_t dos_attribute_archive = 0x20;

struct DosFindData {
    uint8_t attribute = 0;
    uint32_t size = 0;
    char name[13] = {};  // NAME.EXT and a NUL
    // The search's own state.
    int next_index = 0;
    int search_id = 0;
};

// 0 when an entry was found (stored in data), non-zero when there is none (no more files).
int dos_find_first(const char* pattern, uint16_t attributes, DosFindData* data);
int dos_find_next(DosFindData* data);

// The real file name (in the current directory) that a DOS name stands for: a name found by
// the last search, its alias, or a name that matches without regard to case. A name nobody
// has is given in upper case, as DOS would create it.
std::string dos_real_name(const char* dos_name);

// The search of one entry of the folder by its real name, without reading the folder: data
// gets the entry as a search of a folder holding nothing else would list it, and dos_real_name
// maps that name back to it until the next search. 0 when the entry exists. Its DOS name is
// the one the player lists unless other names of the folder share its stem in some case.
int dos_find_entry(const std::string& real_name, DosFindData* data);

// The folder whose files the DOS names stand for: "" is the current directory, where the
// player always works and where a machine just switched on starts; a tool that reads files of other
// folders points the service at each in turn, and the memory of the last search goes with every
// change.
void dos_use_folder(const std::string& folder);
const std::string& dos_folder();
// A folder held in memory in place of the disk's, or nullptr for the disk again; either way
// the memory of the last search goes. The machine keeps it when it is switched on again.
struct MemoryFolder;
void dos_use_memory_folder(MemoryFolder* folder);
// Where the file of a real name (as dos_real_name gives it) is on the host: in the folder, or
// the name itself when it is a path (and in a memory folder, where it names the entry).
std::string dos_host_path(const std::string& real_name);

}  // namespace platform
