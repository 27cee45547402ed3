// Files held in memory: single files under DOS names, read in place of the folder's files of
// those names (a tool that has the bytes of a file already hands them to the readers, which
// then do not read the file again), and a whole folder in place of the disk's.
#pragma once

#include <map>
#include <string>

namespace platform {

struct MemoryFiles {
    // By DOS name as the readers ask for it; reading only (a write goes to the folder).
    std::map<std::string, std::string> by_dos_name;
};

// A folder in memory that the directory search lists and the files are read from and saved to
// in place of the disk's folder, so that a run of the program reaches no disk at all (the fuzz
// targets run the whole program for every input). A save replaces its file whole when it is
// closed, as on the disk.
struct MemoryFolder {
    struct Entry {
        std::string bytes;
        bool directory = false;  // listed as a folder; opening it fails
        bool read_only = false;  // listed read-only; it is not replaced
    };
    std::map<std::string, Entry> entries;  // by real name
};

}  // namespace platform
