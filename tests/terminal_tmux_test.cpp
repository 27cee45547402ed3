// The terminal player as a person meets it: the real rupa binary in a tmux pane, keys sent by
// name, the pane read back.
#include <gtest/gtest.h>

#ifdef RUPA_TERMINAL_BIN

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/commands.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using std::chrono::steady_clock;

constexpr auto patience = std::chrono::seconds(10);
constexpr auto poll_interval = std::chrono::milliseconds(40);
constexpr const char* session = "rupa";
constexpr const char* colours = "77777777777";    // every text role white
constexpr const char* empty_square = "\x81\xA0";  // □
int sessions_started = 0;

// The 5 x 4 sample: a title, four rows of empty squares with their clues, two column lines.
std::string sample_puzzle(const std::string& title = "Sample") {
    std::string row;
    for (int i = 0; i < 5; ++i) row += empty_square;
    return title + "\r\n" + row + " 2,1\r\n" + row + " 1\r\n" + row + " 3\r\n" + row + " 1,1\r\n" +
           " 1 2 1 2 2\r\n" + " 2 1\r\n";
}

// The terminal columns of a captured line: one string per column, a wide character in the first
// of its two, as tmux lays them out.
std::vector<std::string> columns_of(const std::string& line) {
    std::vector<std::string> columns;
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < line.size()) {
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, line.data() + i, line.size() - i, &state);
        if (length == 0 || length > line.size() - i) break;
        columns.push_back(line.substr(i, length));
        if (wcwidth(wide) == 2) columns.emplace_back();
        i += length;
    }
    return columns;
}

// Text of a captured line from a column on, for a number of columns.
std::string at(const std::string& line, int column, int count) {
    const std::vector<std::string> columns = columns_of(line);
    std::string text;
    for (int c = column; c < column + count; ++c)
        text += c < static_cast<int>(columns.size()) ? (columns[c].empty() ? "" : columns[c]) : " ";
    return text;
}

class TerminalTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!rupa_test::run_command({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
        // Both tmux and the widths computed here count columns the way C.UTF-8 does.
        setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_CTYPE, "C.UTF-8");
        scratch_.write("SAMPLE.RUR", sample_puzzle());
    }
    void TearDown() override {
        if (started_) tmux({"kill-server"});
    }

    bool tmux(std::vector<std::string> arguments, std::string* output = nullptr) const {
        arguments.insert(arguments.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
        return rupa_test::run_command(arguments, output);
    }

    // Starts rupa in a pane of this size, from a shell that notes the terminal's modes before
    // and after, the exit status, and rupa's process id. prefix goes before rupa (variables).
    void start(const std::string& prefix = "", int width = 80, int height = 25,
               const std::string& arguments = colours) {
        // A server of its own each time: a new one on the socket of one just killed can fail.
        if (started_) tmux({"kill-server"});
        // In the scratch directory, so that nothing is left behind.
        socket_ = scratch_.path() + "/tmux-" + std::to_string(++sessions_started);
        const std::string command = "cd " + rupa_test::shell_quoted(scratch_.path()) +
                                    " && stty -a > stty.before; " + prefix +
                                    " sh -c 'echo $$ > rupa.pid; exec \"$0\" \"$@\"' " +
                                    rupa_test::shell_quoted(RUPA_TERMINAL_BIN) + " " + arguments +
                                    "; echo EXIT=$?; stty -a > stty.after; exec sleep 600";
        ASSERT_TRUE(tmux({"new-session", "-d", "-s", session, "-x", std::to_string(width), "-y",
                          std::to_string(height), command}))
            << "tmux did not start";
        started_ = true;
    }

    void keys(const std::vector<std::string>& names) const {
        std::vector<std::string> arguments = {"send-keys", "-t", session};
        arguments.insert(arguments.end(), names.begin(), names.end());
        ASSERT_TRUE(tmux(arguments));
    }

    std::vector<std::string> capture(bool escapes = false) const {
        std::string text;
        std::vector<std::string> arguments = {"capture-pane", "-p", "-t", session};
        if (escapes) arguments.push_back("-e");
        tmux(arguments, &text);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    // Waits until the pane shows what the test looks for; the last capture either way.
    bool wait_for(const std::function<bool(const std::vector<std::string>&)>& shown,
                  std::vector<std::string>* last = nullptr) const {
        const auto deadline = steady_clock::now() + patience;
        std::vector<std::string> lines;
        for (;;) {
            lines = capture();
            if (shown(lines) || steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(poll_interval);
        }
        if (last) *last = lines;
        return shown(lines);
    }
    bool wait_for_text(const std::string& text, std::vector<std::string>* last = nullptr) const {
        return wait_for([&](const auto& lines) { return contains(lines, text); }, last);
    }
    bool wait_for_at(int row, int column, const std::string& text,
                     std::vector<std::string>* last = nullptr) const {
        return wait_for(
            [&](const auto& lines) {
                return row < static_cast<int>(lines.size()) &&
                       at(lines[row], column, static_cast<int>(columns_of(text).size())) == text;
            },
            last);
    }
    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string screen(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    // From the file list into the game with the sample.
    // top, left: where the picture's first row and column are on the pane.
    void open_sample(int top = 0, int left = 0) {
        std::vector<std::string> lines;
        ASSERT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
        keys({"Enter"});
        ASSERT_TRUE(wait_for_at(top + 12, left + 3, "  1   1  ", &lines)) << screen(lines);
    }

    int rupa_pid() const {
        const std::string text = scratch_.read("rupa.pid");
        return text.empty() ? -1 : std::atoi(text.c_str());
    }

    void expect_terminal_as_found(const std::string& exit_line) const {
        std::vector<std::string> lines;
        const auto exited = [&](const std::vector<std::string>& shown) {
            for (std::string line : shown) {
                while (!line.empty() && line.back() == ' ') line.pop_back();
                if (line == exit_line) return true;
            }
            return false;
        };
        EXPECT_TRUE(wait_for(exited, &lines)) << screen(lines);
        EXPECT_FALSE(contains(lines, "SAMPLE.RUR")) << "the game's screen is still shown\n"
                                                    << screen(lines);
        ASSERT_TRUE(wait_for([&](const auto&) { return !scratch_.read("stty.after").empty(); }));
        EXPECT_EQ(scratch_.read("stty.before"), scratch_.read("stty.after"));
        // The shell's cursor is visible again: tmux reports it per pane.
        std::string cursor;
        tmux({"display-message", "-p", "-t", session, "#{cursor_flag}"}, &cursor);
        EXPECT_EQ(cursor, "1\n");
        std::string alternate;
        tmux({"display-message", "-p", "-t", session, "#{alternate_on}"}, &alternate);
        EXPECT_EQ(alternate, "0\n");
    }

    rupa_test::ScratchDirectory scratch_;
    std::string socket_;
    bool started_ = false;
};

TEST_F(TerminalTmux, PlayScreenShowsTheGame) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open_sample());
    const std::vector<std::string> lines = capture();
    ASSERT_GE(lines.size(), 25u);
    EXPECT_NE(lines[1].find("ルパタイル"), std::string::npos) << screen(lines);
    EXPECT_EQ(at(lines[3], 14, 6), "Sample") << screen(lines);
    EXPECT_EQ(at(lines[3], 49, 4), "1  2") << "column clues of column 1\n" << screen(lines);
    EXPECT_EQ(at(lines[14], 49, 4), "2  1") << "row clues of row 1\n" << screen(lines);
    EXPECT_EQ(at(lines[6], 47, 30), std::string(30, '-')) << screen(lines);
    // The PC-98's full-width characters keep their two columns even where the terminal draws
    // them narrow: the rule still starts at column 47 below the heading at 51.
    EXPECT_EQ(at(lines[1], 51, 1), "‥") << screen(lines);
}

// SHIFT+Up reaches the program as 0105h, which no command takes; CTRL+E is Up.
TEST_F(TerminalTmux, ShiftUpIsIgnoredAndCtrlEMovesUp) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open_sample());
    keys({"S-Up", "C-e"});
    std::vector<std::string> lines;
    EXPECT_TRUE(wait_for_at(12, 3, "  1   4  ", &lines)) << "one step up, wrapped\n"
                                                         << screen(lines);
    keys({"C-x", "C-d"});
    EXPECT_TRUE(wait_for_at(12, 3, "  2   1  ", &lines)) << "CTRL+X down, CTRL+D right\n"
                                                         << screen(lines);
    keys({"Down", "Right", "S-Right", "C-Down"});
    EXPECT_TRUE(wait_for_at(12, 3, "  3   2  ", &lines)) << screen(lines);
}

// The editing keys: x marks the cursor's cell, INS/DEL shift the row, ROLL UP/DOWN the column.
// Board cell (1, 1) is the lower half of terminal cell (5, 16); (2, 1) of (5, 17); (1, 2) the
// upper half of (6, 16). A crossed cell shows as a solid half.
TEST_F(TerminalTmux, EditingKeysReachTheProgram) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open_sample());
    std::vector<std::string> lines;
    keys({"x", "IC"});
    EXPECT_TRUE(wait_for_at(5, 17, "\u2584", &lines)) << "INS moved the cross right\n"
                                                      << screen(lines);
    keys({"DC", "Right"});
    EXPECT_TRUE(wait_for_at(5, 16, "\u2584", &lines)) << "DEL moved it back\n" << screen(lines);
    keys({"Left", "NPage", "Right"});
    EXPECT_TRUE(wait_for_at(6, 16, "\u2580", &lines)) << "ROLL UP moved it down\n" << screen(lines);
    keys({"Left", "PPage", "Right"});
    EXPECT_TRUE(wait_for_at(5, 16, "\u2584", &lines)) << "ROLL DOWN moved it up\n" << screen(lines);
    keys({"BSpace", "Home", "Left"});
    EXPECT_TRUE(wait_for_at(12, 3, "  1   1  ", &lines)) << "BS and HOME do nothing here\n"
                                                         << screen(lines);
    for (const char* help : {"End", "F1"}) {
        keys({help});
        EXPECT_TRUE(wait_for_text("ＨＥＬＰ", &lines)) << help << "\n" << screen(lines);
        keys({"c"});
        EXPECT_TRUE(wait_for_text("縦のヒント", &lines)) << help << "\n" << screen(lines);
    }
    keys({"Escape"});
    expect_terminal_as_found("EXIT=1");
}

// A whole game: marks, W saves beside the puzzle, F goes back to the list that now holds the
// saved game, and choosing it brings the marks back.
TEST_F(TerminalTmux, SaveAndResumeThroughTheFileList) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open_sample());
    std::vector<std::string> lines;
    keys({"z", "Right", "w"});
    EXPECT_TRUE(wait_for([&](const auto&) { return !scratch_.read("SAMPLE.RSR").empty(); }))
        << "W wrote no saved game";
    EXPECT_EQ(scratch_.read("SAMPLE.RSR").substr(0, 14), "Sample\r\n5\r\n4\r\n");
    keys({"f"});
    EXPECT_TRUE(wait_for_text("SAMPLE.RSR", &lines)) << screen(lines);
    keys({"Up", "Enter"});
    EXPECT_TRUE(wait_for_at(12, 3, "  1   1  ", &lines)) << screen(lines);
    // The filled cell (1, 1) is under the cursor block: move away and it shows grey.
    keys({"Right"});
    EXPECT_TRUE(wait_for_at(18, 47, "  1", &lines)) << "the run of row 1 is back\n"
                                                    << screen(lines);
    keys({"q"});
    expect_terminal_as_found("EXIT=1");
}

TEST_F(TerminalTmux, QuitLeavesTheTerminalAsFound) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open_sample());
    keys({"q"});
    expect_terminal_as_found("EXIT=1");
}

struct SignalCase {
    const char* name;
    int signal_number;
};

TEST_F(TerminalTmux, EndingSignalsLeaveTheTerminalAsFound) {
    const SignalCase cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},
                                {"SIGQUIT", SIGQUIT}, {"SIGSEGV", SIGSEGV}, {"SIGABRT", SIGABRT}};
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((scratch_.path() + "/stty.after").c_str());
        std::remove((scratch_.path() + "/rupa.pid").c_str());
        ASSERT_NO_FATAL_FAILURE(start("ulimit -c 0;"));
        ASSERT_NO_FATAL_FAILURE(open_sample());
        const int pid = rupa_pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, c.signal_number), 0);
        expect_terminal_as_found("EXIT=" + std::to_string(128 + c.signal_number));
    }
}

// The terminal is written UTF-8 whatever the locale says.
TEST_F(TerminalTmux, NonUtf8LocaleStillShowsTheTitle) {
    for (const char* lang : {"ja_JP.eucJP", "POSIX"}) {
        SCOPED_TRACE(lang);
        ASSERT_NO_FATAL_FAILURE(start(std::string("LC_ALL= LC_CTYPE= LANG=") + lang + " "));
        std::vector<std::string> lines;
        ASSERT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
        EXPECT_TRUE(contains(lines, "ルパタイル")) << screen(lines);
        EXPECT_TRUE(contains(lines, "縦のヒント")) << screen(lines);
    }
}

TEST_F(TerminalTmux, SmallTerminalShowsANoteUntilResized) {
    ASSERT_NO_FATAL_FAILURE(start("", 70, 20));
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for_text("80 x 21", &lines)) << screen(lines);
    EXPECT_TRUE(contains(lines, "70 x 20")) << screen(lines);
    EXPECT_FALSE(contains(lines, "SAMPLE.RUR")) << screen(lines);
    ASSERT_TRUE(tmux({"resize-window", "-t", session, "-x", "80", "-y", "25"}));
    EXPECT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
    EXPECT_FALSE(contains(lines, "80 x 21")) << screen(lines);
    EXPECT_TRUE(contains(lines, "ルパタイル")) << screen(lines);
    // Keys went to the game all along, and still do.
    keys({"Enter"});
    EXPECT_TRUE(wait_for_at(12, 3, "  1   1  ", &lines)) << screen(lines);
}

// A larger terminal shows the picture in its middle, and black around it where the terminal's
// own background would be.
TEST_F(TerminalTmux, ALargerTerminalCentresThePictureInBlack) {
    ASSERT_NO_FATAL_FAILURE(start("", 100, 30));
    ASSERT_NO_FATAL_FAILURE(open_sample(2, 10));
    const std::vector<std::string> lines = capture();
    EXPECT_EQ(at(lines[5], 24, 6), "Sample") << screen(lines);
    EXPECT_FALSE(contains(lines, "ROLL UP")) << "no room for the key legend\n" << screen(lines);
    // 256 colours in tmux: black is colour 16, from the first cell on, and no cell anywhere
    // keeps the terminal's own background (tmux's capture carries colours from line to line).
    const std::vector<std::string> coloured = capture(true);
    ASSERT_EQ(coloured.size(), 30u);
    EXPECT_EQ(coloured[0].rfind("\x1B[48;5;16m", 0), 0u) << coloured[0];
    for (std::size_t line = 0; line < coloured.size(); ++line)
        EXPECT_EQ(coloured[line].find("49m"), std::string::npos) << line << ": " << coloured[line];
    // A click lands where the cell is drawn: board cell (2, 2) on line 2 + 6, column 10 + 17.
    ASSERT_TRUE(tmux({"send-keys", "-t", session, "-l", "\x1B[<0;28;9M\x1B[<0;28;9m"}));
    std::vector<std::string> after;
    EXPECT_TRUE(wait_for_at(14, 13, "  2   2  ", &after)) << screen(after);
}

// Where the terminal has room right of the picture, the help screen's PC-98 key names are
// explained there, and stay after every full frame (the help screen and back); the two are
// centred together.
TEST_F(TerminalTmux, AWideTerminalShowsTheKeyLegendBesideThePicture) {
    ASSERT_NO_FATAL_FAILURE(start("", 110, 25));
    ASSERT_NO_FATAL_FAILURE(open_sample(0, 2));
    std::vector<std::string> lines;
    EXPECT_TRUE(wait_for_at(3, 84, "ROLL UP    Page Down", &lines)) << screen(lines);
    EXPECT_EQ(at(lines[5], 84, 18), "HELP       End, F1") << screen(lines);
    EXPECT_EQ(at(lines[3], 16, 6), "Sample") << screen(lines);
    keys({"End"});
    EXPECT_TRUE(wait_for_text("ＨＥＬＰ", &lines)) << screen(lines);
    EXPECT_TRUE(wait_for_at(1, 84, "INS        Insert", &lines)) << screen(lines);
}

// A title made of terminal commands shows as characters and commands nothing.
TEST_F(TerminalTmux, EscapeBytesInATitleAreHarmless) {
    scratch_.write("SAMPLE.RUR", sample_puzzle("\x1B[2JX\x1B]0;owned\x07Y\x1B[31mZ"));
    ASSERT_NO_FATAL_FAILURE(start("RUPA_TERMINAL_COLOURS=256"));
    ASSERT_NO_FATAL_FAILURE(open_sample());
    std::vector<std::string> lines = capture();
    EXPECT_TRUE(contains(lines, "[2JX")) << screen(lines);
    EXPECT_TRUE(contains(lines, "]0;owned Y [31mZ")) << "BEL shows as a blank\n" << screen(lines);
    EXPECT_TRUE(contains(lines, "ルパタイル")) << "the screen was not cleared\n" << screen(lines);
    std::string title;
    tmux({"display-message", "-p", "-t", session, "#{pane_title}"}, &title);
    EXPECT_EQ(title.find("owned"), std::string::npos) << title;
    // No red text anywhere: the SGR in the title was not obeyed.
    for (const std::string& line : capture(true))
        EXPECT_EQ(line.find("\x1B[31m"), std::string::npos) << line;
}

// Multiplexers take a query they do not know for a window title: rupa asks them only what they
// understand, so the pane's title is the same before, during and after.
TEST_F(TerminalTmux, NoQueryLeavesATraceInAMultiplexer) {
    constexpr const char* title = "title-before-rupa";
    const struct {
        const char* name;
        const char* environment;
    } cases[] = {
        {"TMUX set", "TERM=xterm-256color"},
        {"STY set (screen)", "env -u TMUX STY=4242.pts-0.host TERM=xterm-256color"},
        {"TERM=screen", "env -u TMUX TERM=screen-256color"},
        {"TERM=tmux", "env -u TMUX TERM=tmux-256color"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((scratch_.path() + "/stty.after").c_str());
        ASSERT_NO_FATAL_FAILURE(
            start(std::string("printf '\\033]2;") + title + "\\033\\\\'; " + c.environment + " "));
        const auto pane_title = [&] {
            std::string text;
            tmux({"display-message", "-p", "-t", session, "#{pane_title}"}, &text);
            return text;
        };
        std::vector<std::string> lines;
        ASSERT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
        // Answers that come are read in the input wait: once the clock has gone on a second,
        // the program has waited for input since the answers it asked for came back.
        const auto time_shown = [](const std::vector<std::string>& now) {
            static const std::regex time("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
            std::smatch found;
            for (const std::string& line : now)
                if (std::regex_search(line, found, time)) return found.str();
            return std::string();
        };
        const std::string first_time = time_shown(lines);
        ASSERT_TRUE(
            wait_for([&](const auto& now) { return time_shown(now) != first_time; }, &lines))
            << screen(lines);
        EXPECT_EQ(pane_title(), std::string(title) + "\n") << "while rupa runs";
        keys({"Enter"});
        EXPECT_TRUE(wait_for_at(12, 3, "  1   1  ", &lines)) << "answers reached the game\n"
                                                             << screen(lines);
        keys({"q"});
        expect_terminal_as_found("EXIT=1");
        EXPECT_EQ(pane_title(), std::string(title) + "\n") << "after rupa quit";
        for (const std::string& line : capture())
            EXPECT_EQ(line.find("Gi=31"), std::string::npos) << line;
    }
}

// A forced image mode that tmux cannot pass on: the board in characters, the pane's title left
// alone, and one line on standard error once rupa has ended. Debian's tmux shows no sixel.
TEST_F(TerminalTmux, AForcedModeTmuxCannotPassOnIsRefused) {
    constexpr const char* title = "title-before-rupa";
    for (const char* mode : {"kitty", "sixel"}) {
        SCOPED_TRACE(mode);
        std::remove((scratch_.path() + "/stty.after").c_str());
        ASSERT_NO_FATAL_FAILURE(start(std::string("printf '\\033]2;") + title +
                                      "\\033\\\\'; RUPA_GRAPHICS=" + mode + " 2>stderr.txt "));
        const auto pane_title = [&] {
            std::string text;
            tmux({"display-message", "-p", "-t", session, "#{pane_title}"}, &text);
            return text;
        };
        ASSERT_NO_FATAL_FAILURE(open_sample());
        std::vector<std::string> lines;
        EXPECT_TRUE(wait_for_at(5, 16, "\u28E4\u2804", &lines))
            << "the board in characters, the cursor on an empty cell\n"
            << screen(lines);
        EXPECT_EQ(pane_title(), std::string(title) + "\n") << "while rupa runs";
        keys({"q"});
        expect_terminal_as_found("EXIT=1");
        EXPECT_EQ(pane_title(), std::string(title) + "\n") << "after rupa quit";
        const std::string errors = scratch_.read("stderr.txt");
        EXPECT_EQ(errors.find(std::string("rupa: RUPA_GRAPHICS=") + mode + ": tmux "), 0u)
            << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

// xterm's default size, and tmux's in a 25-line terminal; tmux's status line in a 24-line one
// (23), two status lines (22), and 21: the program's screens leave their first and last rows
// blank, so these show everything.
TEST_F(TerminalTmux, TwentyOneToTwentyFourLinesPlayTheWholeGame) {
    for (int height : {24, 23, 22, 21}) {
        SCOPED_TRACE(std::to_string(height) + " lines");
        ASSERT_NO_FATAL_FAILURE(start("", 80, height));
        ASSERT_NO_FATAL_FAILURE(open_sample());
        std::vector<std::string> lines = capture();
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(height)) << screen(lines);
        EXPECT_FALSE(contains(lines, "80 x 21")) << "the note instead of the game\n"
                                                 << screen(lines);
        EXPECT_NE(lines[1].find("ルパタイル"), std::string::npos) << "the top row is shown\n"
                                                                  << screen(lines);
        EXPECT_EQ(at(lines[3], 14, 6), "Sample") << screen(lines);
        EXPECT_EQ(at(lines[14], 49, 4), "2  1") << screen(lines);
        keys({"Down", "z"});
        EXPECT_TRUE(wait_for_at(12, 3, "  1   2  ", &lines)) << screen(lines);
        EXPECT_EQ(at(lines[18], 49, 1), "1") << "the runs under the row's clues\n" << screen(lines);
        keys({"End"});
        EXPECT_TRUE(wait_for_text("ＨＥＬＰ", &lines)) << screen(lines);
        EXPECT_TRUE(contains(lines, "ROLLDOWN")) << "the help screen's last row\n" << screen(lines);
        keys({"c", "q"});
        expect_terminal_as_found("EXIT=1");
    }
    // One line less is too small.
    ASSERT_NO_FATAL_FAILURE(start("", 80, 20));
    std::vector<std::string> lines;
    EXPECT_TRUE(wait_for_text("80 x 21", &lines)) << screen(lines);
    EXPECT_TRUE(contains(lines, "80 x 20")) << screen(lines);
}

// Inside tmux, rupa draws in the colours tmux says the session's clients show: a client taken
// for eight colours (TERM=xterm where tmux found out nothing more) gets the eight, in which
// fills, crosses and the cursor stay apart; one with RGB gets direct colour. tmux here is a
// stand-in on the pane's PATH that gives the answer a test wants.
TEST_F(TerminalTmux, TheColoursAreWhatTmuxsClientsShow) {
    ASSERT_EQ(mkdir((scratch_.path() + "/fake-tmux").c_str(), 0755), 0);
    scratch_.write("fake-tmux/tmux",
                   "#!/bin/sh\nprintf '$5\\n$5\\t%s\\t%s\\n' \"$FEATURES\" \"$CLIENT_TERM\"\n");
    ASSERT_EQ(chmod((scratch_.path() + "/fake-tmux/tmux").c_str(), 0755), 0);
    struct Case {
        const char* what;
        const char* features;
        const char* client_term;
        const char* present;  // in the pane's colours
        const char* absent;
    } cases[] = {
        {"eight colours", "bpaste,ccolour,clipboard,cstyle,focus,title", "xterm", "\x1B[4", ";5;"},
        {"RGB", "256,RGB,title", "xterm", ";2;", ";5;"},
        {"256 by the client's terminfo", "title", "xterm-256color", ";5;", ";2;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start("PATH=" + rupa_test::shell_quoted(scratch_.path()) +
                                      "/fake-tmux:$PATH FEATURES=" + c.features +
                                      " CLIENT_TERM=" + c.client_term));
        ASSERT_NO_FATAL_FAILURE(open_sample());
        keys({"z", "Right", "x", "Right", "z", "Down"});
        std::vector<std::string> lines;
        ASSERT_TRUE(wait_for_at(12, 3, "  3   2  ", &lines)) << screen(lines);
        std::string coloured;
        for (const std::string& line : capture(true)) coloured += line + "\n";
        EXPECT_NE(coloured.find(c.present), std::string::npos) << coloured;
        EXPECT_EQ(coloured.find(c.absent), std::string::npos) << coloured;
        keys({"q"});
        expect_terminal_as_found("EXIT=1");
    }
}

// A lone argument is the program's colour string, even one that looks like an option: only
// --help, -h and --version are the player's own.
TEST_F(TerminalTmux, AnOptionLikeColourStringIsTheProgramsOwn) {
    ASSERT_NO_FATAL_FAILURE(start("", 80, 25, "--colours"));
    std::vector<std::string> lines;
    EXPECT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
}

// With no arguments every colour is black, as the original's; once it ends one line says why.
// With a colour string, nothing is said.
TEST_F(TerminalTmux, NoColourStringIsExplainedAtTheEnd) {
    for (const std::string arguments : {"", "75640006304"}) {
        SCOPED_TRACE(arguments);
        std::remove((scratch_.path() + "/stty.after").c_str());
        ASSERT_NO_FATAL_FAILURE(start("2>stderr.txt", 80, 25, arguments));
        std::vector<std::string> lines;
        ASSERT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
        keys({"Escape"});
        expect_terminal_as_found("EXIT=1");
        const std::string errors = scratch_.read("stderr.txt");
        if (arguments.empty()) {
            EXPECT_EQ(errors,
                      "rupa: every colour was black because no colour string was given; try "
                      "rupa-play, or rupa 75640006304\n");
        } else {
            EXPECT_EQ(errors, "");
        }
    }
}

TEST_F(TerminalTmux, ArgumentsArePassedToTheProgram) {
    // Four arguments show the usage screen, with its own command line.
    ASSERT_NO_FATAL_FAILURE(start("", 80, 25, "1 2 3 4"));
    std::vector<std::string> lines;
    EXPECT_TRUE(wait_for_text("RUPA.EXE n [/N]", &lines)) << screen(lines);
    keys({"z"});
    expect_terminal_as_found("EXIT=1");
}

// A client attached to the session from a terminal of our own, as a person's terminal is: what
// is written to it reaches tmux as that terminal's input, mouse reports included. What tmux
// writes to it is read all the time, so that tmux never waits on a full terminal.
class AttachedClient {
  public:
    explicit AttachedClient(const std::string& socket) {
        winsize size{};
        size.ws_row = 26;  // the pane's 25 lines and the status line
        size.ws_col = 80;
        std::fflush(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            unsetenv("TMUX");
            execlp("tmux", "tmux", "-S", socket.c_str(), "-f", "/dev/null", "attach-session", "-t",
                   session, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ > 0) reader_ = std::thread([this] { drain(); });
    }
    ~AttachedClient() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    AttachedClient(const AttachedClient&) = delete;
    AttachedClient& operator=(const AttachedClient&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }
    void send(const std::string& bytes) const {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "cannot type into the client's terminal";
    }
    // Whether tmux has written this to the client's terminal, within patience.
    bool wrote(const std::string& bytes) const {
        const auto deadline = steady_clock::now() + patience;
        while (steady_clock::now() < deadline) {
            if (has_written(bytes)) return true;
            std::this_thread::sleep_for(poll_interval);
        }
        return has_written(bytes);
    }
    bool has_written(const std::string& bytes) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return output_.find(bytes) != std::string::npos;
    }

  private:
    void drain() {
        char buffer[4096];
        while (!stop_) {
            pollfd output{master_, POLLIN, 0};
            if (poll(&output, 1, 50) <= 0) continue;
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) break;
            const std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string output_;
    std::thread reader_;
};

// Inside tmux the mouse reaches rupa whether tmux's mouse option is off (tmux passes the pane's
// mouse modes on to the player's terminal) or on (tmux takes the mouse and hands a pane that
// asks for it its reports): rupa asks the pane for button and drag reports in SGR form, a click
// on a name chooses it and one on the board moves the cursor there. At the end the modes are
// off.
TEST_F(TerminalTmux, TheMouseComesThroughTmux) {
    for (const char* option : {"off", "on"}) {
        SCOPED_TRACE(std::string("tmux's mouse ") + option);
        ASSERT_NO_FATAL_FAILURE(start());
        std::vector<std::string> lines;
        ASSERT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
        const auto modes = [&] {
            std::string flags;
            tmux({"display-message", "-p", "-t", session, "#{mouse_button_flag}#{mouse_sgr_flag}"},
                 &flags);
            return flags;
        };
        EXPECT_EQ(modes(), "11\n") << "drag and SGR reports asked for";
        ASSERT_TRUE(tmux({"set-option", "-g", "mouse", option}));
        const AttachedClient client(socket_);
        ASSERT_TRUE(client.started());
        ASSERT_TRUE(client.wrote("\x1B[?1006h")) << "the player's terminal was not asked";
        client.send("\x1B[<0;23;6M\x1B[<0;23;6m");  // the first name: text row 5, column 22
        EXPECT_TRUE(wait_for_at(12, 3, "  1   1  ", &lines)) << "the click chose no puzzle\n"
                                                             << screen(lines);
        client.send("\x1B[<0;18;7M\x1B[<0;18;7m");  // board cell (2, 2): text column 17, row 6
        EXPECT_TRUE(wait_for_at(12, 3, "  2   2  ", &lines)) << screen(lines);
        keys({"q"});
        expect_terminal_as_found("EXIT=1");
        EXPECT_EQ(modes(), "00\n") << "the mouse modes were left on";
    }
}

// Left and right clicks in turn along a board row, at once and a tenth of a second apart: each
// lands. tmux takes a press of another button just after a click for the start of a double
// click and passes on only its release.
TEST_F(TerminalTmux, EveryClickLandsInAnyOrderAndPace) {
    for (const char* option : {"off", "on"}) {
        SCOPED_TRACE(std::string("tmux's mouse ") + option);
        std::remove((scratch_.path() + "/SAMPLE.RSR").c_str());
        ASSERT_NO_FATAL_FAILURE(start());
        std::vector<std::string> lines;
        ASSERT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
        ASSERT_TRUE(tmux({"set-option", "-g", "mouse", option}));
        const AttachedClient client(socket_);
        ASSERT_TRUE(client.started());
        ASSERT_TRUE(client.wrote("\x1B[?1006h")) << "the player's terminal was not asked";
        client.send("\x1B[<0;23;6M\x1B[<0;23;6m");  // the first name
        ASSERT_TRUE(wait_for_at(12, 3, "  1   1  ", &lines)) << screen(lines);
        // Board cell (c, 2) is terminal column 16 + c of row 7, (c, 4) of row 8.
        for (const auto& [row, gap] : {std::pair{7, 0}, std::pair{8, 100}})
            for (int column = 1; column <= 4; ++column) {
                const std::string button = column % 2 == 1 ? "0" : "2";
                const std::string at =
                    ";" + std::to_string(16 + column) + ";" + std::to_string(row);
                client.send("\x1B[<" + button + at + "M\x1B[<" + button + at + "m");
                std::this_thread::sleep_for(std::chrono::milliseconds(gap));
            }
        client.send("wq");  // behind the clicks, through the same terminal
        expect_terminal_as_found("EXIT=1");
        EXPECT_EQ(rupa_test::saved_cells(scratch_.read("SAMPLE.RSR")), "...../#x#x./...../#x#x.");
    }
}

// RUPA_MOUSE=0: the pane is asked for no mouse reports.
TEST_F(TerminalTmux, NoMouseModeWhenTurnedOff) {
    ASSERT_NO_FATAL_FAILURE(start("RUPA_MOUSE=0"));
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for_text("SAMPLE.RUR", &lines)) << screen(lines);
    std::string flags;
    tmux({"display-message", "-p", "-t", session,
          "#{mouse_standard_flag}#{mouse_button_flag}#{mouse_any_flag}#{mouse_sgr_flag}"},
         &flags);
    EXPECT_EQ(flags, "0000\n");
}

}  // namespace

#endif  // RUPA_TERMINAL_BIN
