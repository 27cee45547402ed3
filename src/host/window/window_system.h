// What SDL leaves undone with the window system under it. On X11 SDL 2 writes a UTF-8 title
// into WM_NAME, whose STRING type is Latin-1 (the title bar shows "rupa â" for "rupa —"), and
// sets no _NET_WM_NAME unless Xlib knows the process's locale; and it cannot say whether a
// window manager will frame the window.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

namespace host {

// The title in Latin-1, for WM_NAME: what Latin-1 has as it is, dashes and quotation marks as
// their ASCII forms, anything else (or broken UTF-8) as '?'.
std::string latin1_title(std::string_view utf8);

// Gives the window its title in both of X11's properties: _NET_WM_NAME in UTF-8, which window
// managers of this century show, and WM_NAME in Latin-1 for the others. Elsewhere SDL's own
// title stands.
void label_window(SDL_Window* window, const std::string& utf8);

// Whether a window manager that tells a window its frame (as X11's _NET_FRAME_EXTENTS) runs
// on the window's screen, so that its frame is worth waiting for.
bool frames_windows(SDL_Window* window);

}  // namespace host
