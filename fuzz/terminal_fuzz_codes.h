// What the terminal input targets share: their bytes read as the codes the terminal host gets
// from ncurses. Input bytes are codes as they are, except: FF hi lo gives an ncurses key code,
// FE hi lo a code of the defined sequences (and a few past them), FD b the byte b itself, FC the
// error code -1. A target may take further bytes (from FB down) as marks of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#define NCURSES_NOMACROS
#include <curses.h>

#include "host/terminal/terminal_keys.h"

namespace rupa_fuzz {

constexpr uint8_t curses_key_prefix = 0xFF;
constexpr uint8_t defined_key_prefix = 0xFE;
constexpr uint8_t byte_prefix = 0xFD;
constexpr uint8_t error_code_byte = 0xFC;
constexpr int curses_error = -1;

inline int defined_code_count() {
    constexpr int defined_codes_beyond = 2 * host::terminal::modifier_parameter_count;
    int highest = host::terminal::defined_key_base;
    for (const auto& defined : host::terminal::sequences_to_define())
        if (defined.code > highest) highest = defined.code;
    return highest - host::terminal::defined_key_base + 1 + defined_codes_beyond;
}

// Each code in turn to `code(int)`; a byte that may be a mark of the target's own first to
// `mark(uint8_t)`, which says whether it took it (else it is a code as it is).
template <typename Code, typename Mark>
void read_codes(const uint8_t* data, std::size_t size, Code code, Mark mark) {
    static const int defined_codes = defined_code_count();
    const auto two_bytes = [&](std::size_t& i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) value = value << 8 | (i < size ? data[i++] : 0);
        return value;
    };
    for (std::size_t i = 0; i < size;) {
        const uint8_t byte = data[i++];
        if (byte == curses_key_prefix) {
            code(KEY_MIN + two_bytes(i) % (KEY_MAX - KEY_MIN + 1));
        } else if (byte == defined_key_prefix) {
            code(host::terminal::defined_key_base + two_bytes(i) % defined_codes);
        } else if (byte == byte_prefix) {
            code(i < size ? data[i++] : 0);
        } else if (byte == error_code_byte) {
            code(curses_error);
        } else if (!mark(byte)) {
            code(byte);
        }
    }
}

template <typename Code>
void read_codes(const uint8_t* data, std::size_t size, Code code) {
    read_codes(data, size, code, [](uint8_t) { return false; });
}

}  // namespace rupa_fuzz
