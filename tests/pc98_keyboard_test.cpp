/*
 * Feeds key events to the simulated keyboard and checks the 16-bit codes read_key returns, both
 * with the system's key definitions and after redefine_keys has replaced them. Keys usually come
 * from a scripted host that the fixture registers; one test presses them on the machine directly
 * to control when they are released. A further test checks that restore_keys undoes the
 * redefinition.
 */
#include <gtest/gtest.h>

#include "host/scripted_host.h"
#include "pc98/keyboard.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

class KeyboardTest : public rupa_test::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        platform::set_host(&host_);
    }
    // The host is registered by address and host_ dies with the fixture, so the pointer is cleared
    // first.
    void TearDown() override { platform::set_host(nullptr); }
    // Reads one code only. A key defined as two characters leaves the second waiting for the next
    // read_key.
    uint16_t press_and_read(const KeyEvent& key) {
        host_.push(key);
        return read_key();
    }
    // Keys pushed one by one; none waiting is no key, as on a keyboard nobody touches.
    host::ScriptedHost host_{
        std::vector<host::ScriptItem>{}, {}, host::ScriptedHost::WhenEmpty::no_key};
};

TEST_F(KeyboardTest, NoKeyWaitingGivesZero) {
    EXPECT_EQ(read_key(), 0);
}

TEST_F(KeyboardTest, KeysAfterTheRedefinitionGiveTheirCodes) {
    redefine_keys();
    // The low byte is the code and the high byte the modifiers: shift gives 0x01, grph 0x08, ctrl
    // 0x10, so down (0x18) with ctrl reads 0x1018. A control character typed with ctrl has no such
    // bits, which is why ctrl+x reads as plain 0x0018, the same as down alone.
    struct Case {
        const char* name;
        KeyEvent key;
        uint16_t expected;
    } cases[] = {
        {"up alone", {Pc98Key::up, 0, 0}, 0x0005},
        {"up with shift", {Pc98Key::up, 0, platform::shift_bit}, 0x0105},
        {"down with ctrl", {Pc98Key::down, 0, platform::ctrl_bit}, 0x1018},
        {"roll up with grph", {Pc98Key::roll_up, 0, platform::grph_bit}, 0x081E},
        {"del never has modifier bits", {Pc98Key::del, 0, platform::shift_bit}, 0x007F},
        {"ctrl+e alone equals up", {Pc98Key::character, 0x05, platform::ctrl_bit}, 0x0005},
        {"ctrl+s alone equals left", {Pc98Key::character, 0x13, platform::ctrl_bit}, 0x0013},
        {"ctrl+d alone equals right", {Pc98Key::character, 0x04, platform::ctrl_bit}, 0x0004},
        {"ctrl+x alone equals down", {Pc98Key::character, 0x18, platform::ctrl_bit}, 0x0018},
        {"ctrl+v alone equals ins", {Pc98Key::character, 0x16, platform::ctrl_bit}, 0x0016},
        {"return", {Pc98Key::return_key, 0x0D, 0}, 0x000D},
        {"return with shift", {Pc98Key::return_key, 0x0D, platform::shift_bit}, 0x010D},
        {"bs key held", {Pc98Key::bs, 0x08, 0}, 0x000F},
        {"ctrl+h", {Pc98Key::character, 0x08, platform::ctrl_bit}, 0x0008},
        {"esc", {Pc98Key::esc, 0x1B, 0}, 0x001B},
        {"printable with grph", {Pc98Key::character, 'x', platform::grph_bit}, 'x'},
        {"half-width katakana", {Pc98Key::character, 0xB1, 0}, 0x00B1},
        {"help", {Pc98Key::help, 0, 0}, 0x001C},
        {"home/clr", {Pc98Key::home_clr, 0, 0}, 0x001D},
        {"xfer types nothing", {Pc98Key::xfer, 0, 0}, 0},
    };
    // The cases share one keyboard, so a character left over from one would be read as the result
    // of the next.
    for (const auto& c : cases) EXPECT_EQ(press_and_read(c.key), c.expected) << c.name;
}

TEST_F(KeyboardTest, ACodeReadAfterTheKeyWasReleasedHasNoModifiers) {
    redefine_keys();
    platform::machine().keyboard.press({Pc98Key::up, 0, platform::shift_bit});
    // The code is already waiting at this point, but the modifiers are taken when it is read, so
    // the shift is lost.
    platform::machine().keyboard.release_all();
    EXPECT_EQ(read_key(), 0x0005);
}

TEST_F(KeyboardTest, EditingKeysDeliverTheSystemDefinitionsBeforeTheRedefinition) {
    // INS is ESC P under plain MS-DOS: two characters.
    EXPECT_EQ(press_and_read({Pc98Key::ins, 0, 0}), 0x1B);
    // No new key is pushed here; this is the second character of the same INS.
    EXPECT_EQ(read_key(), 'P');
    EXPECT_EQ(press_and_read({Pc98Key::roll_up, 0, 0}), 0);
}

TEST_F(KeyboardTest, RestoreGivesBackEveryDefinitionByteForByte) {
    uint8_t custom[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // A definition of the test's own, using all six bytes, shows that restoring brings back what
    // was there before and not a built-in default.
    platform::dos_write_key_definition(22, custom);
    uint8_t before[10][6];
    for (int i = 0; i < 10; ++i)
        platform::dos_read_key_definition(static_cast<uint16_t>(21 + i), before[i]);
    redefine_keys();
    uint8_t during[6];
    platform::dos_read_key_definition(30, during);
    // Proves that the definitions did change, so the comparison below cannot pass just because
    // nothing happened.
    EXPECT_EQ(during[0], 0x1C);
    EXPECT_EQ(during[1], 0);
    restore_keys();
    for (int i = 0; i < 10; ++i) {
        uint8_t after[6];
        platform::dos_read_key_definition(static_cast<uint16_t>(21 + i), after);
        for (int b = 0; b < 6; ++b) EXPECT_EQ(after[b], before[i][b]) << "key " << 21 + i;
    }
}

TEST_F(KeyboardTest, WaitAnyKeyDropsOneKey) {
    // Two keys tell the outcomes apart: dropping none would leave 'a' to be read, dropping both
    // would give 0.
    host_.push(KeyEvent{Pc98Key::character, 'a', 0});
    host_.push(KeyEvent{Pc98Key::character, 'b', 0});
    wait_any_key();
    EXPECT_EQ(read_key(), 'b');
}

}  // namespace
