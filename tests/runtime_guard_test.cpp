// The real rupa binary in a tmux pane, left alone on the play screen: its clock must go on
// changing while no key comes, and its waiting must not burn a core. A wait for input that
// never times out stops the clock; one that times out at once spins.
#include <gtest/gtest.h>

#ifdef RUPA_TERMINAL_BIN

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

constexpr auto patience = std::chrono::seconds(10);
constexpr auto poll_interval = std::chrono::milliseconds(40);
// The clock shows every new second, so two seconds see at least one change.
constexpr auto clock_change_within = std::chrono::seconds(2);
// A busy loop uses the whole core; the waiting program uses well under a percent of it.
constexpr double idle_seconds = 5.0;
constexpr double most_core_share = 0.05;
constexpr const char* session = "guard";
constexpr const char* colours = "77777777777";
constexpr const char* empty_square = "\x81\xA0";  // □
// Where the play screen shows the time: HH:MM:SS from row 6, column 3.
constexpr int time_row = 6;
constexpr int time_column = 3;
constexpr int time_length = 8;

// Runs a program; true when it exited with 0. Its standard output goes to output.
bool run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The 5 x 4 sample puzzle.
std::string sample_puzzle() {
    std::string row;
    for (int i = 0; i < 5; ++i) row += empty_square;
    return "Sample\r\n" + row + " 2,1\r\n" + row + " 1\r\n" + row + " 3\r\n" + row + " 1,1\r\n" +
           " 1 2 1 2 2\r\n" + " 2 1\r\n";
}

bool is_time(const std::string& text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Processor time the process has used so far, user and system, in seconds; negative when
// it cannot be read. The name field may hold spaces and parentheses: the fields after the
// last ')' are the third on.
double processor_seconds(int pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    // Fields 3 (state) to 13 come before utime (14) and stime (15).
    for (int number = 3; number <= 13; ++number) fields >> field;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return -1;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class RuntimeGuard : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!run({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
        setenv("LC_ALL", "C.UTF-8", 1);
        char name[] = "/tmp/rupa-guard-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        scratch_ = name;
        std::ofstream(scratch_ / "SAMPLE.RUR", std::ios::binary) << sample_puzzle();
    }
    void TearDown() override {
        if (started_) tmux({"kill-server"});
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }

    bool tmux(std::vector<std::string> arguments, std::string* output = nullptr) const {
        arguments.insert(arguments.begin(),
                         {"tmux", "-S", (scratch_ / "tmux").string(), "-f", "/dev/null"});
        return run(arguments, output);
    }

    // rupa in an 80 x 25 pane, its process id written beside the puzzle.
    void start() {
        const std::string command = "cd " + quoted(scratch_.string()) +
                                    " && sh -c 'echo $$ > rupa.pid; exec \"$0\" \"$@\"' " +
                                    quoted(RUPA_TERMINAL_BIN) + " " + colours + "; exec sleep 600";
        ASSERT_TRUE(tmux({"new-session", "-d", "-s", session, "-x", "80", "-y", "25", command}))
            << "tmux did not start";
        started_ = true;
    }

    std::vector<std::string> capture() const {
        std::string text;
        tmux({"capture-pane", "-p", "-t", session}, &text);
        std::vector<std::string> lines;
        std::size_t begin = 0;
        for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
            lines.push_back(text.substr(begin, end - begin));
        return lines;
    }

    static std::string screen(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Up to the deadline, until the pane shows what is looked for; the last capture either way.
    bool wait_for(const std::function<bool(const std::vector<std::string>&)>& shown,
                  steady_clock::duration within, std::vector<std::string>* last) const {
        const auto deadline = steady_clock::now() + within;
        for (;;) {
            *last = capture();
            if (shown(*last)) return true;
            if (steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(poll_interval);
        }
    }

    // The time shown on the play screen; the rows above it hold only single-width characters
    // up to that column, so bytes and columns agree there.
    static std::string shown_time(const std::vector<std::string>& lines) {
        if (static_cast<int>(lines.size()) <= time_row) return {};
        const std::string& line = lines[time_row];
        if (line.size() < static_cast<std::size_t>(time_column + time_length)) return {};
        return line.substr(time_column, time_length);
    }

    // From the file list into the game.
    void open_sample() {
        std::vector<std::string> lines;
        ASSERT_TRUE(
            wait_for([](const auto& l) { return contains(l, "SAMPLE.RUR"); }, patience, &lines))
            << screen(lines);
        ASSERT_TRUE(tmux({"send-keys", "-t", session, "Enter"}));
        ASSERT_TRUE(wait_for([](const auto& l) { return contains(l, "Sample"); }, patience, &lines))
            << screen(lines);
    }

    int rupa_pid() const { return std::atoi(read_file(scratch_ / "rupa.pid").c_str()); }

    fs::path scratch_;
    bool started_ = false;
};

TEST_F(RuntimeGuard, IdleOnThePlayScreenTheClockGoesOnAndTheCoreRests) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open_sample());
    const int pid = rupa_pid();
    ASSERT_GT(pid, 0);

    std::vector<std::string> lines = capture();
    const std::string first = shown_time(lines);
    EXPECT_TRUE(wait_for(
        [&](const auto& l) {
            const std::string now = shown_time(l);
            return is_time(now) && now != first;
        },
        clock_change_within, &lines))
        << "no new time within 2 s after \"" << first << "\"\n"
        << screen(lines);

    const double before = processor_seconds(pid);
    ASSERT_GE(before, 0) << "no /proc/" << pid << "/stat";
    const auto start = steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    const double after = processor_seconds(pid);
    const double wall = std::chrono::duration<double>(steady_clock::now() - start).count();
    ASSERT_GE(after, 0) << "rupa ended while idle\n" << screen(capture());
    EXPECT_LT((after - before) / wall, most_core_share)
        << after - before << " s of processor time in " << wall << " s idle";
    EXPECT_TRUE(is_time(shown_time(capture()))) << screen(capture());
}

}  // namespace

#endif  // RUPA_TERMINAL_BIN
