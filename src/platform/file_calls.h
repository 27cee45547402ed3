// The system calls that make a save durable, as the machine makes them: tests put their own in
// to watch them or to make them fail.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace platform {

struct FileCalls {
    // Brings a file's data, or a folder's entries, to the disk (fsync).
    std::function<int(int descriptor)> sync = [](int descriptor) { return ::fsync(descriptor); };
    // Puts a file under another name, replacing what was there (rename).
    std::function<int(const char* from, const char* to)> rename =
        [](const char* from, const char* to) { return std::rename(from, to); };
};

}  // namespace platform
