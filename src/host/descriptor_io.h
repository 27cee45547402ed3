// Reading a regular file whole and writing all of a buffer through a descriptor, past
// interruptions (EINTR) and short counts, for the hosts' files and their terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Why read_regular_file gave no bytes.
enum class ReadFault { none, cannot_open, not_regular, too_large, cannot_read };

struct RegularFile {
    std::vector<uint8_t> bytes;  // the whole file; empty on a fault
    ReadFault fault = ReadFault::none;
    int open_error = 0;  // errno of the open that failed (cannot_open)
};

// The regular file at path, whole, when it is no longer than largest bytes. Opened without
// waiting (O_NONBLOCK) and taking no terminal (O_NOCTTY), so that a FIFO or a device under the
// name cannot hold the caller up; extra_flags (O_NOFOLLOW, say) are added to the open's. The
// file is read to the size it had when opened.
RegularFile read_regular_file(const std::string& path, std::size_t largest, int extra_flags = 0);

// Writes size bytes to fd, on past interruptions and short writes, waiting for the descriptor
// where it was made non-blocking; stops at an error or a write that takes nothing. The number
// of bytes written.
std::size_t write_all(int fd, const void* bytes, std::size_t size);

}  // namespace host
