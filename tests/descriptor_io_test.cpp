// Whole files read and buffers written whole through descriptors: the hosts' (fonts, glyph
// cache, terminal) and rurtool's (its files and its output), past short writes, interruptions
// and files that are not what they seem.
#include "host/descriptor_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rurtool/write_all.h"
#include "support/test_machine.h"

namespace host {

// The fault by name in a failure's message.
void PrintTo(ReadFault fault, std::ostream* out) {
    constexpr const char* names[] = {"none", "cannot_open", "not_regular", "too_large",
                                     "cannot_read"};
    *out << names[static_cast<int>(fault)];
}

}  // namespace host

namespace {

using host::ReadFault;

// Bytes that show where a lost or doubled piece went.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

std::vector<uint8_t> as_bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The two writers, as one: true when every byte was written.
struct Writer {
    const char* name;
    std::function<bool(int, std::string_view)> write;
};
const Writer writers[] = {
    {"host",
     [](int fd, std::string_view bytes) {
         return host::write_all(fd, bytes.data(), bytes.size()) == bytes.size();
     }},
    {"rurtool", [](int fd, std::string_view bytes) { return rurtool::write_all(fd, bytes); }},
};

std::atomic<int> signals_taken{0};
extern "C" void count_signal(int) {
    signals_taken.fetch_add(1, std::memory_order_relaxed);
}

// A pipe of one page, emptied by a reader a little at a time once the writer has filled it:
// the writer's writes are cut short. With interrupt set, the writer is signalled all the while
// by a handler that does not restart calls, and the reader starts only after signals came while
// the pipe was full, so that blocked writes end early or with EINTR.
class SlowPipe {
  public:
    explicit SlowPipe(bool interrupt) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        read_end_ = ends[0];
        write_end_ = ends[1];
        fcntl(write_end_, F_SETPIPE_SZ, 4096);
        const int capacity = fcntl(write_end_, F_GETPIPE_SZ);
        if (interrupt) {
            struct sigaction action {};
            action.sa_handler = count_signal;  // no SA_RESTART
            sigemptyset(&action.sa_mask);
            sigaction(SIGUSR1, &action, &previous_);
            signals_taken = 0;
            const pthread_t writer = pthread_self();
            signaller_ = std::thread([this, writer] {
                while (!written_.load()) {
                    pthread_kill(writer, SIGUSR1);
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
        }
        reader_ = std::thread([this, interrupt, capacity] {
            const auto wait_for = [this](const std::function<bool()>& sign) {
                while (!written_.load() && !sign()) std::this_thread::yield();
            };
            wait_for([&] {
                int held = 0;
                return ioctl(read_end_, FIONREAD, &held) == 0 && held >= capacity;
            });
            if (interrupt) {
                const int before = signals_taken.load();
                wait_for([&] { return signals_taken.load() >= before + 3; });
            }
            char buffer[997];
            for (;;) {
                const ssize_t got = read(read_end_, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                received_.append(buffer, static_cast<std::size_t>(got));
            }
        });
    }
    ~SlowPipe() {
        if (write_end_ >= 0) finish();
        close(read_end_);
    }
    int write_end() const { return write_end_; }
    // Ends the writing: what the reader got in all.
    const std::string& finish() {
        written_ = true;
        if (signaller_.joinable()) {
            signaller_.join();
            sigaction(SIGUSR1, &previous_, nullptr);
        }
        close(write_end_);
        write_end_ = -1;
        reader_.join();
        return received_;
    }

  private:
    int read_end_ = -1, write_end_ = -1;
    std::thread reader_, signaller_;
    std::atomic<bool> written_{false};
    std::string received_;
    struct sigaction previous_ {};
};

TEST(WriteAll, ShortWritesAndInterruptionsLoseNothing) {
    const std::string bytes = pattern(std::size_t{1} << 20);
    for (const Writer& writer : writers) {
        for (const bool interrupt : {false, true}) {
            SCOPED_TRACE(std::string(writer.name) + (interrupt ? ", interrupted" : ""));
            SlowPipe pipe(interrupt);
            EXPECT_TRUE(writer.write(pipe.write_end(), bytes));
            const std::string received = pipe.finish();
            EXPECT_EQ(received.size(), bytes.size());
            EXPECT_TRUE(received == bytes) << "the bytes arrived out of order or changed";
            if (interrupt) {
                EXPECT_GT(signals_taken.load(), 0);
            }
        }
    }
}

// The terminal is shared with other programs, which may make it non-blocking: the host's
// writer waits for room rather than dropping the rest of a frame.
TEST(WriteAll, TheHostWaitsOnADescriptorMadeNonBlocking) {
    const std::string bytes = pattern(std::size_t{1} << 18);
    SlowPipe pipe(false);
    fcntl(pipe.write_end(), F_SETFL, fcntl(pipe.write_end(), F_GETFL) | O_NONBLOCK);
    EXPECT_EQ(host::write_all(pipe.write_end(), bytes.data(), bytes.size()), bytes.size());
    EXPECT_TRUE(pipe.finish() == bytes);
}

// A descriptor that takes nothing ends the writing at once, with no loop and no crash.
TEST(WriteAll, ADescriptorThatTakesNothingEndsTheWriting) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const std::string bytes = pattern(100000);
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        close(ends[0]);  // no reader: EPIPE
        errno = 0;
        EXPECT_FALSE(writer.write(ends[1], bytes));
        if (std::string_view(writer.name) == "rurtool") {
            EXPECT_EQ(errno, EPIPE);
        }
        close(ends[1]);
        // Opened for reading only: EBADF.
        const int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(read_only, 0);
        EXPECT_FALSE(writer.write(read_only, bytes));
        close(read_only);
    }
    EXPECT_EQ(host::write_all(-1, "x", 1), 0u);
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST(ReadRegularFile, ReadsTheFileWholeUpToTheLimit) {
    rupa_test::ScratchDirectory scratch;
    const std::string bytes = pattern(300000);
    scratch.write("font", bytes);
    scratch.write("empty", "");
    struct Case {
        const char* name;
        std::size_t largest;
        ReadFault fault;
        std::vector<uint8_t> want;
    } cases[] = {
        {"font", bytes.size() + 1, ReadFault::none, as_bytes(bytes)},
        {"font", bytes.size(), ReadFault::none, as_bytes(bytes)},
        {"font", bytes.size() - 1, ReadFault::too_large, {}},
        {"empty", 0, ReadFault::none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", at most " + std::to_string(c.largest));
        const host::RegularFile file = host::read_regular_file(c.name, c.largest);
        EXPECT_EQ(file.fault, c.fault);
        EXPECT_TRUE(file.bytes == c.want) << file.bytes.size() << " bytes";
    }
}

// What is no regular file is refused without waiting, and one that gives fewer bytes than it
// says it has is not taken as whole.
TEST(ReadRegularFile, RefusesWhatIsNoWholeRegularFile) {
    rupa_test::ScratchDirectory scratch;
    scratch.write("real", "bytes");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);  // no writer: a blocking open would wait for ever
    ASSERT_EQ(mkdir("folder", 0700), 0);
    ASSERT_EQ(symlink("real", "link"), 0);
    struct Case {
        const char* path;
        int extra_flags;
        ReadFault fault;
        int open_error;
        bool kernel_may_lack = false;
    } cases[] = {
        {"missing", 0, ReadFault::cannot_open, ENOENT},
        {"fifo", 0, ReadFault::not_regular, 0},
        {"folder", 0, ReadFault::not_regular, 0},
        {"/dev/null", 0, ReadFault::not_regular, 0},
        {"link", O_NOFOLLOW, ReadFault::cannot_open, ELOOP},
        {"link", 0, ReadFault::none, 0},
        // The kernel gives every such file a size of a page and less text than that.
        {"/sys/kernel/mm/transparent_hugepage/enabled", 0, ReadFault::cannot_read, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        struct stat about {};
        if (c.kernel_may_lack && (stat(c.path, &about) != 0 || about.st_size == 0)) {
            std::printf("skipped: no %s here\n", c.path);
            continue;
        }
        const host::RegularFile file = host::read_regular_file(c.path, 1 << 20, c.extra_flags);
        EXPECT_EQ(file.fault, c.fault);
        EXPECT_EQ(file.open_error, c.open_error);
        if (c.fault != ReadFault::none) {
            EXPECT_TRUE(file.bytes.empty());
        }
    }
    // Unreadable by its owner; root reads it all the same.
    scratch.write("locked", "bytes");
    ASSERT_EQ(chmod("locked", 0), 0);
    const host::RegularFile locked = host::read_regular_file("locked", 1 << 20);
    if (geteuid() != 0) {
        EXPECT_EQ(locked.fault, ReadFault::cannot_open);
        EXPECT_EQ(locked.open_error, EACCES);
    } else {
        EXPECT_EQ(locked.fault, ReadFault::none);
    }
}

}  // namespace
