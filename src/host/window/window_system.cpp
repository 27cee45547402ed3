#include "host/window/window_system.h"

#include <SDL_syswm.h>

#include <cstdint>

#ifdef RUPA_WINDOW_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace host {

namespace {

// The code point of the UTF-8 sequence at text[at], moving at past it; -1 for a broken one.
long next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<uint8_t>(text[at++]);
    if (lead < 0x80) return lead;
    int length = 0;
    long point = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        point = lead & 0x07;
    } else {
        return -1;
    }
    for (int i = 0; i < length; ++i) {
        if (at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) return -1;
        point = point << 6 | (static_cast<uint8_t>(text[at++]) & 0x3F);
    }
    // Overlong forms and surrogates are broken too.
    static constexpr long smallest[] = {0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return -1;
    return point;
}

}  // namespace

std::string latin1_title(std::string_view utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const long point = next_code_point(utf8, at);
        if (point >= 0x20 && point != 0x7F && (point < 0x80 || point >= 0xA0) && point <= 0xFF)
            out += static_cast<char>(point);
        else if (point >= 0x2010 && point <= 0x2015)
            out += '-';
        else if (point == 0x2018 || point == 0x2019)
            out += '\'';
        else if (point == 0x201C || point == 0x201D)
            out += '"';
        else
            out += '?';
    }
    return out;
}

#ifdef RUPA_WINDOW_X11

namespace {

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

X11Window x11_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

void set_text(const X11Window& x11, const char* property, Atom type, const std::string& text) {
    const Atom name = XInternAtom(x11.display, property, False);
    XChangeProperty(x11.display, x11.window, name, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

}  // namespace

void label_window(SDL_Window* window, const std::string& utf8) {
    const X11Window x11 = x11_window(window);
    if (x11.display == nullptr) return;
    const Atom utf8_string = XInternAtom(x11.display, "UTF8_STRING", False);
    const std::string latin1 = latin1_title(utf8);
    set_text(x11, "_NET_WM_NAME", utf8_string, utf8);
    set_text(x11, "_NET_WM_ICON_NAME", utf8_string, utf8);
    set_text(x11, "WM_NAME", XA_STRING, latin1);
    set_text(x11, "WM_ICON_NAME", XA_STRING, latin1);
    XFlush(x11.display);
}

bool frames_windows(SDL_Window* window) {
    const X11Window x11 = x11_window(window);
    if (x11.display == nullptr) return false;
    // An EWMH window manager names its check window on the root window.
    const Atom check = XInternAtom(x11.display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x11.display, DefaultRootWindow(x11.display), check, 0, 1,
                                          False, XA_WINDOW, &type, &format, &items, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && items == 1;
    if (data != nullptr) XFree(data);
    return found;
}

#else

void label_window(SDL_Window*, const std::string&) {}

bool frames_windows(SDL_Window*) {
    return false;
}

#endif

}  // namespace host
