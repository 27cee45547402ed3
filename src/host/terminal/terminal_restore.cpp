#include "host/terminal/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host::terminal {

namespace {

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t restore_capacity = 256;

// Only plain data, written before the handlers can need it and read by them.
struct SavedTerminal {
    termios modes{};
    int terminal_fd = -1;
    bool have_modes = false;
    int output_fd = -1;
    char bytes[restore_capacity] = {};
    std::size_t length = 0;
};
SavedTerminal saved;
volatile sig_atomic_t restore_armed = 0;
volatile sig_atomic_t continued = 0;

void write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

extern "C" void on_ending_signal(int signal_number) {
    const int saved_errno = errno;
    if (restore_armed) {
        restore_armed = 0;
        if (saved.output_fd >= 0) write_all(saved.output_fd, saved.bytes, saved.length);
        if (saved.have_modes) tcsetattr(saved.terminal_fd, TCSANOW, &saved.modes);
    }
    errno = saved_errno;
    // The handler was reset to the default on entry and the signal is not blocked in it:
    // raised again, it ends the process as it would have without us.
    raise(signal_number);
}

extern "C" void on_continue(int) {
    continued = 1;
}

}  // namespace

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal_number : ending_signals) {
        struct sigaction previous {};
        // A signal the parent told us to ignore stays ignored (nohup, for one).
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
    struct sigaction resume {};
    resume.sa_handler = on_continue;
    sigemptyset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, nullptr);
}

bool remember_terminal_modes(int terminal_fd) {
    saved.terminal_fd = terminal_fd;
    saved.have_modes = tcgetattr(terminal_fd, &saved.modes) == 0;
    return saved.have_modes;
}

void set_restore_bytes(int output_fd, std::string_view bytes) {
    const bool was_armed = restore_armed != 0;
    restore_armed = 0;
    saved.output_fd = output_fd;
    saved.length = std::min(bytes.size(), restore_capacity);
    std::memcpy(saved.bytes, bytes.data(), saved.length);
    restore_armed = was_armed ? 1 : 0;
}

void arm_restore(bool armed) {
    restore_armed = armed ? 1 : 0;
}

bool take_continued() {
    const bool was = continued != 0;
    continued = 0;
    return was;
}

}  // namespace host::terminal
