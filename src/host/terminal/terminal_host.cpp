#include "host/terminal/terminal_host.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include <vector>

#include "host/descriptor_io.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_restore.h"
#include "platform/machine.h"

namespace host::terminal {

namespace {

// More codes than this in one read are left for the next one.
constexpr std::size_t max_codes_per_read = 4096;
constexpr const char* fallback_locales[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};
constexpr int byte_count_width = 20;
constexpr int hang_up_status = 1;
constexpr int unusable_terminal_status = 2;
// ncurses keeps whole copies of the screen: a size beyond these (a pty or ssh client can claim
// 65535 x 65535) is not given to it, and the picture is drawn as on a terminal of this size.
constexpr int largest_rows = 500;
constexpr int largest_columns = 1000;

bool codeset_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The terminfo string of a capability as it goes to the terminal, or nothing.
std::string expanded_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return without_padding(value);
}

// Said readable with no byte to read, twice over (so that bytes another reader took in between
// are not taken for the end): a terminal at its end, whose reads give nothing ever again.
bool input_at_end() {
    for (int look = 0; look < 2; ++look) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) return false;
        if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
        int waiting = 0;
        if ((input.revents & POLLIN) == 0 || ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 ||
            waiting > 0)
            return false;
    }
    return true;
}

// Why terminfo's entry for TERM cannot take the frames, which move the cursor and colour the
// cells with ANSI (ECMA-48) sequences: no entry, a hardcopy or generic one (dumb), or cursor
// addressing of another kind (vt52). Empty when it can. Looked up apart from ncurses' own
// start, before anything is written.
std::string unusable_terminal_type() {
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') return "TERM is not set";
    const std::string named = std::string("the terminal type ") + type;
    int found = 0;
    if (setupterm(type, STDOUT_FILENO, &found) != OK)
        return named + (found == 1 ? " is a hardcopy terminal" : " is not one terminfo knows");
    const char* move = tigetstr("cup");
    const bool ansi = move != nullptr && move != reinterpret_cast<const char*>(-1) &&
                      (std::strncmp(move, "\x1B[", 2) == 0 || move[0] == '\x9B');
    const bool usable = ansi && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
    del_curterm(cur_term);
    if (usable) return {};
    return named + " has no ANSI cursor addressing";
}

}  // namespace

int escape_delay_of(const char* setting) {
    if (setting == nullptr || *setting == '\0') return default_escape_delay_ms;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(setting, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0) return default_escape_delay_ms;
    return static_cast<int>(
        std::clamp<long>(value, shortest_escape_delay_ms, longest_escape_delay_ms));
}

std::optional<ColourMode> colour_setting(const char* setting) {
    if (setting == nullptr) return std::nullopt;
    if (std::strcmp(setting, "8") == 0) return ColourMode::eight;
    if (std::strcmp(setting, "256") == 0) return ColourMode::indexed_256;
    if (strcasecmp(setting, "24bit") == 0 || strcasecmp(setting, "truecolor") == 0)
        return ColourMode::direct;
    return std::nullopt;
}

ColourMode choose_colour_mode(const char* setting, const char* colorterm, int terminfo_colours,
                              std::optional<ColourMode> multiplexer_clients) {
    if (const std::optional<ColourMode> set = colour_setting(setting)) return *set;
    if (multiplexer_clients) return *multiplexer_clients;
    if (colorterm != nullptr &&
        (strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0))
        return ColourMode::direct;
    if (terminfo_colours >= 256) return ColourMode::indexed_256;
    return ColourMode::eight;
}

ColourMode terminfo_colour_mode(const std::string& type) {
    TERMINAL* const ours = cur_term;
    ColourMode mode = ColourMode::eight;
    int found = 0;
    if (!type.empty() && setupterm(type.c_str(), STDOUT_FILENO, &found) == OK) {
        const bool rgb = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
        mode = rgb                         ? ColourMode::direct
               : tigetnum("colors") >= 256 ? ColourMode::indexed_256
                                           : ColourMode::eight;
        del_curterm(cur_term);
    }
    set_curterm(ours);
    return mode;
}

std::string command_output(const std::vector<std::string>& command, int limit_ms) {
    constexpr std::size_t most = 1 << 16;
    if (command.empty()) return {};
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The caller's thread may block signals; the command takes them as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = -1;
    const int spawned =
        posix_spawnp(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipe_ends[1]);
    std::string output;
    if (spawned == 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        bool ended = false;
        while (!ended && output.size() < most) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) break;
            pollfd from{pipe_ends[0], POLLIN, 0};
            const int ready = poll(&from, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[4096];
            const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended = true;
                break;
            }
            output.append(buffer, static_cast<std::size_t>(got));
        }
        if (!ended) kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close(pipe_ends[0]);
    return output;
}

std::string without_padding(std::string_view capability) {
    std::string bytes;
    const std::size_t size = capability.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (capability[i] != '$' || i + 1 == size) {
            bytes += capability[i];
            continue;
        }
        // A '$' takes the character after it along, whatever it is, unless the two begin
        // padding: a number (or '.') with a '>' somewhere after it.
        const bool padding = capability[i + 1] == '<' && i + 2 < size &&
                             (is_digit(capability[i + 2]) || capability[i + 2] == '.') &&
                             capability.find('>', i + 2) != std::string_view::npos;
        if (!padding) {
            bytes += capability.substr(i, 2);
            ++i;
            continue;
        }
        // The '>' lies ahead and none of these is one: the scan stays inside.
        std::size_t at = i + 2;
        while (is_digit(capability[at])) ++at;
        if (capability[at] == '.')
            for (++at; is_digit(capability[at]);) ++at;
        while (capability[at] == '*' || capability[at] == '/') ++at;
        i = at;  // the closing '>' (or whatever stands there: tputs skips it all the same)
    }
    return bytes;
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
    if (const std::string unusable = unusable_terminal_type(); !unusable.empty()) {
        error = unusable +
                ", and rupa draws with ANSI escape sequences: run it as TERM=xterm-256color rupa "
                "in a terminal that shows them, or play without a terminal with rupa-headless";
        failure_status_ = unusable_terminal_status;
        return false;
    }
    const MultiplexerMode passed = forced_in_multiplexer(
        forced_graphics_mode(std::getenv(graphics_variable)),
        questions_for(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY")),
        std::getenv("TMUX"), std::getenv("STY"));
    const std::optional<GraphicsMode> forced = passed.forced;
    note_ = passed.note;
    // The reading threads take no signal: they must end the main thread's waits.
    sigset_t all, found;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &found);
    // First the glyphs: a terminal that answers at once is shown the picture as its first frame.
    if (forced != GraphicsMode::cells && questions_for(std::getenv("TERM"), std::getenv("TMUX"),
                                                       std::getenv("STY")) != Questions::none)
        pixel_outputs_.read_fonts();
    // Inside tmux, which colours its clients show is asked meanwhile too.
    if (std::getenv("TMUX") != nullptr && !colour_setting(std::getenv(colours_variable))) {
        tmux_asked_at_ = Clock::now();
        tmux_clients_ = std::async(std::launch::async,
                                   [command = tmux_clients_command(std::getenv("TMUX_PANE"))] {
                                       return command_output(command, tmux_answer_limit_ms);
                                   });
    }
    pthread_sigmask(SIG_SETMASK, &found, nullptr);
    remember_terminal_modes(STDIN_FILENO);
    make_blocking(STDIN_FILENO, STDOUT_FILENO);
    install_signal_handlers();
    if (const char* count_file = std::getenv(byte_count_variable); count_file && *count_file) {
        // A regular file only, opened without waiting: a FIFO there must not hold the start.
        byte_count_fd_ =
            open(count_file, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
        struct stat about {};
        if (byte_count_fd_ >= 0 && (fstat(byte_count_fd_, &about) != 0 || !S_ISREG(about.st_mode) ||
                                    ftruncate(byte_count_fd_, 0) != 0)) {
            close(byte_count_fd_);
            byte_count_fd_ = -1;
        }
    }
    // The questions go out before ncurses starts, so that a terminal that answers at once has
    // answered by the first frame, which then is the picture; the answers are not echoed, and
    // the first frame does not wait for them.
    stop_echo();
    ask_terminal(forced);
    // A size ncurses cannot take: it starts at terminfo's instead (take_size() keeps it there).
    if (winsize size{}; ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
                        (size.ws_row > largest_rows || size.ws_col > largest_columns))
        use_env(FALSE);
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
    // Mouse reports come to the decoder as bytes: ncurses would take "CSI <" or "CSI M" (kmous)
    // for a mouse event of its own.
    keyok(KEY_MOUSE, FALSE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    escape_delay_ms_ = escape_delay_of(std::getenv(escape_delay_variable));
    set_escdelay(escape_delay_ms_);
    for (const DefinedSequence& defined : sequences_to_define()) {
        define_key(defined.sequence.c_str(), 0);  // whatever terminfo bound it to
        define_key(defined.sequence.c_str(), defined.code);
    }

    output_ = std::make_unique<CharacterOutput>(
        choose_colour_mode(std::getenv(colours_variable), std::getenv("COLORTERM"),
                           tigetnum("colors"), take_tmux_answer(tmux_answer_wait_ms)));
    if (forced && *forced != GraphicsMode::cells)
        start_pixels(Detection{*forced, {}, {}, {}, true});
    mouse_on_ = mouse_wanted(std::getenv(mouse_variable), std::getenv("TERM"));
    restore_tail_ =
        expanded_capability("cnorm") + expanded_capability("rmkx") + expanded_capability("rmcup");
    take_restore_bytes();
    arm_restore(true);
    active_ = true;

    take_size();
    wrefresh(stdscr);  // ncurses' own start: alternate screen, cleared
    curs_set(0);
    write_terminal(graphics_start_bytes(graphics_mode()));
    if (mouse_on_) write_terminal(mouse_start_bytes());
    need_full_ = true;
    return true;
}

void TerminalHost::ask_terminal(std::optional<GraphicsMode> forced) {
    // Without pixels to draw with there is nothing to ask.
    if (!PixelOutputs::built()) return;
    const int wait_ms = answer_wait_ms(std::getenv(graphics_wait_variable));
    const Questions questions =
        questions_for(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"));
    const Detection sent = detect_graphics(
        forced, [this](std::string_view bytes) { write_terminal(std::string(bytes)); },
        [](int) { return std::string(); }, 0, questions);
    answers_outstanding_ = !sent.answered;
    const Clock::time_point asked = Clock::now();
    answers_until_ = asked + std::chrono::milliseconds(wait_ms);
    first_frame_wait_ = std::chrono::milliseconds(
        first_frame_wait_of(std::getenv(first_frame_wait_variable), std::getenv("TERM"),
                            std::getenv("KITTY_WINDOW_ID")));
    first_frame_until_ = asked + first_frame_wait_;
}

void TerminalHost::wait_for_answers() {
    read_input();
    // However late the first frame is, the terminal is given a moment.
    const Clock::duration least = std::min<Clock::duration>(
        first_frame_wait_, std::chrono::microseconds(least_first_frame_wait_us));
    const Clock::time_point until = std::max(first_frame_until_, Clock::now() + least);
    // The answers end with DA1's; past the first frame's wait, the characters are drawn and the
    // rest of the answers are taken as they come.
    while (answers_outstanding_) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) break;
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                               static_cast<long>(nanoseconds % 1'000'000'000)};
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ppoll(&input, 1, &timeout, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        // Nothing came, or the terminal is gone: the usual reading finds that out.
        if (ready <= 0 || input.revents != POLLIN) break;
        read_input();
    }
}

std::optional<ColourMode> TerminalHost::take_tmux_answer(int wait_ms) {
    if (!tmux_clients_.valid() ||
        tmux_clients_.wait_until(tmux_asked_at_ + std::chrono::milliseconds(wait_ms)) !=
            std::future_status::ready)
        return std::nullopt;
    return tmux_clients_colours(tmux_clients_.get(), terminfo_colour_mode);
}

void TerminalHost::take_late_tmux_answer() {
    if (!tmux_clients_.valid() ||
        tmux_clients_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    const std::optional<ColourMode> clients = take_tmux_answer(0);
    // The pixels show their own colours; only the characters change.
    if (!clients || graphics_mode() != GraphicsMode::cells) return;
    const ColourMode mode =
        choose_colour_mode(std::getenv(colours_variable), std::getenv("COLORTERM"), 0, clients);
    if (mode == output_->colour_mode()) return;
    output_ = std::make_unique<CharacterOutput>(mode);
    need_full_ = true;
}

void TerminalHost::take_restore_bytes() {
    restore_bytes_ = graphics_end_bytes(graphics_mode()) + expanded_capability("sgr0");
    if (mouse_on_) restore_bytes_ += mouse_end_bytes();
    set_restore_bytes(STDOUT_FILENO, restore_bytes_ + restore_tail_);
}

void TerminalHost::take_late_answers(std::vector<int>& codes) {
    const Clock::time_point now = Clock::now();
    const bool came = !codes.empty();
    const Detection late = late_answers_.take(codes);
    const bool over = late.answered || now >= answers_until_;
    if (late_answers_.holding()) {
        if (came) hold_until_ = now + std::chrono::milliseconds(answer_hold_ms);
        if (over || now >= hold_until_) {
            const std::vector<int> held = late_answers_.release();
            codes.insert(codes.end(), held.begin(), held.end());
        }
    }
    if (over) answers_outstanding_ = false;
    if (graphics_mode() != GraphicsMode::cells) {
        if (late.cell_size && !window_cell_size(STDOUT_FILENO))
            output_->set_cell_size(*late.cell_size);
        output_->set_sixel_limits(late.sixel_limits);
        return;
    }
    if (!start_pixels(late)) return;
    note_.clear();
    take_restore_bytes();
    write_terminal(graphics_start_bytes(graphics_mode()));
    take_size();
    need_full_ = true;
}

bool TerminalHost::start_pixels(const Detection& detection) {
    if (detection.mode == GraphicsMode::cells) return false;
    const CellSize cell =
        window_cell_size(STDOUT_FILENO).value_or(detection.cell_size.value_or(native_cell_size));
    output_ = pixel_outputs_.make(detection.mode, cell, std::move(output_));
    output_->set_sixel_limits(detection.sixel_limits);
    return graphics_mode() != GraphicsMode::cells;
}

GraphicsMode TerminalHost::graphics_mode() const {
    return output_->mode();
}

void TerminalHost::take_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
        int curses_rows = 0, curses_columns = 0;
        getmaxyx(stdscr, curses_rows, curses_columns);
        if (rows_ <= largest_rows && columns_ <= largest_columns &&
            (rows_ != curses_rows || columns_ != curses_columns))
            resizeterm(rows_, columns_);
    } else {
        getmaxyx(stdscr, rows_, columns_);
    }
    output_->set_screen_size(columns_, rows_);
    if (const std::optional<CellSize> cell = window_cell_size(STDOUT_FILENO))
        output_->set_cell_size(*cell);
}

void TerminalHost::take_signals() {
    if (take_resized()) {
        take_size();
        wrefresh(stdscr);  // ncurses clears the resized screen now, not over our next frame
        need_full_ = true;
    }
    if (take_continued()) need_full_ = true;
}

void TerminalHost::write_terminal(const std::string& bytes) {
    const std::size_t written = write_all(STDOUT_FILENO, bytes.data(), bytes.size());
    if (byte_count_fd_ < 0 || bytes.empty()) return;
    bytes_written_ += written;
    char count[byte_count_width + 2];
    std::snprintf(count, sizeof count, "%*llu\n", byte_count_width, bytes_written_);
    if (pwrite(byte_count_fd_, count, std::strlen(count), 0) < 0) {
        close(byte_count_fd_);  // nothing to measure into: stop trying
        byte_count_fd_ = -1;
    }
}

void TerminalHost::draw() {
    if (!active_) return;
    // The answers choose what the first frame is drawn with: those there already, and those
    // of a terminal that answers at once.
    if (!drawn_ && answers_outstanding_) wait_for_answers();
    drawn_ = true;
    take_late_tmux_answer();
    platform::Machine& machine = platform::machine();
    if (rows_ < smallest_rows || columns_ < platform::text_columns) {
        // The game goes on unseen; the note is written once per size.
        const std::string cleared = output_->set_aside(need_full_);
        if (need_full_) write_terminal(cleared + small_terminal_note(rows_, columns_));
    } else {
        // A size past what ncurses takes is drawn as the largest it takes, the picture centred
        // there: its black around stays a bounded number of spaces.
        write_terminal(output_->update(machine, need_full_, std::min(rows_, largest_rows),
                                       std::min(columns_, largest_columns)));
    }
    need_full_ = false;
    machine.text.clear_dirty();
    machine.graphics.clear_dirty();
}

bool TerminalHost::read_input() {
    std::vector<int> codes;
    errno = 0;
    read_cut_ = false;
    for (int code = wgetch(stdscr); code != ERR; code = wgetch(stdscr)) {
        codes.push_back(code);
        if (codes.size() >= max_codes_per_read) {
            read_cut_ = true;
            break;
        }
    }
    // A read that failed so (a pty whose other side is gone, a process group cut off from
    // its terminal) fails so for ever.
    if (codes.empty() && errno == EIO) terminal_gone();
    const bool got = !codes.empty();
    if (answers_outstanding_) take_late_answers(codes);
    // What the read leaves unfinished waits for the next one, and is taken as it stands only
    // once the escape delay has passed with nothing more.
    const Clock::time_point now = Clock::now();
    DecodedInput decoded = decoder_.feed(codes);
    if (got)
        held_until_ = now + std::chrono::milliseconds(escape_delay_ms_);
    else if (decoder_.holding() && now >= held_until_)
        decoded = decoder_.finish();
    if (decoded.resized) {
        take_size();
        wrefresh(stdscr);  // ncurses clears the resized screen now, not over our next frame
        need_full_ = true;
    }
    take_decoded(decoded);
    return got;
}

void TerminalHost::take_decoded(const DecodedInput& decoded) {
    std::size_t key = 0;
    for (std::size_t i = 0; i <= decoded.mouse.size(); ++i) {
        if (decoded.pixel_reports && decoded.pixel_reports_before_mouse == i)
            take_pixel_answer(*decoded.pixel_reports);
        if (i == decoded.mouse.size()) break;
        const MouseReport& report = decoded.mouse[i];
        for (; key < report.before_key && key < decoded.keys.size(); ++key)
            pending_.push(decoded.keys[key]);
        if (!mouse_on_) continue;
        for (const PointerEvent& event : mouse_buttons_.events_of(report, mouse_geometry()))
            pending_.push(event);
    }
    for (; key < decoded.keys.size(); ++key) pending_.push(decoded.keys[key]);
}

void TerminalHost::take_pixel_answer(bool pixels) {
    pixel_reports_ = pixels;
    // Pixels of a cell size no one told us cannot be placed: cells then.
    if (pixel_reports_ && mouse_geometry().cell == CellSize{}) {
        write_terminal(pixel_reports_off);
        pixel_reports_ = false;
    }
}

MouseGeometry TerminalHost::mouse_geometry() const {
    return output_->mouse_geometry(pixel_reports_, window_cell_size(STDOUT_FILENO));
}

std::optional<platform::KeyEvent> TerminalHost::take_pending(KeyRead read) {
    return pending_.take(read);
}

std::optional<platform::KeyEvent> TerminalHost::next_key(int timeout_ms) {
    take_signals();
    draw();
    if (!active_) return std::nullopt;
    const KeyRead read = key_read_of_timeout(timeout_ms);
    if (auto key = take_pending(read)) return key;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
            wait_ms = static_cast<int>(std::max<long long>(0, timeout_ms - spent));
        }
        // Held bytes of a possible answer become keys when their rest does not come.
        int poll_ms = wait_ms;
        if (answers_outstanding_ && late_answers_.holding()) {
            const auto hold =
                std::chrono::duration_cast<std::chrono::milliseconds>(hold_until_ - now).count();
            const int hold_ms = static_cast<int>(std::max<long long>(0, hold) + 1);
            if (poll_ms < 0 || hold_ms < poll_ms) poll_ms = hold_ms;
        }
        // The rest of an unfinished sequence is waited for only so long; a read cut short
        // goes on at once (its rest may wait inside ncurses, where poll does not see it).
        if (decoder_.holding()) {
            const auto hold =
                std::chrono::duration_cast<std::chrono::milliseconds>(held_until_ - now).count();
            const int hold_ms = static_cast<int>(std::max<long long>(0, hold) + 1);
            if (poll_ms < 0 || hold_ms < poll_ms) poll_ms = hold_ms;
        }
        if (read_cut_) poll_ms = 0;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, poll_ms);
        // Hung up (POLLHUP, with POLLIN or without), failed, or nothing to read but the end.
        if ((ready > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != POLLIN) ||
            (ready < 0 && errno != EINTR))
            terminal_gone();
        take_signals();
        // Also after a signal: ncurses reports a new size only when asked for a key.
        if (!read_input() && ready > 0 && input_at_end()) terminal_gone();
        draw();
        if (auto key = take_pending(read)) return key;
        if (wait_ms == 0 || (ready == 0 && poll_ms == wait_ms)) return std::nullopt;
    }
}

void TerminalHost::terminal_gone() {
    // End as a hang-up would; where SIGHUP is ignored, end the program all the same (status 1,
    // on the file list and in play alike) rather than wait on a terminal that can never answer.
    std::raise(SIGHUP);
    restore();  // first: the ending's own drawing then finds no terminal to write to
    platform::end_program(hang_up_status);
}

void TerminalHost::program_ending(int /*status*/) {
    draw();
    restore();
}

void TerminalHost::restore() {
    if (!active_) {
        put_back_file_flags();
        return;
    }
    active_ = false;
    if (note_.empty()) note_ = output_->note();
    arm_restore(false);
    write_terminal(restore_bytes_);  // ncurses does not know the colours we set
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    put_back_terminal_modes();
    put_back_file_flags();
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
