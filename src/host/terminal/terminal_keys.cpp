#include "host/terminal/terminal_keys.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace host::terminal {

namespace {

using platform::character_press;
using platform::key_press;
using platform::KeyEvent;
using platform::Pc98Key;

constexpr int escape_byte = 0x1B;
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
// The parameter and intermediate codes of the longest sequence we take (a mouse report in
// pixels has some 20); a longer one is dropped whole, so half of one is never kept in full.
constexpr std::size_t longest_sequence_body = 64;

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
            return key_press(entry.key, modifiers_of_parameter(parameter));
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
        return key_press(entry.key, modifiers_of_parameter(parameter));
    }
    if (code > last_byte) {
        for (const CursesKey& entry : curses_keys)
            if (entry.code == code) return key_press(entry.key, entry.modifiers);
        return std::nullopt;
    }
    switch (code) {
        case escape_byte:
            return key_press(Pc98Key::esc);
        case tab_byte:
            return key_press(Pc98Key::tab);
        case return_byte:
            return key_press(Pc98Key::return_key);
        case space_byte:
            return key_press(Pc98Key::space);
        case delete_byte:
            return key_press(Pc98Key::bs);  // what most terminals send for Backspace
        default:
            break;
    }
    // Other control codes (CTRL+letter) and printable ASCII type themselves. NUL is no key;
    // bytes from 80h on are pieces of UTF-8 characters, which no command of the program uses.
    if (code <= 0 || code > delete_byte) return std::nullopt;
    return character_press(static_cast<uint8_t>(code));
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

// A code inside an escape sequence as the byte it was: ncurses makes the Backspace byte its key
// code (terminfo's kbs, DEL or BS) wherever it stands.
int sequence_byte(int code) {
    return code == KEY_BACKSPACE ? delete_byte : code;
}

// Where the codes of a read stop: more may follow (a read of a stream), or none (the wait for
// them is over). An item that needs a code beyond the end while more may follow is unfinished.
struct Codes {
    std::span<const int> codes;
    bool more;
};
constexpr std::size_t unfinished = 0;

// An escape sequence at codes[i] (ESC, then '[' or 'O', then at least one more code). Returns
// how many codes it takes, or unfinished; a sequence that is no key of ours is dropped whole.
std::size_t decode_sequence(Codes input, std::size_t i, std::optional<KeyEvent>& out,
                            DecodedInput& decoded) {
    const std::span<const int> codes = input.codes;
    const std::size_t n = codes.size();
    const int introducer = codes[i + 1];
    if (introducer == ss3_introducer) {
        const int final = codes[i + 2];
        if (!is_csi_final(final)) {
            out = character_press(static_cast<uint8_t>(ss3_introducer), platform::grph_bit);
            return 2;
        }
        if (final == ss3_keypad_enter) {
            out = key_press(Pc98Key::return_key);
        } else if (final >= ss3_keypad_first && final < ss3_keypad_first + keypad_character_count) {
            out =
                character_press(static_cast<uint8_t>(keypad_characters[final - ss3_keypad_first]));
        } else {
            out = sequence_key(static_cast<char>(final), 1, 1);  // other keys are dropped
        }
        return 3;
    }
    std::size_t j = i + 2;
    // The older mouse report: CSI M and three bytes (button, column, row, each plus 32). A
    // code below 32 is none of them: the report ends there, dropped, and that code is read
    // anew (an ESC there starts the next sequence).
    if (codes[j] == mouse_press_final) {
        int values[3];
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = j + 1 + static_cast<std::size_t>(k);
            if (at == n) return input.more ? unfinished : n - i;
            const int byte = sequence_byte(codes[at]);
            if (byte < x10_mouse_offset || byte > last_byte) return at - i;
            values[k] = byte - x10_mouse_offset;
        }
        const int button = values[0], x = values[1], y = values[2];
        if (x > 0 && y > 0)
            decoded.mouse.push_back(
                {button, x, y, (button & 3) == x10_release_buttons, decoded.keys.size()});
        return j + 4 - i;
    }
    const std::size_t body = j;
    // Not a sequence after all: ALT+[ and whatever followed it.
    if (!is_csi_parameter(codes[j]) && !is_csi_intermediate(codes[j]) && !is_csi_final(codes[j])) {
        out = character_press(static_cast<uint8_t>(csi_introducer), platform::grph_bit);
        return 2;
    }
    // As a terminal parses one: the sequence runs to its final byte, and what does not belong
    // in it on the way (a parameter after an intermediate, a control code) makes it one to
    // drop, never keys: no terminal puts a key inside a report. Only an ESC (the next
    // sequence) or an ncurses key code (from a sequence it knew) breaks it off; that is read
    // anew.
    std::string parameters, intermediates;
    bool plain = true, malformed = false;
    for (; j < n && !is_csi_final(codes[j]); ++j) {
        const int code = sequence_byte(codes[j]);
        if (code == KEY_RESIZE) {
            // ncurses puts it wherever its read stood when the size changed.
            decoded.resized = true;
            continue;
        }
        if (code == escape_byte || code < 0 || code > last_byte) return j - i;
        if (is_csi_parameter(code) && plain) {
            if (parameters.size() < longest_sequence_body) parameters += static_cast<char>(code);
        } else if (is_csi_intermediate(code)) {
            plain = false;
            if (intermediates.size() < longest_sequence_body)
                intermediates += static_cast<char>(code);
        } else {
            malformed = true;
        }
    }
    if (j == n) return input.more ? unfinished : j - i;  // nothing to type from half a sequence
    // Dropped whole: a malformed one, or one longer than any of ours.
    if (malformed || j - body > longest_sequence_body) return j + 1 - i;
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

// The key that starts at codes[i]; returns how many codes it takes (at least one), or
// unfinished.
std::size_t decode_one(Codes input, std::size_t i, std::optional<KeyEvent>& out,
                       DecodedInput& decoded) {
    const std::span<const int> codes = input.codes;
    bool& resized = decoded.resized;
    const std::size_t n = codes.size();
    if (codes[i] != escape_byte) {
        out = decode_single(codes[i], resized);
        return 1;
    }
    if (i + 1 == n) {
        if (input.more) return unfinished;  // ESC alone only once nothing follows in time
        out = decode_single(codes[i], resized);
        return 1;
    }
    const int next = codes[i + 1];
    // A whole sequence behind an ESC prefix, as some terminals send ALT+cursor keys.
    if (next == escape_byte) {
        if (i + 2 == n || (is_introducer(codes[i + 2]) && i + 3 == n)) {
            if (input.more) return unfinished;
        } else if (is_introducer(codes[i + 2])) {
            const std::size_t used = decode_sequence(input, i + 1, out, decoded);
            if (used == unfinished) return unfinished;
            if (out) out->modifiers |= platform::grph_bit;
            return used + 1;
        }
    } else if (is_introducer(next)) {
        if (i + 2 < n) return decode_sequence(input, i, out, decoded);
        if (input.more) return unfinished;
    }
    out = decode_single(next, resized);
    if (out) out->modifiers |= platform::grph_bit;
    return 2;
}

// Decodes from the start; returns where the first unfinished item begins (the size when none).
std::size_t decode_codes(Codes input, DecodedInput& decoded) {
    std::size_t i = 0;
    while (i < input.codes.size()) {
        std::optional<KeyEvent> key;
        const bool resized = decoded.resized;
        const std::size_t used = decode_one(input, i, key, decoded);
        if (used == unfinished) {
            decoded.resized = resized;  // a new size inside it comes with it, once decided
            break;
        }
        i += used;
        if (key) decoded.keys.push_back(*key);
    }
    return i;
}

// The codes before the body of an unfinished sequence held: ESC [, or ESC ESC [.
std::size_t sequence_body_start(const std::vector<int>& held) {
    const std::size_t start = held.size() > 1 && held[1] == escape_byte ? 1 : 0;
    return held.size() > start + 1 && held[start + 1] == csi_introducer ? start + 2 : 0;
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
    decode_codes({codes, false}, decoded);
    return decoded;
}

DecodedInput InputDecoder::feed(std::span<const int> codes) {
    held_.insert(held_.end(), codes.begin(), codes.end());
    DecodedInput decoded;
    const std::size_t done = decode_codes({held_, true}, decoded);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(done));
    // A sequence too long to be one of ours is dropped whatever its body holds: keep only as
    // much of it as shows that, and a new size from what goes.
    if (const std::size_t body = sequence_body_start(held_);
        body > 0 && held_.size() > body + longest_sequence_body + 1) {
        const auto kept = held_.begin() + static_cast<std::ptrdiff_t>(body + longest_sequence_body);
        if (std::find(kept, held_.end(), KEY_RESIZE) != held_.end()) *kept = KEY_RESIZE;
        held_.resize(body + longest_sequence_body + 1);
    }
    return decoded;
}

DecodedInput InputDecoder::finish() {
    DecodedInput decoded = decode_input(held_);
    held_.clear();
    return decoded;
}

}  // namespace host::terminal
