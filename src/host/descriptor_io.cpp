/*
 * Moves whole buffers through POSIX descriptors, looping because read and write may each handle
 * fewer bytes than asked. Reading reports trouble as a fault in its result; writing reports it as
 * a count below the size given.
 */
#include "host/descriptor_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

RegularFile read_regular_file(const std::string& path, std::size_t largest, int extra_flags) {
    RegularFile file;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra_flags);
    if (fd < 0) {
        file.open_error = errno;
        file.fault = ReadFault::cannot_open;
        return file;
    }
    struct stat about {};
    // Asked of the open descriptor, not the path, so the file checked is the one read even if the
    // name is replaced meanwhile.
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        file.fault = ReadFault::not_regular;
    } else if (about.st_size < 0 || static_cast<uintmax_t>(about.st_size) > largest) {
        file.fault = ReadFault::too_large;
    } else {
        // Reached after the size check, so an oversized file costs no allocation.
        file.bytes.resize(static_cast<std::size_t>(about.st_size));
        std::size_t got = 0;
        while (got < file.bytes.size()) {
            const ssize_t n = read(fd, file.bytes.data() + got, file.bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file ended early, having shrunk since fstat; the short count becomes
            // cannot_read below.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != file.bytes.size()) file.fault = ReadFault::cannot_read;
    }
    close(fd);
    if (file.fault != ReadFault::none) file.bytes.clear();
    return file;
}

std::size_t write_all(int fd, const void* bytes, std::size_t size) {
    const auto* data = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Made non-blocking behind our back (a terminal's other users do): wait until the
            // descriptor takes more.
            pollfd output{fd, POLLOUT, 0};
            // The timeout of -1 waits without limit; a wait cut short by a signal just leads to
            // another write.
            if (poll(&output, 1, -1) < 0 && errno != EINTR) break;
            continue;
        }
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

}  // namespace host
