// A short run of the random-key soak (the soak tool runs the long one): every check after every
// key holds, and the keys reach every screen and every way out.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/machine.h"
#include "platform/memory_files.h"
#include "support/puzzle_files.h"
#include "support/soak_engine.h"
#include "support/test_machine.h"

namespace {

using rupa_soak::Screen;

class SoakTest : public rupa_test::MachineTest {};

std::size_t index_of(Screen screen) {
    return static_cast<std::size_t>(screen);
}

// Two seeds give two different key sequences; the trace names the seed when a check fails.
TEST_F(SoakTest, TwentyThousandRandomKeysBreakNothing) {
    struct Case {
        const char* name;
        uint64_t seed;
    };
    const Case cases[] = {{"seed 1", 1}, {"seed 2", 2}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rupa_soak::SoakOptions options;
        options.keys = 20000;
        options.seed = test.seed;
        const rupa_soak::SoakReport report = rupa_soak::run_soak(options);
        EXPECT_EQ(report.fault, "") << rupa_soak::summary(report);
        // A failed check ends the soak early, so the full count also shows that the budget was
        // spent.
        EXPECT_EQ(report.keys, options.keys);
        EXPECT_GT(report.runs, 10u);
        // Every way out ends with status 1.
        for (const auto& [status, count] : report.exit_statuses) EXPECT_EQ(status, 1) << count;
        // A run either returns a status or is cut short when the keys run out, so the two counts
        // add up to the runs. With no run ended by status 1, at throws and the test fails.
        EXPECT_EQ(report.runs, report.exit_statuses.at(1) + report.runs_cut_short);
        for (Screen screen : {Screen::file_list, Screen::play, Screen::help, Screen::message}) {
            EXPECT_GT(report.keys_on_screen[index_of(screen)], 0u)
                << rupa_soak::screen_name(screen);
        }
        // An exit counts for the screen that took the last key; help is not required to have one.
        for (Screen screen : {Screen::file_list, Screen::play, Screen::message}) {
            EXPECT_GT(report.exits_from_screen[index_of(screen)], 0u)
                << "no way out from " << rupa_soak::screen_name(screen);
        }
    }
}

// The summaries hold counts and the fault text, not the keys themselves, so equality here means
// equal totals per screen and status.
TEST_F(SoakTest, TheSameSeedPlaysTheSameKeys) {
    rupa_soak::SoakOptions options;
    options.keys = 3000;
    options.seed = 7;
    const rupa_soak::SoakReport first = rupa_soak::run_soak(options);
    const rupa_soak::SoakReport second = rupa_soak::run_soak(options);
    EXPECT_EQ(rupa_soak::summary(first), rupa_soak::summary(second));
    options.seed = 8;
    EXPECT_NE(rupa_soak::summary(rupa_soak::run_soak(options)), rupa_soak::summary(first));
}

// The fuzz targets' walk plays the one file of its folder, wherever the process runs: a folder
// without one is a fault, not a walk that checked nothing.
TEST_F(SoakTest, TheRoundTripWalksTheFileOfItsFolder) {
    rupa_test::ScratchDirectory elsewhere;  // the current directory, holding no file
    rupa_soak::PrivateDirectory folder;
    EXPECT_NE(rupa_soak::round_trip_fault(folder.path()), "") << "an empty folder";
    ASSERT_TRUE(rupa_soak::write_file(folder.path() + "/X.RUR", rupa_test::sample_puzzle()));
    EXPECT_EQ(rupa_soak::round_trip_fault(folder.path()), "");
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/X.RSR")) << "the walk saved its game";
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// The same walk over a folder in memory, as the fuzz targets run it: the saved game lands in
// the folder, and no disk is touched.
TEST_F(SoakTest, TheRoundTripWalksAMemoryFolder) {
    rupa_test::ScratchDirectory elsewhere;
    platform::MemoryFolder folder;
    EXPECT_NE(rupa_soak::round_trip_fault(folder), "") << "an empty folder";
    folder.entries["X.RUR"].bytes = rupa_test::sample_puzzle();
    EXPECT_EQ(rupa_soak::round_trip_fault(folder), "");
    EXPECT_TRUE(folder.entries.contains("X.RSR")) << "the walk saved its game";
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_EQ(platform::machine().memory_folder, nullptr) << "the file service is on the disk";
}

}  // namespace
