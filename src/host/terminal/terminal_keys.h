// Terminal keys as PC-98 key presses: the table from what a terminal sends to the PC-98 key it
// stands for, the escape sequences the terminal host teaches ncurses, and the decoder.
//
// The decoder is a pure function of what ncurses handed over in one read: bytes (0..255),
// ncurses key codes (KEY_UP, ...) and the codes given to the sequences below. It also takes
// escape sequences that arrive as loose bytes, so it can be fed any byte stream.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace host::terminal {

// Key codes the host binds to escape sequences with define_key: one block of sixteen per key,
// indexed by the xterm modifier parameter (1 plain, 2 SHIFT, 3 ALT, 5 CTRL, ...).
constexpr int defined_key_base = 0x4000;
constexpr int modifier_parameter_count = 16;

struct DefinedSequence {
    std::string sequence;
    int code;
};

// Every sequence the host defines: the modified forms (CSI 1 ; m A, CSI n ; m ~, m = 2..8) and
// plain forms that terminals send whatever their terminfo entry says.
std::vector<DefinedSequence> sequences_to_define();

// A mouse report, as the terminal sent it: SGR (CSI < b ; x ; y M or m), or the older
// CSI M followed by three bytes. Positions count from 1: cells, or pixels under SGR pixels.
struct MouseReport {
    int code = 0;  // buttons, modifiers (4 SHIFT, 8 ALT, 16 CTRL), 32 motion, 64 wheel
    int x = 0, y = 0;
    bool released = false;
    std::size_t before_key = 0;  // how many keys of the same read came before it
    friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

struct DecodedInput {
    std::vector<platform::KeyEvent> keys;
    std::vector<MouseReport> mouse;  // never keys
    // The terminal's answer whether it reports the mouse in pixels (DECRPM for mode 1016).
    std::optional<bool> pixel_reports;
    std::size_t pixel_reports_before_mouse = 0;  // the mouse reports of the read before it
    bool resized = false;                        // the terminal changed its size
};

// One read's worth of codes, in the order they came. An ESC followed by another code of the same
// read is that key with GRPH (ALT sends an ESC prefix); an ESC last in the read stands alone,
// because ncurses only hands it over once its escape delay has passed.
DecodedInput decode_input(std::span<const int> codes);

}  // namespace host::terminal
