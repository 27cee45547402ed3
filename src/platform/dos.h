// MS-DOS and PC-98 BIOS services, one function per call the system makes, with the registers
// as arguments and results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"
#include "platform/time_of_day.h"

namespace platform {

// INT DCh CL=10h, the extended console service: AH=01h writes the "$"-terminated string at
// ds_dx, AH=02h sets the text attribute from DL, AH=03h sets the text position (DH row, DL
// column). Returns AX after the call.
uint16_t dos_extended_console(uint8_t ah, uint16_t dx, const uint8_t* ds_dx);

// DOS write to standard output (handle 1), which the PC-98 console shows at its current
// position in its current attribute.
void dos_write_stdout(const char* bytes, std::size_t count);

// INT DCh CL=0Ch / 0Dh: read and write the definition of a key.
void dos_read_key_definition(uint16_t key_number, uint8_t definition[key_definition_size]);
void dos_write_key_definition(uint16_t key_number, const uint8_t definition[key_definition_size]);

// INT 21h AH=06h DL=FFh: one character without waiting; -1 when none is waiting (ZF set).
int dos_direct_console_input();
// INT 21h AH=08h: one character, waiting as long as it takes, without echo.
uint8_t dos_console_input_no_echo();

// INT 18h: the CRT and keyboard BIOS.
void bios_cursor_display_on();                    // AH=11h
void bios_cursor_display_off();                   // AH=12h
void bios_set_graphics_display_mode(uint8_t ch);  // AH=42h
void bios_start_graphics_display();               // AH=40h
uint8_t bios_shift_state();                       // AH=02h, AL

// The BIOS work area in segment 0000h (the key state table at 052Ah and on).
uint8_t peek_bios_work_area(uint16_t offset);

// I/O ports and graphics memory at segment A800h.
void port_out(uint16_t port, uint8_t value);
void vram_write_byte(uint16_t offset, uint8_t value);
void vram_write_word(uint16_t offset, uint16_t value);
// count words of value from offset on, as rep stosw stores them.
void vram_fill_words(uint16_t offset, uint16_t value, int count);

// The local time, as the C library's time() and localtime() give it.
LocalTime dos_local_time();
// The time of day as "HH:MM:SS" and a NUL, as _strtime gives it.
void dos_time_text(char text[9]);

// A pause of the machine with the screen shown, for a message that must stay up for a while.
// A fixed clock steps on by the time instead (whole seconds, rounded up); with no host there
// is nobody to show it to, and nothing waits.
void show_screen_and_wait(int milliseconds);

// INT 21h AH=4Ch: end the program with an exit status. Never returns.
[[noreturn]] void dos_exit(int status);

}  // namespace platform
