// What the file fuzz targets share: reporting a fault, and an input set up as the only file
// of a folder in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "platform/memory_files.h"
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

// The input as the only file of a folder in memory, which the file service is on while the
// input lives: the readers and the walk through the whole program read it, and the walk saves
// beside it, without a disk. The readers read into a System of the input's own.
class FileInput {
  public:
    FileInput(const char* target, const char* file_name, const uint8_t* data, std::size_t size)
        : target_(target), unreadable_(size > platform::largest_readable_file) {
        platform::set_host(nullptr);
        folder_.entries[file_name].bytes.assign(reinterpret_cast<const char*>(data), size);
        platform::dos_use_memory_folder(&folder_);
    }
    ~FileInput() { platform::dos_use_memory_folder(nullptr); }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    // The walk through the whole program over the folder, unless an input before read the
    // same: the program takes from the file only what its readers make of it and whether it
    // can be read to its end, so a reading walked before walks the same way again. The System
    // the readers filled stands for the reading.
    void walk() {
        static_assert(std::is_trivially_copyable_v<System>);
        std::string reading(sizeof system_, '\0');
        std::memcpy(reading.data(), &system_, sizeof system_);
        reading += unreadable_ ? 'u' : 'r';
        if (!walked_.insert(std::hash<std::string>{}(reading)).second) return;
        // A long campaign meets more readings than are worth remembering: forgetting them
        // costs walks only.
        constexpr std::size_t most_remembered = 1 << 20;
        if (walked_.size() > most_remembered) walked_.clear();
        check(target_, rupa_soak::round_trip_fault(folder_));
    }

  private:
    static inline std::unordered_set<std::size_t> walked_;
    const char* target_;
    bool unreadable_;
    platform::MemoryFolder folder_;
    System system_{};
    SystemInUse in_use_{system_};
};

}  // namespace rupa_fuzz
