// Terminal keys as PC-98 key presses: the table from what a terminal sends to the PC-98 key it
// stands for, the escape sequences the terminal host teaches ncurses, and the decoder.
//
// The decoder is a pure function of what ncurses handed over in one read: bytes (0..255),
// ncurses key codes (KEY_UP, ...) and the codes given to the sequences below. It also takes
// escape sequences that arrive as loose bytes, so it can be fed any byte stream.
#pragma once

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

struct DecodedInput {
    std::vector<platform::KeyEvent> keys;
    bool resized = false;  // the terminal changed its size
};

// One read's worth of codes, in the order they came. An ESC followed by another code of the same
// read is that key with GRPH (ALT sends an ESC prefix); an ESC last in the read stands alone,
// because ncurses only hands it over once its escape delay has passed.
DecodedInput decode_input(std::span<const int> codes);

}  // namespace host::terminal
