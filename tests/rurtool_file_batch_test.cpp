// Files written as one batch: every file whole or absent whenever the writing is cut off,
// names never taken from a file that came in between, nothing left of a batch given up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rurtool/file_batch.h"
#include "rurtool/tool_error.h"
#include "support/disk_files.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

std::string name_of(int i) {
    return "F" + std::to_string(1000 + i).substr(1) + ".RUR";
}

// Large enough that a file takes several writes' worth of time, each file its own bytes.
std::string bytes_of(int i) {
    return std::string(static_cast<std::size_t>(20000 + i), static_cast<char>('a' + i % 26));
}

TEST(RurtoolFileBatch, WritesEveryFileWholeOnceCommitted) {
    const rupa_test::ScratchDirectory directory;
    fs::create_directory("out");
    rurtool::FileBatch batch;
    for (int i = 0; i < 5; ++i) batch.add("out/" + name_of(i), bytes_of(i));
    EXPECT_EQ(batch.size(), 5u);
    // Before the commit only temporary files, their names beginning with a dot.
    for (const std::string& name : rupa_test::names_in("out")) EXPECT_EQ(name[0], '.') << name;
    batch.commit();
    EXPECT_EQ(batch.size(), 0u);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) expected.push_back(name_of(i));
    EXPECT_EQ(rupa_test::names_in("out"), expected);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(directory.read("out/" + name_of(i)), bytes_of(i));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status("out/" + name_of(0)).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST(RurtoolFileBatch, NeverTakesANameThatIsNoLongerFree) {
    const rupa_test::ScratchDirectory directory;
    directory.write("F000.RUR", "there before");
    rurtool::FileBatch refused;
    EXPECT_THROW(refused.add("F000.RUR", "new"), rurtool::ToolError);
    EXPECT_EQ(refused.size(), 0u);
    // A link to nothing is in the way as well.
    fs::create_symlink("nowhere", "F009.RUR");
    EXPECT_THROW(refused.add("F009.RUR", "new"), rurtool::ToolError);

    rurtool::FileBatch batch;
    for (int i = 1; i <= 3; ++i) batch.add(name_of(i), bytes_of(i));
    // A file that comes between the writing and the commit keeps its name and bytes; the
    // files named before it stay whole, those after it are given up.
    directory.write(name_of(2), "came in between");
    EXPECT_THROW(batch.commit(), rurtool::ToolError);
    EXPECT_EQ(directory.read(name_of(1)), bytes_of(1));
    EXPECT_EQ(directory.read(name_of(2)), "came in between");
    const std::vector<std::string> expected{"F000.RUR", name_of(1), name_of(2), "F009.RUR"};
    EXPECT_EQ(rupa_test::names_in("."), expected);
}

TEST(RurtoolFileBatch, ABatchNotCommittedLeavesNothing) {
    const rupa_test::ScratchDirectory directory;
    {
        rurtool::FileBatch batch;
        for (int i = 0; i < 4; ++i) batch.add(name_of(i), bytes_of(i));
    }
    EXPECT_TRUE(rupa_test::names_in(".").empty());
}

// A process killed anywhere in the writing: every file of the batch that has its name has
// all its bytes, and the rest are absent (temporary files aside). Many kills, at times
// spread over the whole batch.
TEST(RurtoolFileBatch, AKillAtAnyPointLeavesEachFileWholeOrAbsent) {
    const rupa_test::ScratchDirectory directory;
    constexpr int files = 60;
    // How long a whole batch takes here, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    {
        fs::create_directory("timed");
        rurtool::FileBatch batch;
        for (int i = 0; i < files; ++i) batch.add("timed/" + name_of(i), bytes_of(i));
        batch.commit();
    }
    const auto whole = std::chrono::steady_clock::now() - start;
    int some_named = 0;
    for (int round = 0; round < 24; ++round) {
        const std::string folder = "kill" + std::to_string(round);
        fs::create_directory(folder);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rurtool::FileBatch batch;
            for (int i = 0; i < files; ++i) batch.add(folder + "/" + name_of(i), bytes_of(i));
            batch.commit();
            _exit(0);
        }
        std::this_thread::sleep_for(whole * round / 20);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        int named = 0;
        for (int i = 0; i < files; ++i) {
            const std::string path = folder + "/" + name_of(i);
            if (!fs::exists(path)) continue;
            ++named;
            EXPECT_EQ(directory.read(path), bytes_of(i)) << path << ", round " << round;
        }
        for (const std::string& name : rupa_test::names_in(folder))
            EXPECT_TRUE(name[0] == '.' || name.rfind("F", 0) == 0) << name;
        some_named += named > 0 && named < files ? 1 : 0;
    }
    RecordProperty("rounds_cut_during_the_names", some_named);
}

}  // namespace
