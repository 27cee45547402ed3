// The terminal's character picture as a person sees it: the real rupa in a tmux pane of
// 80 x 25 with RUPA_GRAPHICS=cells, captured with its colours and compared with goldens
// (RUPA_UPDATE_GOLDENS=1 writes them), each colour change written as {foreground|background}. The
// clock shows real time, so its cells (columns 0 to 13 of rows 6 to 10) are left out; its look is
// tested from graphics memory.
#include <gtest/gtest.h>

#ifdef RUPA_TERMINAL_BIN

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/commands.h"
#include "support/test_machine.h"
#include "support/text_search.h"

namespace {

using rupa_test::lines_of;

constexpr auto patience = std::chrono::seconds(10);
constexpr auto poll = std::chrono::milliseconds(40);
// Between the two equal captures that show a screen has been drawn, when there is no golden
// to wait for.
constexpr auto settle = std::chrono::milliseconds(300);
const std::string golden_directory = std::string(RUPA_SOURCE_DIR) + "/tests/golden/terminal-cells/";

std::string output_of(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

class TerminalCells : public ::testing::Test {
  protected:
    void SetUp() override {
        if (output_of("tmux -V 2>/dev/null").empty()) GTEST_SKIP() << "tmux is not installed";
        for (const char* name : {"CASTLE.RUR", "HOUSE.RUR"}) {
            std::ifstream in(std::string(RUPA_SOURCE_DIR) + "/puzzles/" + name, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            scratch_.write(name, bytes.str());
        }
        socket_ = scratch_.path() + "/tmux";
        const std::string command = "cd " + rupa_test::shell_quoted(scratch_.path()) +
                                    " && LC_ALL=C.UTF-8 COLORTERM=truecolor RUPA_GRAPHICS=cells " +
                                    rupa_test::shell_quoted(RUPA_TERMINAL_BIN) +
                                    " 77777777777; exec sleep 600";
        ASSERT_EQ(std::system((tmux() + " new-session -d -s cells -x 80 -y 25 " +
                               rupa_test::shell_quoted(command))
                                  .c_str()),
                  0);
        started_ = true;
    }
    void TearDown() override {
        if (started_) output_of(tmux() + " kill-server 2>/dev/null");
    }
    std::string tmux() const {
        return "tmux -S " + rupa_test::shell_quoted(socket_) + " -f /dev/null";
    }
    void keys(const std::string& names) const {
        output_of(tmux() + " send-keys -t cells " + names);
    }
    std::string capture(bool escapes) const {
        return output_of(tmux() + " capture-pane -p -N -t cells" + (escapes ? " -e" : ""));
    }
    bool wait_for(const std::string& text) const {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < end) {
            if (capture(false).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(poll);
        }
        return false;
    }
    // A captured line in a form that depends only on what each cell shows: a space's foreground
    // is left out (tmux keeps whatever was set when it was written), and colours are written
    // wherever they change.
    // The colours carry from line to line, as tmux writes them; each line starts with its own.
    static std::string canonical(const std::string& line) {
        std::string foreground, background, out, shown_foreground = "?", shown_background = "?";
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\n') {
                out += '\n';
                shown_foreground = shown_background = "?";
                ++i;
                continue;
            }
            if (line[i] == '\x1B' && i + 1 < line.size() && line[i + 1] == '[') {
                const std::size_t end = line.find('m', i);
                if (end == std::string::npos) break;
                std::vector<std::string> parts;
                std::istringstream in(line.substr(i + 2, end - i - 2));
                for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
                if (parts.empty()) parts.push_back("0");
                for (std::size_t k = 0; k < parts.size(); ++k) {
                    const std::string& p = parts[k];
                    if ((p == "38" || p == "48") && k + 1 < parts.size()) {
                        const std::size_t count = parts[k + 1] == "2" ? 4 : 2;
                        std::string colour;
                        for (std::size_t n = k + 1; n <= k + count && n < parts.size(); ++n)
                            colour += parts[n] + ";";
                        (p == "38" ? foreground : background) = colour;
                        k += count;
                    } else if (p == "0") {
                        foreground.clear();
                        background.clear();
                    } else if (p == "39") {
                        foreground.clear();
                    } else if (p == "49") {
                        background.clear();
                    } else {
                        foreground += "+" + p;  // any other attribute shows as part of the text
                    }
                }
                i = end + 1;
                continue;
            }
            std::size_t length = 1;
            while (i + length < line.size() &&
                   (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80)
                ++length;
            const std::string glyph = line.substr(i, length);
            const std::string fg = glyph != " "              ? foreground
                                   : shown_foreground == "?" ? std::string()
                                                             : shown_foreground;
            if (fg != shown_foreground || background != shown_background)
                out += "{" + fg + "|" + background + "}";
            shown_foreground = fg;
            shown_background = background;
            out += glyph;
            i += length;
        }
        return out;
    }
    // The pane with colours, the clock's rows only from column 14 on and as plain text.
    std::string picture() const {
        const std::vector<std::string> coloured = lines_of(canonical(capture(true)));
        const std::vector<std::string> plain = lines_of(capture(false));
        std::string out;
        for (std::size_t row = 0; row < coloured.size(); ++row) {
            if (row >= 6 && row <= 10 && row < plain.size()) {
                out += "clock row, from column 14: " + columns_from(plain[row], 14) + "\n";
                continue;
            }
            out += coloured[row] + "\n";
        }
        return out;
    }
    static std::string columns_from(const std::string& line, int column) {
        std::size_t i = 0;
        for (int c = 0; c < column && i < line.size(); ++c) {
            ++i;
            while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
        }
        return line.substr(i);
    }
    void expect_golden(const std::string& name) const {
        const std::string path = golden_directory + name;
        if (std::getenv("RUPA_UPDATE_GOLDENS")) {
            // The pane once it has stopped changing: a slow build draws a screen in steps.
            std::string shown = picture();
            const auto end = std::chrono::steady_clock::now() + patience;
            for (std::string before; shown != before && std::chrono::steady_clock::now() < end;) {
                before = shown;
                std::this_thread::sleep_for(settle);
                shown = picture();
            }
            std::ofstream(path, std::ios::binary) << shown;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream golden;
        golden << in.rdbuf();
        // Waits for the screen to be drawn as the golden shows it, however slowly it comes.
        std::string shown = picture();
        const auto end = std::chrono::steady_clock::now() + patience;
        while (shown != golden.str() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(poll);
            shown = picture();
        }
        EXPECT_EQ(shown, golden.str()) << name;
    }

    rupa_test::ScratchDirectory scratch_;
    std::string socket_;
    bool started_ = false;
};

// The file list, then the 27 x 30 castle with filled and crossed cells in a line (F X F X F),
// under each other, and the cursor; the help screen; the file list after F over the wiped play
// area, whose box must end in clean edges.
TEST_F(TerminalCells, Screens) {
    ASSERT_TRUE(wait_for("HOUSE.RUR")) << capture(false);
    expect_golden("file-list.txt");
    keys("Enter");
    ASSERT_TRUE(wait_for("  1   1  ")) << capture(false);
    expect_golden("castle-empty.txt");
    keys("z Right x Right z Right x Right z Down x Left z Left x Left z Down Down z Right x");
    ASSERT_TRUE(wait_for("  3   4  ")) << capture(false);
    expect_golden("castle-marks.txt");
    keys("F1");
    ASSERT_TRUE(wait_for("ＨＥＬＰ")) << capture(false);
    expect_golden("help.txt");
    keys("c");
    ASSERT_TRUE(wait_for("縦のヒント")) << capture(false);
    keys("f");
    ASSERT_TRUE(wait_for("HOUSE.RUR")) << capture(false);
    expect_golden("file-list-after-f.txt");
}

}  // namespace

#endif
