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

}  // namespace
