#include "host/terminal/terminal_restore.h"

#include <fcntl.h>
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
    // Descriptors whose O_NONBLOCK was cleared, with their flags as found; -1: none.
    int flag_fds[2] = {-1, -1};
    int found_flags[2] = {0, 0};
};
SavedTerminal saved;
volatile sig_atomic_t restore_armed = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;

void put_flags_back() {
    for (int i = 0; i < 2; ++i)
        if (saved.flag_fds[i] >= 0) fcntl(saved.flag_fds[i], F_SETFL, saved.found_flags[i]);
}

// Called from the signal handler: write(2) alone, no poll, no allocation, nothing that can
// take a lock, and no waiting on a terminal made non-blocking (a handler must not hang), so
// not host::write_all.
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
    put_flags_back();
    errno = saved_errno;
    // The handler was reset to the default on entry and the signal is not blocked in it:
    // raised again, it ends the process as it would have without us.
    raise(signal_number);
}

extern "C" void on_continue(int) {
    continued = 1;
}

extern "C" void on_resize(int) {
    resized = 1;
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
    struct sigaction size {};
    size.sa_handler = on_resize;
    sigemptyset(&size.sa_mask);
    size.sa_flags = SA_RESTART;  // poll(2) still ends, so the new size is taken at once
    sigaction(SIGWINCH, &size, nullptr);
}

void make_blocking(int input_fd, int output_fd) {
    const int fds[2] = {input_fd, output_fd};
    for (int i = 0; i < 2; ++i) {
        const int flags = fcntl(fds[i], F_GETFL);
        if (flags < 0 || (flags & O_NONBLOCK) == 0) continue;
        saved.found_flags[i] = flags;
        saved.flag_fds[i] = fds[i];
        fcntl(fds[i], F_SETFL, flags & ~O_NONBLOCK);
    }
}

void put_back_file_flags() {
    put_flags_back();
    saved.flag_fds[0] = saved.flag_fds[1] = -1;
}

bool remember_terminal_modes(int terminal_fd) {
    saved.terminal_fd = terminal_fd;
    saved.have_modes = tcgetattr(terminal_fd, &saved.modes) == 0;
    return saved.have_modes;
}

void stop_echo() {
    if (!saved.have_modes) return;
    termios quiet = saved.modes;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(saved.terminal_fd, TCSANOW, &quiet);
}

void put_back_terminal_modes() {
    if (saved.have_modes) tcsetattr(saved.terminal_fd, TCSANOW, &saved.modes);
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

bool take_resized() {
    const bool was = resized != 0;
    resized = 0;
    return was;
}

bool take_continued() {
    const bool was = continued != 0;
    continued = 0;
    return was;
}

}  // namespace host::terminal
