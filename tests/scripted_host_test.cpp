#include "host/scripted_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host_interface.h"
#include "platform/machine.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using host::ScriptedHost;

class ScriptedHostTest : public rupa_test::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    }
    rupa_test::ScratchDirectory directory_;
};

// Every wait is seen with the number of items handed out before it; TICK steps the fixed
// clock, SNAP shows its name and gives no key, and neither is a key to the program.
TEST_F(ScriptedHostTest, HooksSeeEveryWaitTickAndSnapInOrder) {
    std::vector<std::string> events;
    ScriptedHost::Hooks hooks;
    hooks.at_key_wait = [&](const host::KeyWait& wait) {
        events.push_back("wait " + std::to_string(wait.items_given));
    };
    hooks.at_snap = [&](const std::string& name) {
        const platform::LocalTime now = platform::machine().clock.now();
        events.push_back("snap " + name + " at " + std::to_string(now.hour) + ":" +
                         std::to_string(now.minute) + ":" + std::to_string(now.second));
    };
    ScriptedHost script("SNAP:A TICK TICK SNAP:B", hooks);
    const host::ScriptedRun run = host::run_scripted(script, {"RUPA.EXE"}, 9 * 3600 + 59 * 60 + 59);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(script.items_given(), 4u);
    const std::vector<std::string> expected = {"wait 0", "snap A at 9:59:59", "wait 1", "wait 2",
                                               "wait 3", "snap B at 10:0:1",  "wait 4"};
    EXPECT_EQ(events, expected);
}

// A script that is over cuts the run short: the program has not ended, nobody was told of an
// end, and the host registered before is back.
TEST_F(ScriptedHostTest, AScriptThatIsOverIsNoEndOfTheProgram) {
    ScriptedHost outer(std::vector<host::ScriptItem>{}, {}, ScriptedHost::WhenEmpty::no_key);
    platform::set_host(&outer);
    bool told = false;
    ScriptedHost::Hooks hooks;
    hooks.at_end = [&](int) { told = true; };
    ScriptedHost script("RETURN RIGHT", hooks);
    const host::ScriptedRun run = host::run_scripted(script, {"RUPA.EXE"});
    EXPECT_TRUE(script.stopped());
    EXPECT_TRUE(run.stopped);
    EXPECT_FALSE(platform::machine().exit_status.has_value());
    EXPECT_FALSE(script.ending_status().has_value());
    EXPECT_FALSE(told);
    EXPECT_EQ(platform::host(), &outer);
    platform::set_host(nullptr);
}

// The program's own end: its status returned, recorded by the machine and told to the host
// once, and no stop.
TEST_F(ScriptedHostTest, TheProgramsEndIsToldOnceWithItsStatus) {
    std::vector<int> told;
    ScriptedHost::Hooks hooks;
    hooks.at_end = [&](int status) { told.push_back(status); };
    ScriptedHost script("ESC", hooks);
    const host::ScriptedRun run = host::run_scripted(script, {"RUPA.EXE"});
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(told, std::vector<int>{1});
    EXPECT_EQ(script.ending_status(), 1);
    EXPECT_EQ(platform::machine().exit_status, 1);
    EXPECT_EQ(platform::host(), nullptr);
}

// Keys made up at each wait once the list is done; a hook's own exception passes through and
// the host registered before is back.
TEST_F(ScriptedHostTest, MoreKeysComeFromTheHookAndItsExceptionPassesThrough) {
    struct Enough {};
    std::vector<int> waits;
    ScriptedHost::Hooks hooks;
    hooks.more = [&](const host::KeyWait& wait) -> std::optional<host::ScriptItem> {
        waits.push_back(static_cast<int>(wait.items_given));
        if (wait.items_given == 3) throw Enough{};
        return host::parse_key_name("RIGHT");
    };
    ScriptedHost script("RETURN", hooks);
    EXPECT_THROW(host::run_scripted(script, {"RUPA.EXE"}), Enough);
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(platform::host(), nullptr);
}

// With no_key an empty script is a keyboard nobody touches: no key, and the program goes on.
TEST_F(ScriptedHostTest, AnEmptyScriptCanMeanNoKey) {
    ScriptedHost idle(std::vector<host::ScriptItem>{}, {}, ScriptedHost::WhenEmpty::no_key);
    EXPECT_FALSE(idle.next_key(0).has_value());
    idle.push(platform::KeyEvent{platform::Pc98Key::character, 'a', 0});
    const std::optional<platform::KeyEvent> key = idle.next_key(0);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->character, 'a');
    EXPECT_FALSE(idle.next_key(0).has_value());
    EXPECT_FALSE(idle.stopped());
}

// A host ends the program the one way there is, from inside its key wait: the status comes
// back from the run, the machine records it and the host hears of the end once, as when the
// program ends by itself.
TEST_F(ScriptedHostTest, AHostEndsTheProgramThroughEndProgram) {
    constexpr int player_gone_status = 7;
    std::vector<int> told;
    ScriptedHost::Hooks hooks;
    hooks.at_key_wait = [](const host::KeyWait& wait) {
        if (wait.items_given == 2) platform::end_program(player_gone_status);
    };
    hooks.at_end = [&](int status) { told.push_back(status); };
    ScriptedHost script("RETURN RIGHT RIGHT", hooks);
    const host::ScriptedRun run = host::run_scripted(script, {"RUPA.EXE"});
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.status, player_gone_status);
    EXPECT_EQ(told, std::vector<int>{player_gone_status});
    EXPECT_EQ(platform::machine().exit_status, player_gone_status);
}

}  // namespace
