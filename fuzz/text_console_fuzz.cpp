// Any bytes through both console routes, at any position and attribute, and again at the last
// column and on the last row, where the console wraps and scrolls: every full-width character
// must stand whole on the screen afterwards.
//
// Input: row, column and attribute bytes, then the text (NULs split it into pieces).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/soak_engine.h"
#include "pc98/console.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "state/system.h"

namespace {

constexpr std::size_t header_bytes = 3;

void check(const char* after) {
    const std::string fault = rupa_soak::text_screen_fault();
    if (fault.empty()) return;
    std::fprintf(stderr, "text_console_fuzz: %s, after %s\n", fault.c_str(), after);
    std::abort();
}

void write_both_ways(int row, int column, const char* text) {
    set_text_position(text_position(row, column));
    write_console_string(text);
    check("write_console_string");
    set_text_position(text_position(row, column));
    console_printf("%s", text);
    check("console_printf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < header_bytes) return 0;
    platform::set_host(nullptr);
    platform::power_on();
    sys() = System{};

    const int first_row = data[0];
    const int first_column = data[1];
    set_text_attribute(data[2]);
    std::vector<std::string> pieces(1);
    for (std::size_t i = header_bytes; i < size; ++i) {
        if (data[i] == 0) {
            pieces.emplace_back();
        } else {
            pieces.back() += static_cast<char>(data[i]);
        }
    }
    constexpr int bottom_row = platform::text_rows - 1;
    constexpr int right_column = platform::text_columns - 1;
    // Positions beyond the screen are the console's to bring onto it.
    write_both_ways(first_row, first_column, pieces.front().c_str());
    write_both_ways(first_row % platform::text_rows, right_column, pieces.front().c_str());
    write_both_ways(bottom_row, first_column % platform::text_columns, pieces.front().c_str());
    write_both_ways(bottom_row, right_column, pieces.front().c_str());
    // The pieces one after another, each where the one before it ended: a lead byte at the end
    // of one call meets the first byte of the next.
    set_text_position(text_position(first_row, first_column));
    for (const std::string& piece : pieces) {
        console_printf("%s", piece.c_str());
        check("a piece");
    }
    return 0;
}
