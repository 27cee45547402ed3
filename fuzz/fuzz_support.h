// What the file fuzz targets share: reporting a fault, and an input set up as the only file
// of a private folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_directory.h"
#include "platform/host_interface.h"
#include "state/system.h"
#include "support/soak_engine.h"

namespace rupa_fuzz {

[[noreturn]] inline void fault(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

// A check of the soak engine: empty when it holds.
inline void check(const char* target, const std::string& what) {
    if (!what.empty()) fault(target, what);
}

// The input written as file_name in a private directory made once, read the way rurtool reads:
// the file service pointed at that folder and a System of the input's own, so that no machine
// is switched on and no directory changed to read it. The walk through the whole program runs
// in that folder.
class FileInput {
  public:
    FileInput(const char* target, const char* file_name, const uint8_t* data, std::size_t size)
        : previous_folder_(platform::dos_folder()) {
        directory().empty();
        if (!rupa_soak::write_file(directory().path() + "/" + file_name, data, size))
            fault(target, std::string("cannot write ") + file_name);
        platform::set_host(nullptr);
        platform::dos_use_folder(directory().path());
    }
    ~FileInput() { platform::dos_use_folder(previous_folder_); }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    // The folder that holds the input, for the walk through the whole program.
    const std::string& folder() const { return directory().path(); }

  private:
    static const rupa_soak::PrivateDirectory& directory() {
        static const rupa_soak::PrivateDirectory made;
        return made;
    }
    System system_;
    SystemInUse in_use_{system_};
    std::string previous_folder_;
};

}  // namespace rupa_fuzz
