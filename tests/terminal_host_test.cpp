// The terminal host's own rules, apart from a terminal.
#include "host/terminal/terminal_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Padding comes out as tputs() takes it out where no delay is due, and nothing else does:
// a '$' that begins no padding stays with the character after it, and so does a "$<" with no
// number or no '>' after it.
TEST(TerminalCapabilities, PaddingIsTakenOut) {
    struct Case {
        const char* capability;
        const char* want;
    } cases[] = {
        {"\x1B[?12l\x1B[?25h", "\x1B[?12l\x1B[?25h"},
        {"\x1B[m\x0F$<2>", "\x1B[m\x0F"},
        {"\x1B[?5h$<100/>\x1B[?5l", "\x1B[?5h\x1B[?5l"},
        {"$<5*>a$<1.5*/>b$<.5>c$<20.>d", "abcd"},
        {"a$b$", "a$b$"},
        {"$<x>", "$<x>"},
        {"$<>", "$<>"},
        {"$<5", "$<5"},
        {"x$<", "x$<"},
        {"$<5x>y", ">y"},      // the character after the number goes, as in tputs
        {"$$<3>$", "$$<3>$"},  // the first '$' takes the second along
        {"$x$<3>", "$x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::terminal::without_padding(c.capability), c.want) << c.capability;
}

// The player's ESCDELAY, as ncurses programs take it, within bounds that keep a report whole and
// an ESC prompt; anything that is no number is the default.
TEST(TerminalEscapeDelay, TheSettingWithinBounds) {
    struct Case {
        const char* setting;
        int want;
    } cases[] = {
        {nullptr, 25},  {"", 25},   {"100", 100},   {"10", 10},
        {"0", 10},      {"5", 10},  {"1000", 1000}, {"99999999999999999999", 25},
        {"2000", 1000}, {"-5", 25}, {"25ms", 25},   {" 50", 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::terminal::escape_delay_of(c.setting), c.want)
            << (c.setting ? c.setting : "(unset)");
}

}  // namespace
