/*
 * Repeats write(2) until the buffer is used up; an empty one succeeds without a call.
 */
#include "rurtool/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace rurtool {

bool write_all(int descriptor, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) {
            errno = EIO;
            return false;
        }
        // After 4 of 10 bytes, the next round offers the other 6.
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace rurtool
