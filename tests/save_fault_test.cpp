// Saving when the disk, the directory or the process fails: the previous saved game is never
// destroyed, and a save that failed never passes for one that worked. The write-failure
// sequence shows its message, waits for a key and goes back to play with the game as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/key_names.h"
#include "host/screen_dump.h"
#include "host/scripted_host.h"
#include "platform/machine.h"
#include "state/system.h"
#include "support/child_process.h"
#include "support/disk_files.h"
#include "support/puzzle_files.h"
#include "support/soak_engine.h"
#include "support/test_machine.h"

namespace {

using rupa_test::names_on_disk;

constexpr int board_width = 27, board_height = 30;
constexpr std::size_t saved_lines =
    3 + board_width * board_height + board_width * 14 + board_height * 16;
// The list holds X.RSR, then X.RUR: these keys choose the puzzle, mark a cell and save.
constexpr const char* mark_and_save = "DOWN RETURN z W";
// A saved game of the large board whose clues are all -32768: more than a write buffer holds.
const std::string old_game = rupa_soak::saved_game_text(
    "Old", board_width, board_height,
    [](int i) { return i < board_width * board_height ? i % 3 : -32768; });
constexpr int message_row = 21, message_column = 40, message_width = 23;

// What is wrong with a saved game of the large board; "" when it is complete.
std::string saved_game_fault(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) return "a last line without CR LF";
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    if (lines.size() != saved_lines) return std::to_string(lines.size()) + " lines";
    if (lines[1] != std::to_string(board_width) || lines[2] != std::to_string(board_height))
        return "another size";
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::string& value = lines[i];
        const std::size_t digits = value.find_first_not_of('-') == 1 ? 1 : 0;
        if (value.size() == digits ||
            value.find_first_not_of("0123456789", digits) != std::string::npos)
            return "line " + std::to_string(i + 1) + " is no number: " + value;
        if (i < 3 + board_width * board_height && value != "0" && value != "1" && value != "2")
            return "a cell of " + value;
    }
    return {};
}

struct SaveRun {
    int status = -1;  // -1: the keys ran out, the program still ran
    std::vector<std::string> messages;
    std::vector<std::string> shown;
};

// Keys from a list; at each message's key wait it notes what the message row showed, and
// what the row showed whenever it was asked to show the screen and hold it.
SaveRun run_keys(const std::string& keys, std::function<void()> at_wait = {}) {
    SaveRun run;
    auto message_text = [] {
        return rupa_test::screen_text(message_row, message_column, message_width);
    };
    host::ScriptedHost::Hooks hooks;
    hooks.at_key_wait = [&](const host::KeyWait& wait) {
        if (wait.timeout_ms >= 0) return;
        run.messages.push_back(message_text());
        if (at_wait) at_wait();
    };
    hooks.at_show = [&](int) { run.shown.push_back(message_text()); };
    host::ScriptedHost script(keys, std::move(hooks));
    run.status = host::run_scripted(script, {"RUPA.EXE"}).status;
    platform::set_host(nullptr);
    return run;
}

const std::string failure_message = " 書き込みに失敗しました";

// The write-failure sequence ran to its end: the message shown to the host and held up, then
// one wait with the save name shown, and play again, the program still running.
void expect_write_failure(const SaveRun& run) {
    EXPECT_EQ(run.status, -1) << "the game goes on";
    EXPECT_EQ(run.shown, std::vector<std::string>{failure_message});
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0], "X.RSR" + std::string(message_width - 5, ' '));
    EXPECT_EQ(rupa_test::screen_text(message_row, message_column, message_width),
              std::string(message_width, ' '));
    EXPECT_FALSE(platform::machine().exit_status.has_value());
}

class SaveFaultTest : public rupa_test::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        directory_.write("X.RUR", rupa_test::blank_puzzle(board_width, board_height, "Large"));
        directory_.write("X.RSR", old_game);
    }

    // The old saved game is there as it was, and nothing else was left behind.
    void expect_old_game_kept() const {
        EXPECT_EQ(directory_.read("X.RSR"), old_game);
        EXPECT_EQ(names_on_disk(), (std::set<std::string>{"X.RSR", "X.RUR"}));
    }

    rupa_test::ScratchDirectory directory_;
};

TEST_F(SaveFaultTest, AFullDiskKeepsTheOldSavedGame) {
    // Saving the puzzle writes a small file; saving the old game again writes more than the
    // 8192 bytes of the write buffer, so that a write fails before the close.
    constexpr const char* save_the_puzzle = mark_and_save;
    constexpr const char* save_the_old_game = "RETURN z W";
    auto size_of_save = [](const char* keys) {
        rupa_test::ScratchDirectory elsewhere;
        elsewhere.write("X.RUR", rupa_test::blank_puzzle(board_width, board_height, "Large"));
        elsewhere.write("X.RSR", old_game);
        run_keys(keys);
        const std::string saved = elsewhere.read("X.RSR");
        EXPECT_EQ(saved_game_fault(saved), "");
        return static_cast<rlim_t>(saved.size());
    };
    const rlim_t small_save = size_of_save(save_the_puzzle);
    const rlim_t large_save = size_of_save(save_the_old_game);
    ASSERT_LT(small_save, 8192u);
    ASSERT_GT(large_save, 8192u);
    struct Case {
        const char* name;
        const char* keys;
        rlim_t limit;
        bool fits;
    };
    const Case cases[] = {
        {"no room at all", save_the_puzzle, 0, false},
        {"room for the title", save_the_puzzle, 8, false},
        {"room for half", save_the_puzzle, small_save / 2, false},
        {"one byte short", save_the_puzzle, small_save - 1, false},
        {"room for it exactly", save_the_puzzle, small_save, true},
        {"a write fails before the close", save_the_old_game, 4096, false},
        {"the first buffer fits, the last does not", save_the_old_game, 8192, false},
        {"a large save one byte short", save_the_old_game, large_save - 1, false},
        {"room for the large save", save_the_old_game, large_save, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        directory_.write("X.RSR", old_game);
        const int result = rupa_test::in_child([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {test.limit, test.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
            const SaveRun run = run_keys(std::string(test.keys) + " SPACE");
            if (test.fits) {
                EXPECT_EQ(run.status, -1) << "the game goes on after a save that worked";
                EXPECT_TRUE(run.messages.empty());
                EXPECT_TRUE(run.shown.empty());
            } else {
                expect_write_failure(run);
            }
            return rupa_test::child_checks_result();
        });
        EXPECT_EQ(result, 0);
        if (test.fits) {
            const std::string saved = directory_.read("X.RSR");
            EXPECT_EQ(saved_game_fault(saved), "");
            EXPECT_NE(saved, old_game);
            EXPECT_EQ(names_on_disk(), (std::set<std::string>{"X.RSR", "X.RUR"}));
        } else {
            expect_old_game_kept();
        }
    }
}

// After the failure and its key the game is where it was: the same screen as a game that never
// tried to save (the clock one second on, as the message held it up), and a save that works
// then writes the board the failed one would have written.
TEST_F(SaveFaultTest, AfterAFailedSaveTheGameGoesOnAndSavesTheSameBoard) {
    constexpr const char* play = "DOWN RETURN z RIGHT x DOWN DOWN z INS LEFT";
    struct Seen {
        std::string text, planes, saved;
    };
    auto seen_after = [](const std::string& keys, std::function<void()> at_wait) {
        run_keys(keys, std::move(at_wait));
        std::ifstream saved("X.RSR", std::ios::binary);
        return Seen{host::text_dump(), host::planes_dump(),
                    std::string(std::istreambuf_iterator<char>(saved), {})};
    };
    Seen expected;
    {
        rupa_test::ScratchDirectory elsewhere;
        elsewhere.write("X.RUR", rupa_test::blank_puzzle(board_width, board_height, "Large"));
        elsewhere.write("X.RSR", old_game);
        expected = seen_after(std::string(play) + " TICK W", {});
    }
    ASSERT_EQ(saved_game_fault(expected.saved), "");
    const int result = rupa_test::in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        // No room for a byte until the key that answers the message: then room enough.
        rlimit limit = {0, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        const auto make_room = [] {
            const rlimit room = {RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &room);
        };
        const Seen failed = seen_after(std::string(play) + " W SPACE", make_room);
        EXPECT_EQ(failed.saved, old_game) << "the failed save kept the old game";
        EXPECT_EQ(failed.text, expected.text);
        EXPECT_EQ(failed.planes, expected.planes);
        EXPECT_EQ(rupa_soak::key_definition_fault() == "", false) << "the keys are still ours";
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
        const Seen again = seen_after(std::string(play) + " W SPACE W", make_room);
        EXPECT_EQ(again.saved, expected.saved);
        EXPECT_EQ(again.text, expected.text);
        EXPECT_EQ(again.planes, expected.planes);
        return rupa_test::child_checks_result();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(names_on_disk(), (std::set<std::string>{"X.RSR", "X.RUR"}));
}

// A save the file service refuses: the failure sequence, and what was there stays as it was
// (a save name that is a directory stays one, with what it holds).
TEST_F(SaveFaultTest, WhatCannotBeWrittenKeepsTheOldSavedGame) {
    struct Case {
        const char* name;
        mode_t directory_mode;
        mode_t file_mode;
        bool name_is_a_directory;
    };
    const Case cases[] = {
        {"a read-only directory", 0555, 0644, false},
        // In a directory anyone may write, so that only the file stands in the way.
        {"a read-only saved game", 0777, 0444, false},
        {"a save name that is a directory", 0777, 0755, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all("X.RSR");
        if (test.name_is_a_directory) {
            ASSERT_TRUE(std::filesystem::create_directory("X.RSR"));
            std::filesystem::create_directory("X.RSR/inside");
        } else {
            directory_.write("X.RSR", old_game);
        }
        ASSERT_EQ(chmod("X.RSR", test.file_mode), 0);
        ASSERT_EQ(chmod(directory_.path().c_str(), test.directory_mode), 0);
        // Root writes everywhere: the program runs as an ordinary user.
        const int result = rupa_test::in_child([] {
            if (!rupa_test::become_ordinary_user()) return 10;
            expect_write_failure(run_keys(std::string(mark_and_save) + " SPACE"));
            return rupa_test::child_checks_result();
        });
        EXPECT_EQ(result, 0);
        ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
        if (test.name_is_a_directory) {
            EXPECT_TRUE(std::filesystem::is_directory("X.RSR/inside"));
            EXPECT_EQ(names_on_disk(), (std::set<std::string>{"X.RSR", "X.RUR"}));
            std::filesystem::remove_all("X.RSR");
            directory_.write("X.RSR", old_game);
        } else {
            ASSERT_EQ(chmod("X.RSR", 0644), 0);
            expect_old_game_kept();
        }
    }
}

// The save name a link of the player's own to their saved game in a folder they cannot write:
// the save writes that file in place, with no message; where the new game has no room, the
// write-failure sequence runs and the file keeps the old game whole.
TEST_F(SaveFaultTest, ThroughTheirOwnLinkIntoAFolderTheyCannotWriteTheGameIsSavedInPlace) {
    constexpr uid_t nobody = 65534;  // the ordinary user a root test plays as
    ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
    std::filesystem::create_directory("saves");
    std::filesystem::remove("X.RSR");
    ASSERT_EQ(symlink("saves/x.rsr", "X.RSR"), 0);
    ASSERT_TRUE(geteuid() != 0 || lchown("X.RSR", nobody, nobody) == 0);
    struct Case {
        const char* name;
        std::string old;
        rlim_t limit;
        bool saved;
    };
    const Case cases[] = {
        {"room for it", old_game, RLIM_INFINITY, true},
        {"room for the old bytes only", "old\r\n", 1000, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(chmod("saves", 0755), 0);
        directory_.write("saves/x.rsr", test.old);
        ASSERT_TRUE(geteuid() != 0 || chown("saves/x.rsr", nobody, nobody) == 0);
        ASSERT_EQ(chmod("saves", 0555), 0);
        const int result = rupa_test::in_child([&] {
            if (!rupa_test::become_ordinary_user()) return 10;
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {test.limit, test.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
            const SaveRun run = run_keys(std::string(mark_and_save) + " SPACE");
            if (test.saved) {
                EXPECT_EQ(run.status, -1);
                EXPECT_TRUE(run.shown.empty());
            } else {
                expect_write_failure(run);
            }
            return rupa_test::child_checks_result();
        });
        EXPECT_EQ(result, 0);
        ASSERT_EQ(chmod("saves", 0755), 0);
        const std::string saved = directory_.read("saves/x.rsr");
        if (test.saved) {
            EXPECT_EQ(saved_game_fault(saved), "");
            EXPECT_NE(saved, test.old);
        } else {
            EXPECT_EQ(saved, test.old);
        }
        EXPECT_TRUE(std::filesystem::is_symlink("X.RSR"));
        EXPECT_EQ(names_on_disk("saves"), std::set<std::string>{"x.rsr"});
    }
}

// Saves without end, each after a new mark, reporting every finished save through a pipe.
host::ScriptedHost::Hooks endless_saves(int report) {
    host::ScriptedHost::Hooks hooks;
    hooks.more = [report, last_was_save = false](const host::KeyWait& wait) mutable {
        static const char* const opening[] = {"DOWN", "RETURN"};
        static const char* const cycle[] = {"z", "RIGHT", "W", "x", "DOWN", "W", "c", "W"};
        const std::size_t given = wait.items_given;
        std::string name;
        if (given < 2) {
            name = opening[given];
        } else {
            if (last_was_save) {
                const char done = 1;
                if (write(report, &done, 1) != 1) _exit(20);
            }
            name = cycle[(given - 2) % (sizeof cycle / sizeof cycle[0])];
        }
        last_was_save = name == "W";
        return host::parse_key_name(name);
    };
    hooks.at_end = [](int) { _exit(21); };
    return hooks;
}

// Killed at random moments while it saves again and again, the program leaves either the old
// saved game or a complete new one, never a part of one.
TEST_F(SaveFaultTest, KilledWhileSavingLeavesAWholeSavedGame) {
    constexpr int kills = 150;
    constexpr unsigned safety_seconds = 60;  // a child the parent lost ends by itself
    std::mt19937 random(20240229);
    int new_games_seen = 0;
    int kills_during_a_write = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_ends[0]);
            alarm(safety_seconds);
            host::ScriptedHost saves(std::vector<host::ScriptItem>{}, endless_saves(pipe_ends[1]));
            host::run_scripted(saves, {"RUPA.EXE"});
            _exit(22);
        }
        close(pipe_ends[1]);
        // Some saves finished (none, now and then), then a moment into the next ones.
        const int saves_first = std::uniform_int_distribution<int>(0, 3)(random);
        int saves_done = 0;
        char done;
        while (saves_done < saves_first && read(pipe_ends[0], &done, 1) == 1) ++saves_done;
        usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(pipe_ends[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        ASSERT_EQ(saves_done, saves_first) << "the child stopped saving";

        const std::string saved = directory_.read("X.RSR");
        if (saved != old_game) {
            ++new_games_seen;
            ASSERT_EQ(saved_game_fault(saved), "");
            ASSERT_EQ(saved.substr(0, 7), "Large\r\n");
        } else {
            ASSERT_EQ(saves_done, 0) << "a finished save was lost";
        }
        // A save cut short leaves its temporary file, under a name no search for "*.R?R" finds.
        for (const std::string& name : names_on_disk()) {
            if (name == "X.RSR" || name == "X.RUR") continue;
            ASSERT_EQ(name.substr(name.size() - 4), ".$TM") << name;
            ++kills_during_a_write;
            std::filesystem::remove(name);
        }
        directory_.write("X.RSR", old_game);
    }
    EXPECT_GT(new_games_seen, 0);
    std::printf("%d kills: %d left a new saved game, %d cut a save short\n", kills, new_games_seen,
                kills_during_a_write);
}

}  // namespace
