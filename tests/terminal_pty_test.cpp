// The real rupa on a pseudo-terminal that misbehaves as terminals met in the field do: left
// non-blocking by another program, stalled, or claiming a size no screen has.
#include <gtest/gtest.h>

#ifdef RUPA_TERMINAL_BIN

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

constexpr auto patience = std::chrono::seconds(10);
constexpr const char* colours = "77777777777";
constexpr int columns = 80;
constexpr int rows = 25;
constexpr unsigned short huge_side = 65535;

winsize size_of(unsigned short lines, unsigned short width) {
    winsize size{};
    size.ws_row = lines;
    size.ws_col = width;
    return size;
}

// How rupa is started on the pseudo-terminal.
struct PtyStart {
    // The shell makes the terminal non-blocking first, as another program sharing it might.
    bool nonblocking = false;
    // SIGHUP ignored for the shell and rupa, as (trap '' HUP; rupa) does.
    bool ignore_hang_up = false;
    // NAME=VALUE set, or NAME alone unset, after the usual settings.
    std::vector<std::string> environment;
};

// rupa under a shell of our own on a fresh pseudo-terminal. After rupa ends the shell writes
// whether the terminal is still non-blocking and rupa's status ("AFTER nonblock=0|1
// status=N"), and the status alone into the file rupa.status of the folder.
class Pty {
  public:
    Pty(const std::string& directory, winsize size, bool nonblocking)
        : Pty(directory, size, PtyStart{nonblocking, false, {}}) {}
    Pty(const std::string& directory, winsize size, const PtyStart& start) {
        std::fflush(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ != 0) return;
        if (chdir(directory.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("RUPA_GRAPHICS", "cells", 1);
        unsetenv("TMUX");
        unsetenv("STY");
        unsetenv("RUPA_MOUSE");
        for (const std::string& setting : start.environment) {
            const std::size_t equals = setting.find('=');
            if (equals == std::string::npos)
                unsetenv(setting.c_str());
            else
                setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        if (start.ignore_hang_up) signal(SIGHUP, SIG_IGN);
        if (start.nonblocking)
            fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        const pid_t rupa = fork();
        if (rupa == 0) {
            execl(RUPA_TERMINAL_BIN, RUPA_TERMINAL_BIN, colours, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(rupa, &status, 0);
        const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (FILE* file = std::fopen("rupa.status", "w")) {
            std::fprintf(file, "%d\n", ended);
            std::fclose(file);
        }
        // Blocking again to be sure the line gets out, after reading what rupa left.
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        fcntl(STDOUT_FILENO, F_SETFL, flags & ~O_NONBLOCK);
        std::printf("\r\nAFTER nonblock=%d status=%d\r\n", (flags & O_NONBLOCK) != 0 ? 1 : 0,
                    ended);
        std::fflush(stdout);
        _exit(0);
    }
    ~Pty() {
        // The shell and rupa alike: one that never ends must not outlive the test.
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);  // should it not have made its own session yet
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }
    const std::string& output() const { return output_; }
    void send(const std::string& bytes) const {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "cannot type into the terminal";
    }
    // More than the terminal's input buffer holds, as fast as rupa takes it, reading what it
    // draws meanwhile (so neither side waits on the other); a failure, not a hang, should rupa
    // stop reading.
    void flood(const std::string& bytes) {
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::size_t sent = 0;
        while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            const ssize_t written = write(master_, bytes.data() + sent, bytes.size() - sent);
            if (written > 0) sent += static_cast<std::size_t>(written);
            if (sent < bytes.size() && !pump(10)) break;
        }
        fcntl(master_, F_SETFL, flags);
        if (sent < bytes.size())
            ADD_FAILURE() << "the terminal took " << sent << " of " << bytes.size() << " bytes";
    }
    void resize(winsize size) const { ioctl(master_, TIOCSWINSZ, &size); }
    // The terminal goes away: its master side is closed, as a terminal window closing does.
    void close_terminal() {
        close(master_);
        master_ = -1;
    }
    // Whether the shell (so rupa before it) has ended within patience.
    bool ended() {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // To the shell and rupa alike, as a closing terminal emulator would.
    void signal_all(int signal_number) const { kill(-pid_, signal_number); }

    // Reads until the text appears after `from` (an offset into the output), or patience ends.
    bool wait_for(const std::string& text, std::size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (output_.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !pump(50)) break;
        }
        return output_.find(text, from) != std::string::npos;
    }
    // Reads until nothing has come for quiet_ms.
    void drain(int quiet_ms) {
        while (pump(quiet_ms) && got_) {
        }
    }

  private:
    bool pump(int timeout_ms) {
        got_ = false;
        pollfd input{master_, POLLIN, 0};
        if (poll(&input, 1, timeout_ms) < 0) return false;
        if ((input.revents & POLLIN) == 0) return (input.revents & (POLLHUP | POLLERR)) == 0;
        char buffer[65536];
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(count));
        got_ = true;
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool got_ = false;
    std::string output_;
};

// The 80 x 25 characters a terminal shows after these bytes: cursor moves, erases and text;
// every other sequence is passed over.
std::vector<std::string> screen_after(const std::string& bytes) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::vector<std::vector<std::string>> cells(rows, std::vector<std::string>(columns, " "));
    int row = 0, column = 0;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
                   static_cast<unsigned char>(bytes[end]) <= 0x3F)
                ++end;
            if (end >= bytes.size()) break;
            const std::string parameters = bytes.substr(i + 2, end - i - 2);
            if (bytes[end] == 'H') {
                int r = 1, col = 1;
                std::sscanf(parameters.c_str(), "%d;%d", &r, &col);
                row = std::min(std::max(r, 1), rows) - 1;
                column = std::min(std::max(col, 1), columns) - 1;
            } else if (bytes[end] == 'J' && parameters == "2") {
                for (auto& line : cells) line.assign(columns, " ");
            }
            i = end + 1;
            continue;
        }
        if (c == 0x1B) {
            i += 2;  // ESC and one byte: keypad modes and the like
            continue;
        }
        if (c < 0x20) {
            if (c == '\r') column = 0;
            if (c == '\n' && row + 1 < rows) ++row;
            ++i;
            continue;
        }
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, bytes.data() + i, bytes.size() - i, &state);
        if (length == 0 || length > bytes.size() - i) {
            state = {};
            ++i;
            continue;
        }
        const bool two = wcwidth(wide) == 2;
        if (column < columns) cells[row][column] = bytes.substr(i, length);
        if (two && column + 1 < columns) cells[row][column + 1] = "";  // covered
        column += two ? 2 : 1;
        if (column > columns) column = columns;
        i += length;
    }
    std::vector<std::string> lines;
    for (const auto& line : cells) {
        std::string text;
        for (const std::string& cell : line) text += cell;
        lines.push_back(text);
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The screen but for the clock, which shows the time of day: its digits and face are in the
// margin left of the board, text cells 0..12 of rows 5..12.
std::vector<std::string> without_clock(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        std::string line = lines[row];
        if (row >= 5 && row <= 12) {
            // Drop the first 13 characters (the clock's cells are all one column wide).
            std::mbstate_t state{};
            std::size_t i = 0;
            for (int n = 0; n < 13 && i < line.size(); ++n) {
                wchar_t wide = 0;
                const std::size_t length =
                    std::mbrtowc(&wide, line.data() + i, line.size() - i, &state);
                if (length == 0 || length > line.size() - i) break;
                i += length;
            }
            line = line.substr(i);
        }
        kept.push_back(line);
    }
    return kept;
}

class TerminalPty : public ::testing::Test {
  protected:
    void SetUp() override { scratch_.write("SAMPLE.RUR", rupa_test::sample_puzzle()); }
    rupa_test::ScratchDirectory scratch_;
};

// The help screen, opened and closed many times while the terminal reads nothing, then opened.
std::string help_toggles() {
    std::string keys;
    for (int i = 0; i < 60; ++i) keys += "\x1BOPc";
    return keys + "\x1BOP";
}

// Left non-blocking, the terminal still gets every frame whole, even while it reads nothing
// for a while; and it is left non-blocking, as found.
TEST_F(TerminalPty, ANonBlockingTerminalLosesNothing) {
    std::vector<std::string> reference;
    {
        Pty pty(scratch_.path(), size_of(rows, columns), false);
        ASSERT_TRUE(pty.started());
        ASSERT_TRUE(pty.wait_for("SAMPLE.RUR"));
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for("Sample"));
        pty.send(help_toggles());
        pty.drain(500);
        reference = without_clock(screen_after(pty.output()));
        pty.send("cq");
        ASSERT_TRUE(pty.wait_for("AFTER nonblock=0 status=1"));
    }
    Pty pty(scratch_.path(), size_of(rows, columns), true);
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("SAMPLE.RUR"));
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for("Sample"));
    pty.send(help_toggles());
    // A stalled terminal: far more than its buffer holds is drawn meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    pty.drain(500);
    const std::vector<std::string> shown = without_clock(screen_after(pty.output()));
    EXPECT_EQ(joined(shown), joined(reference));
    const std::size_t end = pty.output().size();
    pty.send("cq");
    EXPECT_TRUE(pty.wait_for("AFTER nonblock=1 status=1", end))
        << "not left as found: " << pty.output().substr(end);
}

// A size ncurses cannot take, claimed during the game and from the start: the game goes on and
// shows as on the largest size ncurses takes (doubled, so its letters in their full-width
// forms, each placed on its own: the file list's full stop, and the title's "m"), and the
// terminal is put back at the end.
TEST_F(TerminalPty, AnAbsurdSizeKeepsTheGame) {
    for (const bool from_start : {false, true}) {
        SCOPED_TRACE(from_start ? "from the start" : "during the game");
        Pty pty(scratch_.path(),
                from_start ? size_of(huge_side, huge_side) : size_of(rows, columns), false);
        ASSERT_TRUE(pty.started());
        ASSERT_TRUE(pty.wait_for(from_start ? "．" : "SAMPLE.RUR"));
        if (!from_start) {
            pty.resize(size_of(huge_side, huge_side));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::size_t mark = pty.output().size();
        pty.send("\r");
        EXPECT_TRUE(pty.wait_for("ｍ", mark)) << "the game did not open";
        mark = pty.output().size();
        pty.resize(size_of(rows, columns));
        pty.send("\x1BOP");
        EXPECT_TRUE(pty.wait_for("\x1B[2J", mark)) << "no full frame at the size come back";
        pty.drain(300);
        EXPECT_NE(joined(screen_after(pty.output())).find("ＨＥＬＰ"), std::string::npos)
            << joined(screen_after(pty.output()));
        mark = pty.output().size();
        pty.send("cq");
        const bool ended = pty.wait_for("AFTER nonblock=0 status=1", mark);
        EXPECT_TRUE(ended) << pty.output().substr(pty.output().size() - 300);
        EXPECT_NE(pty.output().find("\x1B[?1049l", mark), std::string::npos)
            << "the alternate screen was not left";
    }
}

std::string status_written(const rupa_test::ScratchDirectory& scratch) {
    std::string status = scratch.read("rupa.status");
    if (!status.empty() && status.back() == '\n') status.pop_back();
    return status.empty() ? "(none)" : status;
}

// The terminal goes away while SIGHUP is ignored, as (trap '' HUP; rupa) and a closed window
// leave it: rupa ends with status 1, on the file list and in play alike, rather than spin on a
// terminal that reads nothing ever again.
TEST_F(TerminalPty, ATerminalGoneWhileHangUpsAreIgnoredEndsTheProgram) {
    for (const bool in_play : {false, true}) {
        SCOPED_TRACE(in_play ? "in play" : "on the file list");
        std::remove((scratch_.path() + "/rupa.status").c_str());
        Pty pty(scratch_.path(), size_of(rows, columns), PtyStart{false, true, {}});
        ASSERT_TRUE(pty.started());
        ASSERT_TRUE(pty.wait_for("SAMPLE.RUR"));
        if (in_play) {
            pty.send("\r");
            ASSERT_TRUE(pty.wait_for("Sample"));
        }
        pty.drain(200);
        pty.close_terminal();
        EXPECT_TRUE(pty.ended()) << "rupa still runs on a terminal that is gone";
        EXPECT_EQ(status_written(scratch_), "1");
    }
}

// A terminal that cannot show the ANSI sequences rupa draws with, and no TERM at all: refused
// with a line that says how to run, status 2, and not one escape sent to it.
TEST_F(TerminalPty, ATerminalTypeItCannotDrawOnIsRefused) {
    struct Case {
        const char* name;
        const char* setting;
        const char* said;
    } cases[] = {
        {"dumb", "TERM=dumb", "the terminal type dumb has no ANSI cursor addressing"},
        {"vt52", "TERM=vt52", "the terminal type vt52 has no ANSI cursor addressing"},
        {"unset", "TERM", "TERM is not set"},
        {"empty", "TERM=", "TERM is not set"},
        {"unknown", "TERM=no-such-terminal",
         "the terminal type no-such-terminal is not one terminfo knows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(scratch_.path(), size_of(rows, columns), PtyStart{false, false, {c.setting}});
        ASSERT_TRUE(pty.started());
        ASSERT_TRUE(pty.wait_for("AFTER nonblock=0 status=2")) << pty.output();
        const std::string said = pty.output().substr(0, pty.output().find("\r\nAFTER"));
        EXPECT_EQ(said.rfind(std::string("rupa: ") + c.said, 0), 0u) << said;
        EXPECT_NE(said.find("TERM=xterm-256color"), std::string::npos) << said;
        EXPECT_NE(said.find("rupa-headless"), std::string::npos) << said;
        EXPECT_EQ(said.find('\x1B'), std::string::npos) << "escapes sent: " << said;
    }
}

// FIFOs where rupa reads the fonts (pictures forced, so that it needs them at once) or writes
// its byte count do not hold the start: the file list comes, in characters, and the game
// plays. A regular byte-count file still gets the count.
TEST_F(TerminalPty, FifosWhereItsFilesBelongDoNotHoldTheStart) {
    const std::string fonts = scratch_.path() + "/fonts";
    ASSERT_EQ(mkdir(fonts.c_str(), 0755), 0);
    for (const char* name : {"shnm8x16r.pcf.gz", "shnmk16.pcf.gz"})
        ASSERT_EQ(mkfifo((fonts + "/" + name).c_str(), 0644), 0);
    const std::string fifo = scratch_.path() + "/count.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string cache = "XDG_CACHE_HOME=" + scratch_.path() + "/cache";
    struct Case {
        const char* name;
        std::vector<std::string> environment;
    } cases[] = {
        {"fonts", {"RUPA_GRAPHICS=sixel", "RUPA_FONT_DIR=" + fonts, cache}},
        {"fonts, kitty", {"RUPA_GRAPHICS=kitty", "RUPA_FONT_DIR=" + fonts, cache}},
        {"byte count", {"RUPA_BYTE_COUNT_FILE=" + fifo}},
        {"regular byte count", {"RUPA_BYTE_COUNT_FILE=" + scratch_.path() + "/count.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(scratch_.path(), size_of(rows, columns), PtyStart{false, false, c.environment});
        ASSERT_TRUE(pty.started());
        if (!pty.wait_for("SAMPLE.RUR")) {
            ADD_FAILURE() << "no file list";
            continue;
        }
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for("Sample"));
        pty.send("cq");
        EXPECT_TRUE(pty.wait_for("AFTER nonblock=0 status=1"));
    }
    const std::string count = scratch_.read("count.txt");
    EXPECT_GT(std::strtoull(count.c_str(), nullptr, 10), 1000u) << count;
}

bool has(const std::string& haystack, const std::string& needle, std::size_t from = 0) {
    return haystack.find(needle, from) != std::string::npos;
}

constexpr const char* mouse_on = "\x1B[?1006h";
constexpr const char* mouse_off = "\x1B[?1006l";

// The terminal's mouse reports play: in cells a character's upper board row, with ALT its
// lower; once the terminal says it reports pixels, the pixel's own row. The mode goes off at
// the end.
TEST_F(TerminalPty, MouseReportsChangeTheCellsTheyHit) {
    winsize size = size_of(rows, columns);
    size.ws_xpixel = 640;  // 8 x 16 pixel cells
    size.ws_ypixel = 400;
    Pty pty(scratch_.path(), size, false);
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("SAMPLE.RUR"));
    ASSERT_TRUE(pty.wait_for(mouse_on));
    // The first name stands on text row 5 (terminal row 6), from column 22.
    pty.send("\x1B[<0;23;6M\x1B[<0;23;6m");
    ASSERT_TRUE(pty.wait_for("Sample"));
    // Board cell (c, r) is text column 15 + c; its rows pair up in text rows: row 1 is the lower
    // half of text row 5, row 2 the upper half of text row 6, row 3 its lower half.
    pty.send("\x1B[<8;17;6M\x1B[<8;17;6m");                // ALT: the lower row, (1, 1)
    pty.send("\x1B[<2;18;7M\x1B[<2;18;7m");                // right: (2, 2) crossed
    pty.send("\x1B[<8;17;7M\x1B[<40;20;7M\x1B[<8;20;7m");  // a drag from (1, 3) to (4, 3)
    pty.send("\x1B[?1016;1$y");                            // pixels from now on
    pty.send("\x1B[<0;164;118M\x1B[<0;164;118m");          // (5, 4)'s middle pixel
    pty.send("w");
    for (int i = 0; i < 100 && rupa_test::saved_cells(scratch_.read("SAMPLE.RSR")).size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t mark = pty.output().size();
    pty.send("q");
    ASSERT_TRUE(pty.wait_for("AFTER nonblock=0 status=1", mark));
    EXPECT_EQ(rupa_test::saved_cells(scratch_.read("SAMPLE.RSR")), "#..../.x.../####./....#");
    EXPECT_TRUE(has(pty.output(), mouse_off, mark)) << "the mouse mode was left on";
}

// Over the PC-98 picture the reports go through its place and scale: here a picture at scale
// 1, five cells in from the left of a terminal 90 cells wide.
TEST_F(TerminalPty, MouseReportsOnThePictureGoThroughItsPlace) {
#ifndef RUPA_HAVE_PICTURE
    GTEST_SKIP() << "built without the picture: the terminal shows only characters";
#endif
    winsize size = size_of(rows, 90);
    size.ws_xpixel = 720;
    size.ws_ypixel = 400;
    Pty pty(scratch_.path(), size, PtyStart{false, false, {"RUPA_GRAPHICS=kitty"}});
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for(mouse_on));
    ASSERT_TRUE(pty.wait_for("\x1B_G"));           // the picture is drawn
    pty.send("\x1B[<0;28;6M\x1B[<0;28;6m");        // a cell: the first name, text column 22
    pty.send("\x1B[?1016;1$y");                    // pixels from now on
    pty.send("\x1B[<0;172;94M\x1B[<0;172;94m");    // (1, 1)
    pty.send("\x1B[<2;180;102M\x1B[<2;180;102m");  // (2, 2) crossed
    pty.send("w");
    for (int i = 0; i < 100 && rupa_test::saved_cells(scratch_.read("SAMPLE.RSR")).size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.send("q");
    ASSERT_TRUE(pty.wait_for("AFTER nonblock=0 status=1"));
    EXPECT_EQ(rupa_test::saved_cells(scratch_.read("SAMPLE.RSR")), "#..../.x.../...../.....");
}

// Mouse reports that pile up (a slow link, a fast drag while the program is busy) come in reads
// cut anywhere, inside a report too: a flood of them, valid or broken off, written at once,
// neither ends the game nor types a key, and a click inside it still lands.
TEST_F(TerminalPty, AFloodOfMouseReportsNeitherQuitsNorTypes) {
    Pty pty(scratch_.path(), size_of(rows, columns), false);
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("SAMPLE.RUR"));
    ASSERT_TRUE(pty.wait_for(mouse_on));
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for("Sample"));
    std::string motion;
    for (int i = 0; i < 400; ++i) motion += "\x1B[<35;100;10M";  // motion with no button
    pty.flood(motion);
    pty.drain(300);
    EXPECT_FALSE(has(pty.output(), "AFTER")) << "the game ended";
    // A right click on (2, 2) past the first 4,096 bytes, then reports broken off, of the wrong
    // shape, with intermediates or with control codes, each followed at once by the next.
    std::string broken;
    // Control codes and DEL (which ncurses makes its Backspace key) go with the report they are
    // in: the space after them would fill the cursor's cell.
    const std::vector<std::string> pieces = {
        "\x1B[<35;100", "\x1B[<0;;7M", "\x1B[<0;5;5$M",   "\x1B[<",       "\x1B[<0;1;1;1M",
        "\x1B[M",       "\x1B[<35;1",  "\x1B[<0;5\x7f M", "\x1B[<2;\r M", "\x1B[<\x18 5;5M"};
    for (int i = 0; i < 700; ++i) broken += pieces[i % pieces.size()];
    pty.flood(motion + "\x1B[<2;18;7M\x1B[<2;18;7m" + broken + motion);
    pty.drain(300);
    EXPECT_FALSE(has(pty.output(), "AFTER")) << "the game ended";
    const std::size_t mark = pty.output().size();
    pty.send("wq");
    EXPECT_TRUE(pty.wait_for("AFTER nonblock=0 status=1", mark));
    EXPECT_EQ(rupa_test::saved_cells(scratch_.read("SAMPLE.RSR")), "...../.x.../...../.....")
        << joined(screen_after(pty.output().substr(0, mark)));
}

// RUPA_MOUSE=0 leaves the mouse to the terminal: no mode asked for, and a report that comes
// all the same is no key.
TEST_F(TerminalPty, NoMouseModeWhenSetToZero) {
    Pty pty(scratch_.path(), size_of(rows, columns), PtyStart{false, false, {"RUPA_MOUSE=0"}});
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("SAMPLE.RUR"));
    pty.send("\x1B[<0;23;6M\x1B[<0;23;6m");
    pty.drain(300);
    EXPECT_FALSE(has(pty.output(), "Sample")) << "the click chose the puzzle";
    pty.send("\x1B");
    ASSERT_TRUE(pty.wait_for("AFTER nonblock=0 status=1"));
    for (const char* mode : {"\x1B[?1000h", "\x1B[?1002h", "\x1B[?1006h", "\x1B[?1016h"})
        EXPECT_FALSE(has(pty.output(), mode)) << "asked for " << mode + 2;
}

// A signal that ends the program turns the mouse mode off first.
TEST_F(TerminalPty, AnEndingSignalTurnsTheMouseModeOff) {
    Pty pty(scratch_.path(), size_of(rows, columns), false);
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for(mouse_on));
    ASSERT_TRUE(pty.wait_for("SAMPLE.RUR"));
    const std::size_t mark = pty.output().size();
    pty.signal_all(SIGTERM);
    EXPECT_TRUE(pty.wait_for(mouse_off, mark)) << pty.output().substr(mark);
}

}  // namespace

#endif  // RUPA_TERMINAL_BIN
