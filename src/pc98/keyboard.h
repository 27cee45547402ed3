// Keys: the ten editing and cursor keys redefined to one code each, read without waiting with
// the SHIFT, GRPH and CTRL state added where it matters, and the blocking any-key wait.
#pragma once

#include <cstdint>

#include "state/key_state.h"

// Key codes after the redefinition (and the plain control codes the system compares with).
constexpr uint16_t key_right = 0x04;
constexpr uint16_t key_up = 0x05;
constexpr uint16_t key_bs_held = 0x0F;
constexpr uint16_t key_return = 0x0D;
constexpr uint16_t key_left = 0x13;
constexpr uint16_t key_ins = 0x16;
constexpr uint16_t key_down = 0x18;
constexpr uint16_t key_escape = 0x1B;
constexpr uint16_t key_help = 0x1C;
constexpr uint16_t key_home_clr = 0x1D;
constexpr uint16_t key_roll_up = 0x1E;
constexpr uint16_t key_roll_down = 0x1F;
constexpr uint16_t key_del = 0x7F;

// Modifier bits in the high byte of a key code.
constexpr uint16_t key_modifier_shift = 0x0100;
constexpr uint16_t key_modifier_grph = 0x0800;
constexpr uint16_t key_modifier_ctrl = 0x1000;

// New codes of key numbers 21..30, in key-number order.
extern const uint8_t new_key_codes[redefined_key_count];

// 0 when no key is waiting.
uint16_t read_key();
void redefine_keys();
void restore_keys();
void wait_any_key();
