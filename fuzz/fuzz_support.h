// What the file fuzz targets share: reporting a fault, and an input set up as the only file
// of a folder in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

// The readings walked, as hashes in a table of fixed size made once: memory an input left
// allocated would have the fuzzer look for a leak after it (a scan of the whole heap).
class WalkedReadings {
  public:
    // Whether the hash is new; it is remembered from now on.
    bool insert(std::size_t hash) {
        if (slots_.empty()) slots_.assign(slot_count, 0);
        hash |= 1;  // 0 is a free slot
        std::size_t at = hash & (slot_count - 1);
        while (slots_[at] != 0) {
            if (slots_[at] == hash) return false;
            at = (at + 1) & (slot_count - 1);
        }
        // A long campaign meets more readings than are worth remembering: forgetting them
        // costs walks only.
        if (++used_ > slot_count / 2) {
            std::fill(slots_.begin(), slots_.end(), 0);
            used_ = 1;
        }
        slots_[at] = hash;
        return true;
    }

  private:
    static constexpr std::size_t slot_count = std::size_t{1} << 21;
    std::vector<std::size_t> slots_;
    std::size_t used_ = 0;
};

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
        const std::string_view reading(reinterpret_cast<const char*>(&system_), sizeof system_);
        const std::size_t hash = std::hash<std::string_view>{}(reading) ^
                                 (unreadable_ ? std::size_t{0x9E3779B97F4A7C15} : 0);
        if (!walked_.insert(hash)) return;
        check(target_, rupa_soak::round_trip_fault(folder_));
    }

  private:
    static inline WalkedReadings walked_;
    const char* target_;
    bool unreadable_;
    platform::MemoryFolder folder_;
    System system_{};
    SystemInUse in_use_{system_};
};

}  // namespace rupa_fuzz
