/*
 * Reads the current machine and turns its parts into strings, which write_file can store
 * unchanged. The dumps call nothing that changes the machine, and each builds its result from the
 * start, so they can be taken in any order.
 */
#include "host/screen_dump.h"

#include <cstdio>
#include <fstream>

#include "host/sjis_text.h"
#include "platform/machine.h"

namespace host {

std::string text_dump() {
    const platform::TextScreen& text = platform::machine().text;
    std::string out;
    for (int row = 0; row < platform::text_rows; ++row) {
        for (int column = 0; column < platform::text_columns; ++column) {
            const platform::TextCell& cell = text.cell(row, column);
            // A full-width character is written once, at its lead half, and its trail half adds
            // nothing. A half cut off by the screen's edge becomes one space, so the row keeps its
            // width.
            if (cell.kind == platform::CellKind::lead_half && column + 1 == platform::text_columns)
                out += ' ';  // a half without its other half
            else if (cell.kind == platform::CellKind::trail_half && column == 0)
                out += ' ';
            else
                out += cell_utf8(cell);
        }
        out += '\n';
    }
    return out;
}

std::string attribute_dump() {
    const platform::TextScreen& text = platform::machine().text;
    std::string out;
    // Two digits and the closing zero need three of these bytes.
    char hex[4];
    for (int row = 0; row < platform::text_rows; ++row) {
        for (int column = 0; column < platform::text_columns; ++column) {
            std::snprintf(hex, sizeof hex, "%02x", text.cell(row, column).attribute);
            if (column > 0) out += ' ';
            out += hex;
        }
        out += '\n';
    }
    return out;
}

std::string planes_dump() {
    const platform::GraphicsMemory& graphics = platform::machine().graphics;
    std::string out;
    out.reserve(platform::plane_size * platform::plane_count);
    for (int p = 0; p < platform::plane_count; ++p) {
        const auto& plane = graphics.plane(p);
        // The length is passed along, so zero bytes in a plane are kept.
        out.append(reinterpret_cast<const char*>(plane.data()), plane.size());
    }
    return out;
}

std::string state_dump() {
    const platform::Machine& machine = platform::machine();
    std::string out;
    // Asks whether there is a status, not whether it is zero: status 0 prints "exit: 0".
    out += machine.exit_status ? "exit: " + std::to_string(*machine.exit_status) + "\n"
                               : "exit: none\n";
    out += machine.text_cursor_visible ? "cursor: shown\n" : "cursor: hidden\n";
    out += machine.graphics.display_on() ? "graphics: on\n" : "graphics: off\n";
    char byte[4];
    for (int key = platform::first_editing_key_number; key <= platform::last_editing_key_number;
         ++key) {
        // Each value brings its own leading space, so bytes 1B 41 for key 21 give "keydef 21: 1B
        // 41" and an empty definition gives "keydef 21:".
        out += "keydef " + std::to_string(key) + ":";
        for (uint8_t value : machine.keyboard.definition(key)) {
            std::snprintf(byte, sizeof byte, " %02X", value);
            out += byte;
        }
        out += '\n';
    }
    return out;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers them all.
    return static_cast<bool>(out.flush());
}

}  // namespace host
