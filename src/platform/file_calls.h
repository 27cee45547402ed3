// The system calls that make a save durable and find the file it replaces, as the machine makes
// them: tests put their own in to watch them or to make them fail.
#pragma once

#include <sys/stat.h>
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
    // Looks at a save name or a link on its way without following it (lstat): tests give a
    // link another owner, which only root could make for real.
    std::function<int(const char* path, struct stat* status)> look =
        [](const char* path, struct stat* status) { return ::lstat(path, status); };
};

}  // namespace platform
