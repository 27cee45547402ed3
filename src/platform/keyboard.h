// The PC-98 keyboard as MS-DOS and the keyboard BIOS present it: the key definition table of the
// editing keys, the console input buffer those definitions fill, and the BIOS key state table
// and shift state that describe the keys held while a character is read.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace platform {

// PC-98 key codes (the keyboard's scan codes) of the keys a host can press by name.
enum class Pc98Key : uint8_t {
    esc = 0x00,
    bs = 0x0E,
    tab = 0x0F,
    return_key = 0x1C,
    space = 0x34,
    xfer = 0x35,
    roll_up = 0x36,
    roll_down = 0x37,
    ins = 0x38,
    del = 0x39,
    up = 0x3A,
    left = 0x3B,
    right = 0x3C,
    down = 0x3D,
    home_clr = 0x3E,
    help = 0x3F,
    // A key of the main block that delivers the event's character (letters, digits, signs, and
    // with CTRL the control codes).
    character = 0xFF,
};

// Shift state bits, as the keyboard BIOS (INT 18h AH=02h) reports them.
constexpr uint8_t shift_bit = 0x01;
constexpr uint8_t caps_bit = 0x02;
constexpr uint8_t kana_bit = 0x04;
constexpr uint8_t grph_bit = 0x08;
constexpr uint8_t ctrl_bit = 0x10;

// One key press from a host: the key, the byte it types when it is a character key, and the
// modifiers held while it is read.
struct KeyEvent {
    Pc98Key key = Pc98Key::character;
    uint8_t character = 0;
    uint8_t modifiers = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// A named key going down with these modifiers, with the byte it types on the PC-98 (ESC, BS,
// TAB, RETURN and the space bar type one; the editing keys and XFER none). Every host builds
// its presses here, so that the same key types the same byte whichever host saw it.
KeyEvent key_press(Pc98Key key, uint8_t modifiers = 0);
// A key of the main block typing this character (the space bar for a blank).
KeyEvent character_press(uint8_t character, uint8_t modifiers = 0);

constexpr int key_definition_size = 6;
using KeyDefinition = std::array<uint8_t, key_definition_size>;
constexpr int first_editing_key_number = 21;  // ROLL UP
constexpr int last_editing_key_number = 30;   // HELP
constexpr int editing_key_count = last_editing_key_number - first_editing_key_number + 1;

constexpr uint16_t key_state_table_offset = 0x052A;  // in the BIOS work area, segment 0000h
constexpr int key_state_table_size = 16;

class Keyboard {
  public:
    Keyboard() { reset(); }
    // MS-DOS just booted: its default definitions, an empty buffer, no key held.
    void reset();

    KeyDefinition definition(int key_number) const;
    void set_definition(int key_number, const KeyDefinition& definition);
    // Key numbers outside the editing keys' range are not modelled: reads give zeros and
    // writes are ignored.
    static bool is_editing_key_number(int key_number) {
        return key_number >= first_editing_key_number && key_number <= last_editing_key_number;
    }

    // The key goes down: its bytes enter the console buffer (an editing key through its
    // definition) and it stays held, with its modifiers, until the next key is pressed.
    void press(const KeyEvent& event);
    bool buffer_empty() const { return buffer_.empty(); }
    std::optional<uint8_t> take_byte();

    uint8_t key_state_byte(int index) const { return key_state_[index]; }
    uint8_t shift_state() const { return shift_state_; }
    // Every key released (the host saw no key for a while).
    void release_all();

  private:
    std::array<KeyDefinition, editing_key_count> definitions_{};
    std::deque<uint8_t> buffer_;
    std::array<uint8_t, key_state_table_size> key_state_{};
    uint8_t shift_state_ = 0;
};

// MS-DOS 5.0's definitions of the editing keys 21..30.
KeyDefinition default_key_definition(int key_number);
// The PC-98 key code of an editing key number, and back.
Pc98Key editing_key_of_number(int key_number);
std::optional<int> key_number_of(Pc98Key key);

}  // namespace platform
