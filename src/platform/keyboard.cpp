/*
 * Turns key presses into the bytes a program reads from the console and into the held-key bits it
 * can poll. Hosts build events with key_press or character_press, Keyboard::press queues their
 * bytes, and take_byte hands them out one at a time in the order typed. Editing keys go through a
 * definition table that can be changed at run time, so their bytes are looked up at the press, not
 * at the read.
 */
#include "platform/keyboard.h"

namespace platform {

namespace {
// Key codes of the modifier keys in the key state table.
constexpr uint8_t key_code_shift = 0x70;
constexpr uint8_t key_code_caps = 0x71;
constexpr uint8_t key_code_kana = 0x72;
constexpr uint8_t key_code_grph = 0x73;
constexpr uint8_t key_code_ctrl = 0x74;
constexpr uint8_t escape = 0x1B;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t tab = 0x09;
constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t blank = 0x20;

uint8_t typed_byte(Pc98Key key) {
    switch (key) {
        case Pc98Key::esc:
            return escape;
        case Pc98Key::bs:
            return backspace;
        case Pc98Key::tab:
            return tab;
        case Pc98Key::return_key:
            return carriage_return;
        case Pc98Key::space:
            return blank;
        default:
            return 0;
    }
}
}  // namespace

KeyEvent key_press(Pc98Key key, uint8_t modifiers) {
    return {key, typed_byte(key), modifiers};
}

// A blank becomes the space bar so that its own key code is marked held; Pc98Key::character marks
// none.
KeyEvent character_press(uint8_t character, uint8_t modifiers) {
    return {character == blank ? Pc98Key::space : Pc98Key::character, character, modifiers};
}

KeyDefinition default_key_definition(int key_number) {
    switch (key_number) {
        case 23:
            return {escape, 'P', 0, 0, 0, 0};  // INS
        case 24:
            return {escape, 'D', 0, 0, 0, 0};  // DEL
        case 25:
            return {0x0B, 0, 0, 0, 0, 0};  // up
        case 26:
            return {0x08, 0, 0, 0, 0, 0};  // left
        case 27:
            return {0x0C, 0, 0, 0, 0, 0};  // right
        case 28:
            return {0x0A, 0, 0, 0, 0, 0};  // down
        case 29:
            return {0x1A, 0, 0, 0, 0, 0};  // HOME/CLR
        default:
            return {};  // ROLL UP, ROLL DOWN, HELP: nothing
    }
}

// Counts on from roll_up, so 23 gives 0x36 + 23 - 21 = 0x38, ins. The number is not checked here:
// callers must keep it within 21 to 30.
Pc98Key editing_key_of_number(int key_number) {
    return static_cast<Pc98Key>(static_cast<int>(Pc98Key::roll_up) + key_number -
                                first_editing_key_number);
}

std::optional<int> key_number_of(Pc98Key key) {
    const int code = static_cast<int>(key);
    // xfer (0x35) lies just below the run and character (0xFF) above it, so neither has a number.
    if (code < static_cast<int>(Pc98Key::roll_up) || code > static_cast<int>(Pc98Key::help))
        return std::nullopt;
    return code - static_cast<int>(Pc98Key::roll_up) + first_editing_key_number;
}

void Keyboard::reset() {
    for (int n = first_editing_key_number; n <= last_editing_key_number; ++n)
        definitions_[n - first_editing_key_number] = default_key_definition(n);
    buffer_.clear();
    release_all();
}

KeyDefinition Keyboard::definition(int key_number) const {
    if (!is_editing_key_number(key_number)) return {};
    return definitions_[key_number - first_editing_key_number];
}

void Keyboard::set_definition(int key_number, const KeyDefinition& definition) {
    if (!is_editing_key_number(key_number)) return;
    definitions_[key_number - first_editing_key_number] = definition;
}

// Leaves buffer_ alone: bytes already queued can still be read after the keys are up.
void Keyboard::release_all() {
    key_state_.fill(0);
    shift_state_ = 0;
}

void Keyboard::press(const KeyEvent& event) {
    release_all();
    shift_state_ = event.modifiers;
    // One bit per key code, eight codes to a byte: SHIFT, 0x70, is bit 0 of byte 14.
    auto hold = [this](uint8_t key_code) {
        key_state_[key_code / 8] =
            static_cast<uint8_t>(key_state_[key_code / 8] | 1 << key_code % 8);
    };
    // character is 0xFF, which would index byte 31 of a 16-byte table, so it must not reach hold.
    if (event.key != Pc98Key::character) hold(static_cast<uint8_t>(event.key));
    if (event.modifiers & shift_bit) hold(key_code_shift);
    if (event.modifiers & caps_bit) hold(key_code_caps);
    if (event.modifiers & kana_bit) hold(key_code_kana);
    if (event.modifiers & grph_bit) hold(key_code_grph);
    if (event.modifiers & ctrl_bit) hold(key_code_ctrl);

    if (auto number = key_number_of(event.key)) {
        for (uint8_t byte : definitions_[*number - first_editing_key_number]) {
            // A zero ends a definition early: INS by default queues only ESC and P. One that uses
            // all six bytes needs no terminator.
            if (byte == 0) break;
            buffer_.push_back(byte);
        }
        return;
    }
    // Every other key types its character; XFER types nothing without a front-end processor.
    if (event.key != Pc98Key::xfer && event.character != 0) buffer_.push_back(event.character);
}

std::optional<uint8_t> Keyboard::take_byte() {
    if (buffer_.empty()) return std::nullopt;
    const uint8_t byte = buffer_.front();
    buffer_.pop_front();
    return byte;
}

}  // namespace platform
