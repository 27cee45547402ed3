#include "pc98/keyboard.h"

#include "platform/dos.h"
#include "state/system.h"

namespace {
constexpr uint16_t first_key_number = 21;
constexpr uint16_t key_state_bs_byte = 0x052B;  // key code 0Eh, BS: bit 6
constexpr uint8_t key_state_bs_bit = 0x40;
constexpr uint16_t key_state_xfer_byte = 0x0530;  // key codes 35h..37h: bits 5..7
constexpr uint8_t key_state_xfer_roll_bits = 0xE0;
constexpr uint16_t key_state_editing_byte = 0x0531;  // key codes 38h..3Fh: INS .. HELP
constexpr uint8_t shift_grph_ctrl_mask = 0x19;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t first_printable = 0x20;

// The modifiers go in the high byte: 0Dh with shift state 03h gives 0x010D, as bit 1 is outside
// the mask.
uint16_t with_modifiers(uint8_t code) {
    return static_cast<uint16_t>(code | (platform::bios_shift_state() & shift_grph_ctrl_mask) << 8);
}
}  // namespace

// Entry i goes to key number 21 + i, so the order matters.
const uint8_t new_key_codes[redefined_key_count] = {
    key_roll_up, key_roll_down, key_ins,  key_del,      key_up,
    key_left,    key_right,     key_down, key_home_clr, key_help};

uint16_t read_key() {
    const int character = platform::dos_direct_console_input();
    if (character <= 0) return 0;
    const auto code = static_cast<uint8_t>(character);
    if (code >= first_printable) return code;
    // CTRL+H sends the same 08h, so the state of the BS key itself decides.
    if (code == backspace) {
        return (platform::peek_bios_work_area(key_state_bs_byte) & key_state_bs_bit) ? key_bs_held
                                                                                     : backspace;
    }
    if (code == carriage_return) return with_modifiers(code);
    const bool watched_key_held =
        (platform::peek_bios_work_area(key_state_xfer_byte) & key_state_xfer_roll_bits) != 0 ||
        platform::peek_bios_work_area(key_state_editing_byte) != 0;
    return watched_key_held ? with_modifiers(code) : code;
}

void redefine_keys() {
    for (uint16_t i = 0; i < redefined_key_count; ++i)
        platform::dos_read_key_definition(first_key_number + i,
                                          sys().keys.saved_key_definitions[i]);
    for (uint16_t i = 0; i < redefined_key_count; ++i) {
        uint8_t definition[platform::key_definition_size] = {};
        definition[0] = new_key_codes[i];
        platform::dos_write_key_definition(first_key_number + i, definition);
    }
}

void restore_keys() {
    for (uint16_t i = 0; i < redefined_key_count; ++i)
        platform::dos_write_key_definition(first_key_number + i,
                                           sys().keys.saved_key_definitions[i]);
}

void wait_any_key() {
    platform::dos_console_input_no_echo();
}
