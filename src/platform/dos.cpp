/*
 * Carries out the system calls of the program on the emulated parts held by machine(): text
 * screen, keyboard, graphics, clock. Most functions forward one call to one part and keep no state
 * of their own. Console input goes through fill_console_buffer, which asks the host for a key only
 * when the keyboard's buffer is empty; the callers then take one byte from that buffer. Waiting
 * depends on the host and on whether the clock is fixed.
 */
#include "platform/dos.h"

#include <algorithm>
#include <cstdio>

#include "platform/host_interface.h"
#include "platform/machine.h"

namespace platform {

namespace {
constexpr uint8_t console_write_string = 0x01;
constexpr uint8_t console_set_attribute = 0x02;
constexpr uint8_t console_set_position = 0x03;
constexpr uint8_t string_end_mark = '$';
constexpr std::size_t segment_size = 65536;
// A key wait on a machine with no host: nobody will ever type, so the program ends there.
constexpr int nobody_types_status = 124;

// Asks the host for a key when the buffer is empty; true when the buffer then holds one.
bool fill_console_buffer(int timeout_ms) {
    Keyboard& keyboard = machine().keyboard;
    // Bytes left from an earlier key go out first, without asking the host or waiting.
    if (!keyboard.buffer_empty()) return true;
    Host* current = host();
    if (current == nullptr) return false;
    const std::optional<KeyEvent> event = current->next_key(timeout_ms);
    if (!event) {
        keyboard.release_all();
        return false;
    }
    keyboard.press(*event);
    // Read back from the buffer, because a key event need not leave a byte in it.
    return !keyboard.buffer_empty();
}
}  // namespace

uint16_t dos_extended_console(uint8_t ah, uint16_t dx, const uint8_t* ds_dx) {
    TextScreen& text = machine().text;
    switch (ah) {
        case console_write_string: {
            if (ds_dx == nullptr) break;
            // The end mark is not written: "AB$" gives length 2. With no mark the scan ends after
            // 65536 bytes.
            std::size_t length = 0;
            while (length < segment_size && ds_dx[length] != string_end_mark) ++length;
            text.write(ds_dx, length);
            break;
        }
        case console_set_attribute:
            text.set_attribute(static_cast<uint8_t>(dx & 0xFF));
            break;
        case console_set_position:
            // DX = 0A05h gives row 10, column 5.
            text.set_position(dx >> 8, dx & 0xFF);
            break;
        default:
            break;
    }
    // AH returns in the high byte with AL zero, so 02h gives 0200h, also for a null string or an
    // unknown AH.
    return static_cast<uint16_t>(ah << 8);
}

void dos_write_stdout(const char* bytes, std::size_t count) {
    machine().text.write(reinterpret_cast<const uint8_t*>(bytes), count);
}

void dos_read_key_definition(uint16_t key_number, uint8_t definition[key_definition_size]) {
    const KeyDefinition current = machine().keyboard.definition(key_number);
    std::copy(current.begin(), current.end(), definition);
}

void dos_write_key_definition(uint16_t key_number, const uint8_t definition[key_definition_size]) {
    KeyDefinition next{};
    std::copy(definition, definition + key_definition_size, next.begin());
    machine().keyboard.set_definition(key_number, next);
}

int dos_direct_console_input() {
    // Waiting cannot move a fixed clock, so it gets timeout 0. A running clock is held to 1 to
    // 1000 ms: 0 becomes 1, 250 stays.
    const TimeOfDay& clock = machine().clock;
    // Wait for input no longer than the clock takes to show its next second.
    const int timeout =
        clock.fixed() ? 0 : std::clamp(clock.milliseconds_to_next_second(), 1, 1000);
    if (!fill_console_buffer(timeout)) return -1;
    // The dereference relies on fill_console_buffer having just reported a byte.
    return *machine().keyboard.take_byte();
}

uint8_t dos_console_input_no_echo() {
    while (!fill_console_buffer(-1)) {
        // With no host the fill fails at once, so the loop would spin forever without this exit.
        if (host() == nullptr) end_program(nobody_types_status);
    }
    return *machine().keyboard.take_byte();
}

void bios_cursor_display_on() {
    machine().text_cursor_visible = true;
}
void bios_cursor_display_off() {
    machine().text_cursor_visible = false;
}
void bios_set_graphics_display_mode(uint8_t ch) {
    machine().graphics.set_display_mode(ch);
}
void bios_start_graphics_display() {
    machine().graphics.set_display_on(true);
}
uint8_t bios_shift_state() {
    return machine().keyboard.shift_state();
}

uint8_t peek_bios_work_area(uint16_t offset) {
    // The table's first byte has index 0; offsets outside the table read as 0.
    if (offset >= key_state_table_offset && offset < key_state_table_offset + key_state_table_size)
        return machine().keyboard.key_state_byte(offset - key_state_table_offset);
    return 0;
}

void port_out(uint16_t port, uint8_t value) {
    machine().graphics.port_out(port, value);
}
void vram_write_byte(uint16_t offset, uint8_t value) {
    machine().graphics.write_byte(offset, value);
}
void vram_write_word(uint16_t offset, uint16_t value) {
    machine().graphics.write_word(offset, value);
}
void vram_fill_words(uint16_t offset, uint16_t value, int count) {
    machine().graphics.fill_words(offset, value, count);
}

LocalTime dos_local_time() {
    return machine().clock.now();
}

void dos_time_text(char text[9]) {
    // One reading serves all three fields, so they belong to the same moment.
    const LocalTime now = machine().clock.now();
    const int parts[3] = {now.hour, now.minute, now.second};
    for (int i = 0; i < 3; ++i) {
        // Fields start at 0, 3 and 6; a value of 7 becomes "07".
        text[i * 3] = static_cast<char>('0' + parts[i] / 10 % 10);
        text[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
        if (i < 2) text[i * 3 + 2] = ':';
    }
    text[8] = '\0';
}

void show_screen_and_wait(int milliseconds) {
    Host* current = host();
    if (current == nullptr || milliseconds <= 0) return;
    TimeOfDay& clock = machine().clock;
    if (clock.fixed()) {
        current->show_and_wait(0);
        // 1000 ms steps one second, 1001 ms steps two.
        clock.advance((milliseconds + 999) / 1000);
        return;
    }
    current->show_and_wait(milliseconds);
}

void dos_exit(int status) {
    end_program(status);
}

}  // namespace platform
