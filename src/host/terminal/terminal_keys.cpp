#include "host/terminal/terminal_keys.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace host::terminal {

namespace {

using platform::KeyEvent;
using platform::Pc98Key;

constexpr int escape_byte = 0x1B;
constexpr int ctrl_h_byte = 0x08;
constexpr int tab_byte = 0x09;
constexpr int return_byte = 0x0D;
constexpr int space_byte = 0x20;
constexpr int delete_byte = 0x7F;
constexpr int last_byte = 0xFF;
constexpr int csi_introducer = '[';
constexpr int ss3_introducer = 'O';
constexpr int first_modified_parameter = 2;
constexpr int last_modified_parameter = 8;
// Bits of (xterm modifier parameter - 1).
constexpr int parameter_shift = 1, parameter_alt = 2, parameter_ctrl = 4, parameter_meta = 8;
// Sequence numbers beyond this are no key of ours; the cap keeps the arithmetic small.
constexpr int parameter_cap = 1000;
// Mouse reports: SGR's private marker and finals, the older form's final and byte offset, and
// the answer to "does SGR pixels (mode 1016) hold?".
constexpr char sgr_mouse_marker = '<';
constexpr int mouse_press_final = 'M', mouse_release_final = 'm';
constexpr int x10_mouse_offset = 32;
constexpr int x10_release_buttons = 3;
constexpr const char* pixel_mode_answer = "?1016;";
constexpr int mode_answer_final = 'y';
constexpr int mode_set = 1, mode_permanently_set = 3;
// Coordinates beyond this are clamped: no screen has more pixels.
constexpr int coordinate_cap = 1 << 20;

// The keys terminals send as escape sequences: CSI [1 ; m] letter (the letters also as SS3
// letter), or CSI number [; m] ~. Their position in this table gives their defined codes.
struct SequenceKey {
    char final;  // the last byte: a letter, or '~' after the number
    int number;  // 1 for the letter forms
    Pc98Key key;
};
constexpr SequenceKey sequence_keys[] = {
    {'A', 1, Pc98Key::up},        {'B', 1, Pc98Key::down},
    {'C', 1, Pc98Key::right},     {'D', 1, Pc98Key::left},
    {'H', 1, Pc98Key::home_clr},  {'F', 1, Pc98Key::help},
    {'P', 1, Pc98Key::help},  // F1
    {'~', 2, Pc98Key::ins},       {'~', 3, Pc98Key::del},
    {'~', 5, Pc98Key::roll_down}, {'~', 6, Pc98Key::roll_up},
    {'~', 1, Pc98Key::home_clr},  {'~', 7, Pc98Key::home_clr},
    {'~', 4, Pc98Key::help},      {'~', 8, Pc98Key::help},
    {'~', 11, Pc98Key::help},  // F1 of rxvt and the like
};
constexpr int sequence_key_count = sizeof sequence_keys / sizeof sequence_keys[0];
constexpr char f1_final = 'P';  // "CSI P" alone is a delete-character command, no key

// The numeric keypad in application mode: SS3 M is its ENTER, SS3 j .. y type these.
constexpr int ss3_keypad_enter = 'M';
constexpr int ss3_keypad_first = 'j';
constexpr char keypad_characters[] = "*+,-./0123456789";
constexpr int keypad_character_count = sizeof keypad_characters - 1;

// What ncurses itself reports, from the terminal's terminfo entry.
struct CursesKey {
    int code;
    Pc98Key key;
    uint8_t modifiers;
};
const CursesKey curses_keys[] = {
    {KEY_UP, Pc98Key::up, 0},
    {KEY_DOWN, Pc98Key::down, 0},
    {KEY_LEFT, Pc98Key::left, 0},
    {KEY_RIGHT, Pc98Key::right, 0},
    {KEY_IC, Pc98Key::ins, 0},
    {KEY_DC, Pc98Key::del, 0},
    {KEY_NPAGE, Pc98Key::roll_up, 0},
    {KEY_PPAGE, Pc98Key::roll_down, 0},
    {KEY_HOME, Pc98Key::home_clr, 0},
    {KEY_FIND, Pc98Key::home_clr, 0},
    {KEY_A1, Pc98Key::home_clr, 0},
    {KEY_END, Pc98Key::help, 0},
    {KEY_SELECT, Pc98Key::help, 0},
    {KEY_C1, Pc98Key::help, 0},
    {KEY_F(1), Pc98Key::help, 0},
    {KEY_A3, Pc98Key::roll_down, 0},
    {KEY_C3, Pc98Key::roll_up, 0},
    {KEY_BACKSPACE, Pc98Key::bs, 0},
    {KEY_ENTER, Pc98Key::return_key, 0},
    {KEY_BTAB, Pc98Key::tab, platform::shift_bit},
    {KEY_SR, Pc98Key::up, platform::shift_bit},
    {KEY_SF, Pc98Key::down, platform::shift_bit},
    {KEY_SLEFT, Pc98Key::left, platform::shift_bit},
    {KEY_SRIGHT, Pc98Key::right, platform::shift_bit},
    {KEY_SIC, Pc98Key::ins, platform::shift_bit},
    {KEY_SDC, Pc98Key::del, platform::shift_bit},
    {KEY_SNEXT, Pc98Key::roll_up, platform::shift_bit},
    {KEY_SPREVIOUS, Pc98Key::roll_down, platform::shift_bit},
    {KEY_SHOME, Pc98Key::home_clr, platform::shift_bit},
    {KEY_SEND, Pc98Key::help, platform::shift_bit},
};

// The byte a key types on the PC-98, for the keys that type one.
uint8_t byte_of(Pc98Key key) {
    switch (key) {
        case Pc98Key::esc:
            return escape_byte;
        case Pc98Key::bs:
            return ctrl_h_byte;
        case Pc98Key::tab:
            return tab_byte;
        case Pc98Key::return_key:
            return return_byte;
        case Pc98Key::space:
            return space_byte;
        default:
            return 0;
    }
}

KeyEvent press(Pc98Key key, uint8_t modifiers = 0) {
    return {key, byte_of(key), modifiers};
}

uint8_t modifiers_of_parameter(int parameter) {
    const int bits = parameter - 1;
    uint8_t modifiers = 0;
    if (bits & parameter_shift) modifiers |= platform::shift_bit;
    if (bits & (parameter_alt | parameter_meta)) modifiers |= platform::grph_bit;
    if (bits & parameter_ctrl) modifiers |= platform::ctrl_bit;
    return modifiers;
}

int defined_code(int index, int parameter) {
    return defined_key_base + index * modifier_parameter_count + parameter;
}

std::optional<KeyEvent> sequence_key(char final, int number, int parameter) {
    if (parameter < 1 || parameter >= modifier_parameter_count) return std::nullopt;
    for (const SequenceKey& entry : sequence_keys)
        if (entry.final == final && entry.number == number)
            return press(entry.key, modifiers_of_parameter(parameter));
    return std::nullopt;
}

// One code that is not the start of an escape sequence.
std::optional<KeyEvent> decode_single(int code, bool& resized) {
    if (code == KEY_RESIZE) {
        resized = true;
        return std::nullopt;
    }
    if (code >= defined_key_base &&
        code < defined_key_base + sequence_key_count * modifier_parameter_count) {
        const int offset = code - defined_key_base;
        const SequenceKey& entry = sequence_keys[offset / modifier_parameter_count];
        const int parameter = offset % modifier_parameter_count;
        if (parameter < 1) return std::nullopt;
        return press(entry.key, modifiers_of_parameter(parameter));
    }
    if (code > last_byte) {
        for (const CursesKey& entry : curses_keys)
            if (entry.code == code) return press(entry.key, entry.modifiers);
        return std::nullopt;
    }
    switch (code) {
        case escape_byte:
            return press(Pc98Key::esc);
        case tab_byte:
            return press(Pc98Key::tab);
        case return_byte:
            return press(Pc98Key::return_key);
        case space_byte:
            return press(Pc98Key::space);
        case delete_byte:
            return press(Pc98Key::bs);  // what most terminals send for Backspace
        default:
            break;
    }
    // Other control codes (CTRL+letter) and printable ASCII type themselves. NUL is no key;
    // bytes from 80h on are pieces of UTF-8 characters, which no command of the program uses.
    if (code <= 0 || code > delete_byte) return std::nullopt;
    return KeyEvent{Pc98Key::character, static_cast<uint8_t>(code), 0};
}

bool is_csi_parameter(int code) {
    return code >= 0x30 && code <= 0x3F;
}
bool is_csi_intermediate(int code) {
    return code >= 0x20 && code <= 0x2F;
}
bool is_csi_final(int code) {
    return code >= 0x40 && code <= 0x7E;
}
bool is_introducer(int code) {
    return code == csi_introducer || code == ss3_introducer;
}

// The numbers of "n;m": at most two, digits only. Anything else (private markers, more fields)
// is no key of ours.
bool parse_parameters(const std::string& text, int& number, int& parameter) {
    number = 1;
    parameter = 1;
    int values[2] = {-1, -1};
    int field = 0;
    for (char c : text) {
        if (c == ';') {
            if (++field > 1) return false;
            continue;
        }
        if (c < '0' || c > '9') return false;
        int& value = values[field];
        value = value < 0 ? 0 : value;
        if (value < parameter_cap) value = value * 10 + (c - '0');
    }
    if (values[0] >= 0) number = values[0];
    if (values[1] >= 0) parameter = values[1];
    return true;
}

// "n;n;n", each at most coordinate_cap; false for anything else.
bool parse_three_numbers(const std::string& text, int values[3]) {
    int field = 0;
    bool digit_seen = false;
    values[0] = values[1] = values[2] = 0;
    for (char c : text) {
        if (c == ';') {
            if (!digit_seen || ++field > 2) return false;
            digit_seen = false;
            continue;
        }
        if (c < '0' || c > '9') return false;
        digit_seen = true;
        if (values[field] < coordinate_cap)
            values[field] = std::min(values[field] * 10 + (c - '0'), coordinate_cap);
    }
    return field == 2 && digit_seen;
}

// CSI < b ; x ; y M (a press or motion) or m (a release). Whatever else comes with the marker
// is no key either.
void decode_sgr_mouse(const std::string& parameters, int final, DecodedInput& decoded) {
    int values[3];
    if ((final != mouse_press_final && final != mouse_release_final) ||
        !parse_three_numbers(parameters.substr(1), values))
        return;
    decoded.mouse.push_back(
        {values[0], values[1], values[2], final == mouse_release_final, decoded.keys.size()});
}

// CSI ? 1016 ; Ps $ y: the mode is set (1, 3) or not (0, 2, 4).
void decode_mode_answer(const std::string& parameters, const std::string& intermediates, int final,
                        DecodedInput& decoded) {
    if (final != mode_answer_final || intermediates != "$" ||
        parameters.rfind(pixel_mode_answer, 0) != 0)
        return;
    const std::string state = parameters.substr(std::strlen(pixel_mode_answer));
    if (state.size() != 1 || state[0] < '0' || state[0] > '9') return;
    const int value = state[0] - '0';
    decoded.pixel_reports = value == mode_set || value == mode_permanently_set;
    decoded.pixel_reports_before_mouse = decoded.mouse.size();
}

// An escape sequence at codes[i] (ESC, then '[' or 'O', then at least one more code). Returns
// how many codes it takes; a sequence that is no key of ours is dropped whole.
std::size_t decode_sequence(std::span<const int> codes, std::size_t i, std::optional<KeyEvent>& out,
                            DecodedInput& decoded) {
    const int introducer = codes[i + 1];
    if (introducer == ss3_introducer) {
        const int final = codes[i + 2];
        if (!is_csi_final(final)) {
            out = KeyEvent{Pc98Key::character, static_cast<uint8_t>(ss3_introducer),
                           platform::grph_bit};
            return 2;
        }
        if (final == ss3_keypad_enter) {
            out = press(Pc98Key::return_key);
        } else if (final >= ss3_keypad_first && final < ss3_keypad_first + keypad_character_count) {
            out = KeyEvent{Pc98Key::character,
                           static_cast<uint8_t>(keypad_characters[final - ss3_keypad_first]), 0};
        } else {
            out = sequence_key(static_cast<char>(final), 1, 1);  // other keys are dropped
        }
        return 3;
    }
    std::size_t j = i + 2;
    // The older mouse report: CSI M and three bytes (button, column, row, each plus 32).
    if (codes[j] == mouse_press_final) {
        if (j + 3 >= codes.size()) return codes.size() - i;  // cut off
        const int button = codes[j + 1] - x10_mouse_offset;
        const int x = codes[j + 2] - x10_mouse_offset, y = codes[j + 3] - x10_mouse_offset;
        if (button >= 0 && x > 0 && y > 0)
            decoded.mouse.push_back(
                {button, x, y, (button & 3) == x10_release_buttons, decoded.keys.size()});
        return j + 4 - i;
    }
    std::string parameters;
    while (j < codes.size() && is_csi_parameter(codes[j]))
        parameters += static_cast<char>(codes[j++]);
    bool plain = true;
    std::string intermediates;
    while (j < codes.size() && is_csi_intermediate(codes[j])) {
        plain = false;
        intermediates += static_cast<char>(codes[j++]);
    }
    if (j == codes.size()) return j - i;  // cut off: nothing to type from half a sequence
    if (!is_csi_final(codes[j])) {
        // Not a sequence after all: ALT+[ and whatever followed it.
        out =
            KeyEvent{Pc98Key::character, static_cast<uint8_t>(csi_introducer), platform::grph_bit};
        return 2;
    }
    const char final = static_cast<char>(codes[j]);
    if (!parameters.empty() && parameters[0] == sgr_mouse_marker) {
        if (plain) decode_sgr_mouse(parameters, final, decoded);
        return j + 1 - i;
    }
    if (!parameters.empty() && parameters[0] == '?') {
        decode_mode_answer(parameters, intermediates, final, decoded);
        return j + 1 - i;
    }
    int number = 1, parameter = 1;
    if (plain && parse_parameters(parameters, number, parameter) &&
        !(final == f1_final && parameters.empty()))
        out = sequence_key(final, number, parameter);
    return j + 1 - i;
}

// The key that starts at codes[i]; returns how many codes it takes (at least one).
std::size_t decode_one(std::span<const int> codes, std::size_t i, std::optional<KeyEvent>& out,
                       DecodedInput& decoded) {
    bool& resized = decoded.resized;
    const std::size_t n = codes.size();
    if (codes[i] != escape_byte || i + 1 == n) {
        out = decode_single(codes[i], resized);
        return 1;
    }
    const int next = codes[i + 1];
    // A whole sequence behind an ESC prefix, as some terminals send ALT+cursor keys.
    if (next == escape_byte && i + 2 < n && is_introducer(codes[i + 2]) && i + 3 < n) {
        const std::size_t used = decode_sequence(codes, i + 1, out, decoded);
        if (out) out->modifiers |= platform::grph_bit;
        return used + 1;
    }
    if (is_introducer(next) && i + 2 < n) return decode_sequence(codes, i, out, decoded);
    out = decode_single(next, resized);
    if (out) out->modifiers |= platform::grph_bit;
    return 2;
}

}  // namespace

std::vector<DefinedSequence> sequences_to_define() {
    std::vector<DefinedSequence> sequences;
    const std::string csi = "\x1B[", ss3 = "\x1BO";
    for (int index = 0; index < sequence_key_count; ++index) {
        const SequenceKey& entry = sequence_keys[index];
        if (entry.final == '~') {
            const std::string number = std::to_string(entry.number);
            sequences.push_back({csi + number + "~", defined_code(index, 1)});
            for (int m = first_modified_parameter; m <= last_modified_parameter; ++m)
                sequences.push_back(
                    {csi + number + ";" + std::to_string(m) + "~", defined_code(index, m)});
            continue;
        }
        if (entry.final != f1_final)
            sequences.push_back({csi + entry.final, defined_code(index, 1)});
        sequences.push_back({ss3 + entry.final, defined_code(index, 1)});
        for (int m = first_modified_parameter; m <= last_modified_parameter; ++m)
            sequences.push_back(
                {csi + "1;" + std::to_string(m) + entry.final, defined_code(index, m)});
    }
    return sequences;
}

DecodedInput decode_input(std::span<const int> codes) {
    DecodedInput decoded;
    std::size_t i = 0;
    while (i < codes.size()) {
        std::optional<KeyEvent> key;
        i += decode_one(codes, i, key, decoded);
        if (key) decoded.keys.push_back(*key);
    }
    return decoded;
}

}  // namespace host::terminal
