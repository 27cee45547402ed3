// What the file fuzz targets share: reporting a fault, and an input set up as the only file
// of a private folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host_interface.h"
#include "platform/machine.h"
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

// The input as the only file of a private folder made once, read the way rurtool reads: a
// System of the input's own and the bytes in the machine's memory files under file_name, so
// that the readers neither touch the disk nor switch the machine on. The walk through the
// whole program needs a real folder: folder() writes the file there first.
class FileInput {
  public:
    FileInput(const char* target, const char* file_name, const uint8_t* data, std::size_t size)
        : target_(target),
          file_name_(file_name),
          bytes_(reinterpret_cast<const char*>(data), size) {
        platform::set_host(nullptr);
        platform::machine().memory_files.by_dos_name[file_name_] = bytes_;
    }
    ~FileInput() { platform::machine().memory_files.by_dos_name.erase(file_name_); }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    // The folder, holding the input as its only file, for the walk through the whole program.
    const std::string& folder() const {
        directory().empty();
        if (!rupa_soak::write_file(directory().path() + "/" + file_name_, bytes_))
            fault(target_, "cannot write " + file_name_);
        return directory().path();
    }

  private:
    static const rupa_soak::PrivateDirectory& directory() {
        static const rupa_soak::PrivateDirectory made;
        return made;
    }
    const char* target_;
    std::string file_name_;
    std::string bytes_;
    System system_;
    SystemInUse in_use_{system_};
};

}  // namespace rupa_fuzz
