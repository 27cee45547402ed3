// Terminal keys as PC-98 key presses: the table from what a terminal sends to the PC-98 key it
// stands for, the escape sequences the terminal host teaches ncurses, and the decoder.
//
// The decoder takes what ncurses hands over: bytes (0..255), ncurses key codes (KEY_UP, ...)
// and the codes given to the sequences below. It also takes escape sequences that arrive as
// loose bytes, so it can be fed any byte stream, cut into reads anywhere.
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

// Codes with nothing after them, in the order they came. An ESC followed by another code is
// that key with GRPH (ALT sends an ESC prefix); an ESC last stands alone, and half a sequence
// last is dropped.
DecodedInput decode_input(std::span<const int> codes);

// The same for a stream that comes in reads cut anywhere (inside a mouse report, say): what a
// read leaves unfinished (an ESC, half a sequence) is held and joined to the next read. The
// keys of any cut, finished, are those of decode_input over the whole.
class InputDecoder {
  public:
    // Everything the codes finish; the unfinished rest is held.
    DecodedInput feed(std::span<const int> codes);
    // Nothing more came in time: what is held, as decode_input takes the end of its codes.
    DecodedInput finish();
    bool holding() const { return !held_.empty(); }
    std::size_t held_count() const { return held_.size(); }

  private:
    std::vector<int> held_;  // bounded: an overlong sequence keeps only its start and end
};

}  // namespace host::terminal
