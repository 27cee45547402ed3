// Any run of codes as the terminal host reads them from ncurses: bytes, ncurses key codes and
// the codes of the sequences it defines, in any order. Every decoded key must be a PC-98 key
// the platform knows, pressed with SHIFT, GRPH and CTRL at most, and each takes a code; every
// mouse report keeps its place among the keys and is placed on the picture without a fault.
//
// The input's bytes are read as codes by terminal_fuzz_codes.h.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#if __has_include("host/terminal/terminal_keys.h") && __has_include(<curses.h>)
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_mouse.h"
#include "platform/keyboard.h"
#include "terminal_fuzz_codes.h"

namespace {

constexpr uint8_t known_modifiers = platform::shift_bit | platform::grph_bit | platform::ctrl_bit;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "terminal_input_fuzz: %s\n", what);
    std::abort();
}

bool is_known_key(platform::Pc98Key key) {
    using platform::Pc98Key;
    switch (key) {
        case Pc98Key::esc:
        case Pc98Key::bs:
        case Pc98Key::tab:
        case Pc98Key::return_key:
        case Pc98Key::space:
        case Pc98Key::xfer:
        case Pc98Key::roll_up:
        case Pc98Key::roll_down:
        case Pc98Key::ins:
        case Pc98Key::del:
        case Pc98Key::up:
        case Pc98Key::left:
        case Pc98Key::right:
        case Pc98Key::down:
        case Pc98Key::home_clr:
        case Pc98Key::help:
        case Pc98Key::character:
            return true;
    }
    return false;
}

}  // namespace

// Every sequence the host defines, arriving as loose bytes, decodes to the key its code gives.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const auto& defined : host::terminal::sequences_to_define()) {
        std::vector<int> loose;
        for (char c : defined.sequence) loose.push_back(static_cast<unsigned char>(c));
        const std::vector<int> code = {defined.code};
        const auto from_bytes = host::terminal::decode_input(loose).keys;
        const auto from_code = host::terminal::decode_input(code).keys;
        if (from_bytes.size() != 1 || from_bytes != from_code)
            fault("a defined sequence decodes otherwise as loose bytes");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<int> codes;
    rupa_fuzz::read_codes(data, size, [&](int code) { codes.push_back(code); });
    const host::terminal::DecodedInput decoded = host::terminal::decode_input(codes);
    if (decoded.keys.size() > codes.size()) fault("more keys than codes");
    platform::Keyboard keyboard;
    for (const platform::KeyEvent& key : decoded.keys) {
        if (!is_known_key(key.key)) fault("a key the platform does not know");
        if ((key.modifiers & ~known_modifiers) != 0) fault("a modifier the platform does not know");
        if (key.key == platform::Pc98Key::character && key.character == 0)
            fault("a character key that types nothing");
        keyboard.press(key);
    }
    std::size_t keys_before = 0;
    for (const host::terminal::MouseReport& report : decoded.mouse) {
        if (report.before_key < keys_before || report.before_key > decoded.keys.size())
            fault("a mouse report out of its place among the keys");
        keys_before = report.before_key;
        // Wherever it lands, a report is a point or nothing, in either geometry.
        host::terminal::View scrolled;
        scrolled.first_line = 1;
        for (const bool pixels : {false, true})
            (void)host::terminal::pointer_of_report(
                report, host::terminal::character_geometry({7, 15}, pixels, scrolled));
    }
    if (decoded.pixel_reports_before_mouse > decoded.mouse.size())
        fault("the pixel answer out of its place among the mouse reports");
    const host::terminal::DecodedInput again = host::terminal::decode_input(codes);
    if (again.keys != decoded.keys || again.mouse != decoded.mouse)
        fault("decoding is not repeatable");
    return 0;
}

#else
// Built without the terminal host: nothing to decode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, std::size_t) {
    return 0;
}
#endif
