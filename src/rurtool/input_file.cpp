/*
 * Reads a whole regular file into a string and turns failed system calls into ToolErrors that
 * carry the shown name. The descriptor is opened without blocking, checked by fstat for kind and
 * size, set back to blocking and then read in chunks until end of file. Checks go through the open
 * descriptor, not the path, so they concern the very file that is read.
 */
#include "rurtool/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rurtool/tool_error.h"

namespace rurtool {

namespace {

constexpr std::size_t chunk_bytes = std::size_t{1} << 16;
constexpr std::size_t bytes_per_mib = std::size_t{1} << 20;

// Closes the descriptor however the read ends.
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    // A copy would close the same descriptor number twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

  private:
    int descriptor_;
};

ToolError too_large(const std::string& shown) {
    return ToolError(shown + ": larger than " +
                     std::to_string(largest_input_bytes / bytes_per_mib) +
                     " MiB, far more than any puzzle or picture");
}

}  // namespace

std::string read_input_file(const std::string& shown, const std::string& path) {
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT) throw ToolError(shown + ": no such file");
        throw ToolError(shown + ": " + std::strerror(errno));
    }
    struct stat status = {};
    if (fstat(file.get(), &status) != 0) throw ToolError(shown + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) throw ToolError(shown + ": not a regular file");
    // Refuses an oversized file before any memory is reserved for it.
    if (status.st_size > static_cast<off_t>(largest_input_bytes)) throw too_large(shown);
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags >= 0) fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    // The size is only a hint: the file may grow while it is read, and some report none.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[chunk_bytes];
    for (;;) {
        const ssize_t count = read(file.get(), chunk, sizeof chunk);
        if (count < 0) {
            // A signal came before any byte was transferred, so repeating the read loses nothing.
            if (errno == EINTR) continue;
            throw ToolError(shown + ": cannot be read: " + std::strerror(errno));
        }
        if (count == 0) break;
        // Tested before the append, so bytes never outgrows the limit: exactly 64 MiB passes, one
        // byte more throws.
        if (bytes.size() + static_cast<std::size_t>(count) > largest_input_bytes)
            throw too_large(shown);
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return bytes;
}

}  // namespace rurtool
