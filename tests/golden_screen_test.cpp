// Whole sessions on the real headless runner, compared with the screens they must show:
// the text screen and its attributes at chosen moments, kept as small files beside the tests.
// RUPA_UPDATE_GOLDEN=1 writes the files anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/disk_files.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using rupa_test::read_all;

const std::string golden_directory = std::string(RUPA_SOURCE_DIR) + "/tests/golden/";

int run_headless(const std::string& arguments) {
    const std::string command =
        std::string(RUPA_HEADLESS_BIN) + " " + arguments + " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void compare_with_golden(const std::string& produced, const std::string& golden_name) {
    const bool update = std::getenv("RUPA_UPDATE_GOLDEN") != nullptr;
    const std::string path = golden_directory + golden_name;
    if (update) {
        std::ofstream(path, std::ios::binary) << produced;
        return;
    }
    const std::string expected = read_all(path);
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    EXPECT_EQ(produced, expected) << golden_name;
}

struct Session {
    const char* name;
    const char* keys;
    int status;
    const char* snaps[4];
    bool save_name_is_a_directory = false;
    const char* options = "";  // the runner's own, before the keys
    const char* arguments = "75640006304";
};

TEST(GoldenScreen, SessionsShowWhatTheyMust) {
    const Session sessions[] = {
        // From start-up through the file list, marks, shifts, the help screen and Q.
        {"play",
         "TICK SNAP:play-list RETURN z RIGHT x RIGHT RIGHT z DOWN z SNAP:play-marks INS ROLLUP "
         "TICK SNAP:play-shifted HELP SNAP:play-help ESC Q",
         1,
         {"play-list", "play-marks", "play-shifted", "play-help"}},
        // A board that is too wide, then the saved game written by W.
        {"files",
         "DOWN RETURN SNAP:files-too-wide SPACE UP RETURN z W F SNAP:files-after-save ESC",
         1,
         {"files-too-wide", "files-after-save", nullptr, nullptr}},
        // A save that fails: the message while it is held up (the SNAP next to W is taken
        // then), the save name at the key wait, and play again after the key.
        {"save-failed",
         "DOWN RETURN z W SNAP:save-failed-message SNAP:save-failed-name SPACE RIGHT x "
         "SNAP:save-failed-play Q",
         1,
         {"save-failed-message", "save-failed-name", "save-failed-play", nullptr},
         true},
        // The English screens: the same places and widths, the help saying what each key
        // does, the messages in English.
        {"en-play",
         "TICK SNAP:en-play-list RETURN z RIGHT x SNAP:en-play-marks HELP SNAP:en-play-help ESC Q",
         1,
         {"en-play-list", "en-play-marks", "en-play-help", nullptr},
         false,
         "--lang en "},
        {"en-files",
         "DOWN DOWN RETURN SNAP:en-files-too-wide SPACE UP RETURN z W SNAP:en-files-failed SPACE Q",
         1,
         {"en-files-too-wide", "en-files-failed", nullptr, nullptr},
         true,
         "--lang en "},
        {"en-usage",
         "SNAP:en-usage SPACE",
         1,
         {"en-usage", nullptr, nullptr, nullptr},
         false,
         "--lang en ",
         "1 /N 2 75640006304"},
    };
    for (const Session& session : sessions) {
        rupa_test::ScratchDirectory directory;
        directory.write("SAMPLE.RUR", rupa_test::sample_puzzle());
        directory.write("WIDE.RUR", rupa_test::blank_puzzle(28, 3, "Wide"));
        if (session.save_name_is_a_directory) {
            ASSERT_TRUE(std::filesystem::create_directory(directory.path() + "/SAMPLE.RSR"));
        }
        const int status = run_headless(std::string(session.options) + "--time 10:10:40 --keys '" +
                                        session.keys + "' -- " + session.arguments);
        EXPECT_EQ(status, session.status) << session.name;
        for (const char* snap : session.snaps) {
            if (snap == nullptr) continue;
            compare_with_golden(read_all(directory.path() + "/" + snap + ".txt"),
                                std::string(snap) + ".txt");
            compare_with_golden(read_all(directory.path() + "/" + snap + ".attr"),
                                std::string(snap) + ".attr");
        }
    }
}

// Every message of the file selection in English, at its place and width, each in a folder
// that brings it up.
TEST(GoldenScreen, EnglishMessagesStandWhereTheJapaneseDo) {
    const struct {
        const char* name;
        const char* file;  // nullptr: the folder is empty
        std::string bytes;
        bool directory = false;
    } cases[] = {
        {"en-message-too-tall", "TALL.RUR", rupa_test::blank_puzzle(2, 31, "Tall")},
        {"en-message-no-cells", "NONE.RUR", "None\r\n"},
        {"en-message-unreadable", "GONE.RUR", "", true},
        {"en-message-no-file", nullptr, ""},
    };
    for (const auto& c : cases) {
        rupa_test::ScratchDirectory directory;
        if (c.directory) {
            ASSERT_TRUE(std::filesystem::create_directory(directory.path() + "/" + c.file));
        } else if (c.file != nullptr) {
            directory.write(c.file, c.bytes);
        }
        const std::string keys = c.file != nullptr ? "RETURN SNAP:" : "SNAP:";
        run_headless("--lang en --time 10:10:40 --keys '" + keys + c.name + "' -- 75640006304");
        compare_with_golden(read_all(directory.path() + "/" + c.name + ".txt"),
                            std::string(c.name) + ".txt");
    }
}

}  // namespace
