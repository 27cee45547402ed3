// Files held in memory under DOS names, read in place of the folder's files of those names: a
// tool that has the bytes of a file already hands them to the readers, which then do not read
// the file again.
#pragma once

#include <map>
#include <string>

namespace platform {

struct MemoryFiles {
    // By DOS name as the readers ask for it; reading only (a write goes to the folder).
    std::map<std::string, std::string> by_dos_name;
};

}  // namespace platform
