/*
 * Drives the text console over the DOS layer in platform. Attribute and position changes go
 * through console_call, and strings go through the same extended service as a "$"-terminated copy.
 * Formatted text is built in memory first and then sent to standard output in one write. The
 * cursor switch also records its argument in the shared system state, so that a caller can put the
 * earlier setting back.
 */
#include "pc98/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "state/system.h"

namespace {
constexpr int16_t console_set_attribute_function = 2;
constexpr int16_t console_set_position_function = 3;
constexpr uint8_t console_write_string_function = 1;
constexpr std::size_t console_buffer_size = 128;
constexpr char string_end_mark = '$';
}  // namespace

uint16_t console_call(int16_t function, uint16_t value) {
    return platform::dos_extended_console(static_cast<uint8_t>(function & 0xFF), value, nullptr);
}

void set_text_attribute(int16_t attribute) {
    console_call(console_set_attribute_function, static_cast<uint16_t>(attribute));
}

void set_text_position(uint16_t position) {
    console_call(console_set_position_function, position);
}

void write_console_string(const char* text) {
    char buffer[console_buffer_size];
    // Callers keep to 127 bytes; a longer text is cut so that the end mark still fits.
    std::size_t length = strnlen(text, console_buffer_size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = string_end_mark;
    platform::dos_extended_console(console_write_string_function, 0,
                                   reinterpret_cast<const uint8_t*>(buffer));
}

void console_printf(const char* format, ...) {
    char small[512];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so the second pass for long text needs its
    // own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        return;
    }
    // The length leaves out the NUL: 511 characters still fit in small, while 512 would lose the
    // last one and take the second pass.
    if (static_cast<std::size_t>(length) < sizeof small) {
        platform::dos_write_stdout(small, static_cast<std::size_t>(length));
    } else {
        std::vector<char> large(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        platform::dos_write_stdout(large.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

int16_t show_text_cursor(int16_t visible) {
    if (visible != 0) {
        platform::bios_cursor_display_on();
    } else {
        platform::bios_cursor_display_off();
    }
    ConsoleState& console = sys().console;
    const int16_t before = console.text_cursor_state;
    console.text_cursor_state = visible;
    return before;
}
