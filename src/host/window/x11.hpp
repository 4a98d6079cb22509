// What the window asks of X beyond what SDL offers: whether a window manager runs (without one,
// fullscreen is the window moved over the whole screen by plim itself), and word when the
// display goes away or another program destroys the window. Xlib is the one SDL has loaded;
// its functions are looked up there, so plim links nothing more and runs the same where SDL
// uses another video driver (then none of this applies).
#pragma once
#include <SDL.h>

namespace host::x11 {

// The window is on an X display (SDL's X11 driver) and Xlib could be reached.
bool available(SDL_Window* window);

// A window manager runs on the window's screen (one that says so, as every current one does:
// _NET_SUPPORTING_WM_CHECK on the root window).
bool windowManagerRuns(SDL_Window* window);

// From now on: an X error about the window (it was destroyed by another program) is noted for
// windowGone(); the connection to the display breaking calls `lost`, which must end the
// program without returning (Xlib cannot go on), and must not call SDL or Xlib.
void watch(SDL_Window* window, void (*lost)());

// An X error about the window has come since watch().
bool windowGone();

}  // namespace host::x11
