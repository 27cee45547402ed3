#include "host/terminal/terminal_host.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_restore.h"
#include "platform/machine.h"

namespace host::terminal {

namespace {

// ncurses waits this long after an ESC for the rest of a sequence: a lone ESC still acts at once.
constexpr int escape_delay_ms = 25;
// More codes than this in one read are left for the next one.
constexpr std::size_t max_codes_per_read = 4096;
constexpr const char* fallback_locales[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};
constexpr int byte_count_width = 20;
constexpr int hang_up_status = 1;

bool same_text_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

bool codeset_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (same_text_ignoring_case(codeset, "UTF-8") || same_text_ignoring_case(codeset, "utf8"));
}

// Where tputs' bytes go while a capability is being expanded.
std::string* capability_sink = nullptr;
int collect_byte(int byte) {
    if (capability_sink != nullptr) capability_sink->push_back(static_cast<char>(byte));
    return byte;
}
// The terminfo string of a capability with its padding worked out, or nothing.
std::string expanded_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    std::string bytes;
    capability_sink = &bytes;
    tputs(value, 1, collect_byte);
    capability_sink = nullptr;
    return bytes;
}

}  // namespace

ColourMode choose_colour_mode(const char* setting, const char* colorterm, int terminfo_colours) {
    if (setting != nullptr) {
        if (std::strcmp(setting, "8") == 0) return ColourMode::eight;
        if (std::strcmp(setting, "256") == 0) return ColourMode::indexed_256;
        if (same_text_ignoring_case(setting, "24bit") ||
            same_text_ignoring_case(setting, "truecolor"))
            return ColourMode::direct;
    }
    if (colorterm != nullptr && (same_text_ignoring_case(colorterm, "truecolor") ||
                                 same_text_ignoring_case(colorterm, "24bit")))
        return ColourMode::direct;
    if (terminfo_colours >= 256) return ColourMode::indexed_256;
    return ColourMode::eight;
}

bool choose_utf8_locale() {
    if (std::setlocale(LC_ALL, "") != nullptr && codeset_is_utf8()) return true;
    for (const char* name : fallback_locales)
        if (std::setlocale(LC_ALL, name) != nullptr && codeset_is_utf8()) return true;
    std::setlocale(LC_ALL, "C");
    return false;
}

TerminalHost::~TerminalHost() {
    restore();
}

bool TerminalHost::start(std::string& error) {
    choose_utf8_locale();
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        error = "the terminal player needs a terminal for its input and output";
        return false;
    }
    remember_terminal_modes(STDIN_FILENO);
    install_signal_handlers();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        const char* type = std::getenv("TERM");
        error = std::string("cannot use the terminal type ") + (type ? type : "(TERM is not set)");
        return false;
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    set_escdelay(escape_delay_ms);
    for (const DefinedSequence& defined : sequences_to_define()) {
        define_key(defined.sequence.c_str(), 0);  // whatever terminfo bound it to
        define_key(defined.sequence.c_str(), defined.code);
    }

    restore_bytes_ = expanded_capability("sgr0");
    const std::string tail =
        expanded_capability("cnorm") + expanded_capability("rmkx") + expanded_capability("rmcup");
    set_restore_bytes(STDOUT_FILENO, restore_bytes_ + tail);
    arm_restore(true);
    active_ = true;

    wrefresh(stdscr);  // ncurses' own start: alternate screen, cleared
    curs_set(0);
    frame_ = Frame(choose_colour_mode(std::getenv(colours_variable), std::getenv("COLORTERM"),
                                      tigetnum("colors")));
    if (const char* count_file = std::getenv(byte_count_variable); count_file && *count_file)
        byte_count_fd_ = open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    take_size();
    need_full_ = true;
    return true;
}

void TerminalHost::take_size() {
    getmaxyx(stdscr, rows_, columns_);
}

void TerminalHost::write_terminal(const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (byte_count_fd_ < 0 || bytes.empty()) return;
    bytes_written_ += bytes.size() - left;
    char count[byte_count_width + 2];
    std::snprintf(count, sizeof count, "%*llu\n", byte_count_width, bytes_written_);
    if (pwrite(byte_count_fd_, count, std::strlen(count), 0) < 0) {
        close(byte_count_fd_);  // nothing to measure into: stop trying
        byte_count_fd_ = -1;
    }
}

void TerminalHost::draw() {
    if (!active_) return;
    platform::Machine& machine = platform::machine();
    if (rows_ < platform::text_rows || columns_ < platform::text_columns) {
        // The game goes on unseen; the note is written once per size.
        if (need_full_) write_terminal(small_terminal_note(rows_, columns_));
        frame_.invalidate();
    } else {
        write_terminal(frame_.update(machine, need_full_));
    }
    need_full_ = false;
    machine.text.clear_dirty();
    machine.graphics.clear_dirty();
}

void TerminalHost::read_input() {
    std::vector<int> codes;
    for (int code = wgetch(stdscr); code != ERR; code = wgetch(stdscr)) {
        codes.push_back(code);
        if (codes.size() >= max_codes_per_read) break;
    }
    const DecodedInput decoded = decode_input(codes);
    if (decoded.resized) {
        take_size();
        wrefresh(stdscr);  // ncurses clears the resized screen now, not over our next frame
        need_full_ = true;
    }
    pending_.insert(pending_.end(), decoded.keys.begin(), decoded.keys.end());
}

std::optional<platform::KeyEvent> TerminalHost::take_pending() {
    if (pending_.empty()) return std::nullopt;
    const platform::KeyEvent key = pending_.front();
    pending_.pop_front();
    return key;
}

std::optional<platform::KeyEvent> TerminalHost::next_key(int timeout_ms) {
    draw();
    if (!active_) return std::nullopt;
    if (auto key = take_pending()) return key;
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    for (;;) {
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
            wait_ms = static_cast<int>(std::max<long long>(0, timeout_ms - spent));
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, wait_ms);
        if ((ready > 0 && (input.revents & POLLIN) == 0) || (ready < 0 && errno != EINTR))
            terminal_gone();
        // Also after a signal: ncurses reports a new size only when asked for a key.
        read_input();
        if (take_continued()) need_full_ = true;
        draw();
        if (auto key = take_pending()) return key;
        if (ready == 0 || wait_ms == 0) return std::nullopt;
    }
}

void TerminalHost::terminal_gone() {
    // End as a hang-up would; where SIGHUP is ignored, end the program all the same rather than
    // wait on a terminal that can never answer.
    std::raise(SIGHUP);
    restore();
    throw platform::ProgramExit{hang_up_status};
}

void TerminalHost::program_ending(int /*status*/) {
    draw();
    restore();
}

void TerminalHost::restore() {
    if (!active_) return;
    active_ = false;
    arm_restore(false);
    write_terminal(restore_bytes_);  // ncurses does not know the colours we set
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    if (byte_count_fd_ >= 0) close(byte_count_fd_);
    byte_count_fd_ = -1;
}

}  // namespace host::terminal
