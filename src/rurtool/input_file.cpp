#include "rurtool/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rurtool/stop_signal.h"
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
    if (status.st_size > static_cast<off_t>(largest_input_bytes)) throw too_large(shown);
    // Left non-blocking, as the player reads: a regular file does not care, and a file under
    // /proc that waits for data of its own (the kernel log) is refused at once instead of
    // holding the tool. The file is read straight into the string; its size is only a hint,
    // as the file may grow while it is read, and some report none.
    std::string bytes(std::min(static_cast<std::size_t>(status.st_size), largest_input_bytes) + 1,
                      '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > largest_input_bytes) throw too_large(shown);
            bytes.resize(std::min(filled + std::max(filled, chunk_bytes), largest_input_bytes + 1));
        }
        const ssize_t count = read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR && interrupted == 0) continue;
            if (errno == EINTR) throw ToolError(shown + ": stopped while read");
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw ToolError(shown +
                                ": waits for data that may never come: not a file to read whole");
            throw ToolError(shown + ": cannot be read: " + std::strerror(errno));
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > largest_input_bytes) throw too_large(shown);
    bytes.resize(filled);
    return bytes;
}

}  // namespace rurtool
