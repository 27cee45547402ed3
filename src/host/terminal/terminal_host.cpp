#include "host/terminal/terminal_host.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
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
constexpr std::size_t answer_read_size = 256;
// The linux console has no image protocol and would show the kitty query as text.
constexpr const char* console_terminal = "linux";

bool codeset_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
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

// The cell size the kernel knows for the terminal, where the terminal told it.
std::optional<CellSize> window_cell_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return std::nullopt;
    return usable_cell_size(size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row);
}

}  // namespace

ColourMode choose_colour_mode(const char* setting, const char* colorterm, int terminfo_colours) {
    if (setting != nullptr) {
        if (std::strcmp(setting, "8") == 0) return ColourMode::eight;
        if (std::strcmp(setting, "256") == 0) return ColourMode::indexed_256;
        if (strcasecmp(setting, "24bit") == 0 || strcasecmp(setting, "truecolor") == 0)
            return ColourMode::direct;
    }
    if (colorterm != nullptr &&
        (strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0))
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
    if (const char* count_file = std::getenv(byte_count_variable); count_file && *count_file)
        byte_count_fd_ = open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const Detection detection = ask_terminal();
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

    start_pixels(detection);
    restore_tail_ =
        expanded_capability("cnorm") + expanded_capability("rmkx") + expanded_capability("rmcup");
    take_restore_bytes();
    arm_restore(true);
    active_ = true;

    wrefresh(stdscr);  // ncurses' own start: alternate screen, cleared
    curs_set(0);
    frame_ = Frame(choose_colour_mode(std::getenv(colours_variable), std::getenv("COLORTERM"),
                                      tigetnum("colors")));
    write_terminal(graphics_start_bytes(graphics_mode()));
    // Keys pressed while the terminal was asked are the game's.
    std::vector<int> typed;
    for (char byte : detection.typed) typed.push_back(static_cast<unsigned char>(byte));
    const DecodedInput decoded = decode_input(typed);
    pending_.insert(pending_.end(), decoded.keys.begin(), decoded.keys.end());
    answers_outstanding_ = !detection.answered;
    take_size();
    need_full_ = true;
    return true;
}

Detection TerminalHost::ask_terminal() {
    const std::optional<GraphicsMode> forced = forced_graphics_mode(std::getenv(graphics_variable));
#ifndef RUPA_HAVE_PICTURE
    if (forced != GraphicsMode::cells) return {};  // no pixels to draw with: nothing to ask
#endif
    const char* type = std::getenv("TERM");
    if (forced == GraphicsMode::cells ||
        (!forced && type && std::strcmp(type, console_terminal) == 0))
        return {};
    termios found{};
    if (tcgetattr(STDIN_FILENO, &found) != 0) return {};
    // Answers come at once and are not echoed; signals still work, and an ending one puts the
    // modes back.
    termios quiet = found;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    set_restore_bytes(STDOUT_FILENO, "");
    arm_restore(true);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    int timeout_ms = detection_timeout_ms;
    if (const char* wait = std::getenv(graphics_wait_variable); wait && *wait) {
        const long asked = std::strtol(wait, nullptr, 10);
        if (asked > 0)
            timeout_ms = static_cast<int>(std::min<long>(asked, longest_detection_timeout_ms));
    }
    const Detection detection = detect_graphics(
        forced, [this](std::string_view bytes) { write_terminal(std::string(bytes)); },
        [this](int timeout) { return read_terminal(timeout); }, timeout_ms);
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    arm_restore(false);
    return detection;
}

std::string TerminalHost::read_terminal(int timeout_ms) {
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, static_cast<int>(std::max<long long>(0, left)));
        if (ready < 0 && errno == EINTR && left > 0) continue;
        if (ready <= 0 || (input.revents & POLLIN) == 0) return {};
        char buffer[answer_read_size];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return {};
        return std::string(buffer, static_cast<std::size_t>(count));
    }
}

void TerminalHost::take_restore_bytes() {
    restore_bytes_ = graphics_end_bytes(graphics_mode()) + expanded_capability("sgr0");
    set_restore_bytes(STDOUT_FILENO, restore_bytes_ + restore_tail_);
}

void TerminalHost::take_late_answers(std::vector<int>& codes) {
    const Detection late = remove_late_answers(codes);
    if (late.answered) answers_outstanding_ = false;
#ifdef RUPA_HAVE_PICTURE
    if (pixels_) {
        if (late.cell_size && !window_cell_size()) pixels_->set_cell_size(*late.cell_size);
        return;
    }
    // A terminal that answered too late (one still opening its window, say) gets its images
    // all the same.
    start_pixels(late);
    if (!pixels_) return;
    take_restore_bytes();
    write_terminal(graphics_start_bytes(graphics_mode()));
    take_size();
    need_full_ = true;
#endif
}

void TerminalHost::start_pixels([[maybe_unused]] const Detection& detection) {
#ifdef RUPA_HAVE_PICTURE
    if (detection.mode == GraphicsMode::cells) return;
    const CellSize cell =
        window_cell_size().value_or(detection.cell_size.value_or(native_cell_size));
    try {
        pixels_ = std::make_unique<PixelScreen>(detection.mode, cell);
    } catch (const std::runtime_error&) {
        pixels_.reset();  // no fonts to draw the text with: characters it is
    }
#endif
}

GraphicsMode TerminalHost::graphics_mode() const {
#ifdef RUPA_HAVE_PICTURE
    if (pixels_) return pixels_->mode();
#endif
    return GraphicsMode::cells;
}

void TerminalHost::take_size() {
    getmaxyx(stdscr, rows_, columns_);
#ifdef RUPA_HAVE_PICTURE
    if (!pixels_) return;
    pixels_->set_screen_rows(rows_);
    if (const std::optional<CellSize> cell = window_cell_size()) pixels_->set_cell_size(*cell);
#endif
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
        std::string note;
#ifdef RUPA_HAVE_PICTURE
        if (pixels_) {
            if (need_full_) note = pixels_->clear_bytes();
            pixels_->invalidate();
        }
#endif
        if (need_full_) write_terminal(note + small_terminal_note(rows_, columns_));
        frame_.invalidate();
    } else {
#ifdef RUPA_HAVE_PICTURE
        if (pixels_) {
            write_terminal(pixels_->update(machine, need_full_));
        } else
#endif
        {
            write_terminal(frame_.update(machine, need_full_));
        }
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
    if (answers_outstanding_) take_late_answers(codes);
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

// A message the program holds up: drawn at once, then left alone on the screen for the time;
// keys typed meanwhile wait in the terminal for the next read.
void TerminalHost::show_and_wait(int milliseconds) {
    draw();
    if (!active_) return;
    using clock = std::chrono::steady_clock;
    const clock::time_point end = clock::now() + std::chrono::milliseconds(milliseconds);
    for (clock::time_point now = clock::now(); now < end; now = clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        poll(nullptr, 0, static_cast<int>(left.count()) + 1);
    }
}

}  // namespace host::terminal
