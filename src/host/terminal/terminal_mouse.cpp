#include "host/terminal/terminal_mouse.h"

#include <cstring>

namespace host::terminal {

namespace {

constexpr int button_bits = 0x03, shift_held = 0x04, alt_held = 0x08, ctrl_held = 0x10;
constexpr int motion_bit = 0x20, wheel_bit = 0x40, extra_buttons_bit = 0x80;
constexpr int no_button = 3;
constexpr int wheel_up = 0, wheel_down = 1;

// Floor division, so that a point left of or above the picture stays off it.
int scaled(long long distance, int numerator, int denominator) {
    if (denominator <= 0) return -1;
    const long long product = distance * numerator;
    return static_cast<int>(product >= 0 ? product / denominator
                                         : (product - denominator + 1) / denominator);
}

}  // namespace

bool mouse_wanted(const char* setting, const char* term) {
    if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
    if (term == nullptr || *term == '\0') return false;
    return std::strcmp(term, "dumb") != 0 && std::strcmp(term, "linux") != 0;
}

std::string mouse_start_bytes() {
    return "\x1B[?1000h\x1B[?1002h\x1B[?1006h\x1B[?1016h\x1B[?1016$p";
}

std::string mouse_end_bytes() {
    return std::string(pixel_reports_off) + "\x1B[?1006l\x1B[?1002l\x1B[?1000l";
}

MouseGeometry character_geometry(CellSize cell, bool pixel_reports, const View& view) {
    MouseGeometry geometry;
    geometry.pixel_reports = pixel_reports;
    if (!pixel_reports) cell = native_cell_size;
    geometry.cell = cell;
    geometry.origin_x = view.left * cell.width;
    geometry.origin_y = view.top * cell.height;
    // A terminal cell is 8 / scale picture pixels across and 16 / scale down.
    geometry.num_x = cell.width * view.scale;
    geometry.den_x = native_cell_size.width;
    geometry.num_y = cell.height * view.scale;
    geometry.den_y = native_cell_size.height;
    geometry.first_y = view.line_top_y(view.first_line);
    geometry.two_rows_a_cell = view.scale == 1;
    return geometry;
}

std::optional<PointerEvent> pointer_of_report(const MouseReport& report,
                                              const MouseGeometry& geometry) {
    const int code = report.code;
    if ((code & (shift_held | extra_buttons_bit)) != 0) return std::nullopt;
    PointerEvent event;
    if ((code & wheel_bit) != 0) {
        if (report.released) return std::nullopt;
        const int which = code & button_bits;
        if (which != wheel_up && which != wheel_down) return std::nullopt;
        event.kind = PointerKind::wheel;
        // Rolled towards you, down the list: the next page.
        event.wheel = which == wheel_down ? 1 : -1;
    } else if (report.released) {
        event.kind = PointerKind::release;
    } else if ((code & motion_bit) != 0) {
        if ((code & button_bits) == no_button) return std::nullopt;
        event.kind = PointerKind::move;
    } else {
        if ((code & button_bits) == no_button) return std::nullopt;
        event.kind = PointerKind::press;
    }
    if (event.kind == PointerKind::press || event.kind == PointerKind::move) {
        static constexpr PointerButton buttons[] = {PointerButton::left, PointerButton::middle,
                                                    PointerButton::right};
        event.button = buttons[code & button_bits];
    }
    const CellSize cell = geometry.cell;
    const auto picture_y = [&](long long screen_y) {
        return geometry.first_y +
               scaled(screen_y - geometry.origin_y, geometry.den_y, geometry.num_y);
    };
    long long x = report.x, y = report.y;
    if (!geometry.pixel_reports) {
        // The middle of the cell across; down, its middle, or where it shows two board rows
        // the middle of its upper or lower half, and the other half's for a board edge that
        // has only one of them.
        const long long top = (y - 1) * cell.height;
        x = (x - 1) * cell.width + cell.width / 2;
        y = top + cell.height / 2;
        if (geometry.two_rows_a_cell) {
            const bool lower = (code & (alt_held | ctrl_held)) != 0;
            const long long upper_half = top + cell.height / 4,
                            lower_half = top + 3 * cell.height / 4;
            y = lower ? lower_half : upper_half;
            event.other_y = picture_y(lower ? upper_half : lower_half);
        }
    }
    event.x = scaled(x - geometry.origin_x, geometry.den_x, geometry.num_x);
    event.y = picture_y(y);
    return event;
}

std::vector<PointerEvent> MouseButtons::events_of(const MouseReport& report,
                                                  const MouseGeometry& geometry) {
    std::vector<PointerEvent> events;
    const std::optional<PointerEvent> event = pointer_of_report(report, geometry);
    const int code = report.code;
    const int which = code & button_bits;
    // Wheels, the terminal's own selection, the older form's releases (which name no button)
    // and buttons beyond the third change nothing of what is down.
    if (!event || event->kind == PointerKind::wheel || which == no_button) {
        if (event) events.push_back(*event);
        return events;
    }
    bool& down = down_[static_cast<std::size_t>(which)];
    if (event->kind != PointerKind::press && !down) {
        MouseReport press = report;
        press.code = code & ~motion_bit;
        press.released = false;
        if (const std::optional<PointerEvent> made = pointer_of_report(press, geometry))
            events.push_back(*made);
    }
    down = event->kind != PointerKind::release;
    // A drag's first report stands for the press alone: the move would go nowhere.
    if (event->kind != PointerKind::move || events.empty()) events.push_back(*event);
    return events;
}

}  // namespace host::terminal
