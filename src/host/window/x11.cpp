/*
 * Asks X about SDL's window through Xlib functions looked up at run time, and gives fixed answers
 * where the build has no X11. available, windowManagerRuns and watch first turn the SDL window
 * into a display and window id and check that the lookups succeeded. watch installs two
 * process-wide handlers that share the globals here: one marks the window as gone, which
 * windowGone reports, the other calls the given callback.
 */
#include "host/window/x11.hpp"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif
#include <dlfcn.h>

#include <atomic>

namespace host::x11 {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The few Xlib calls used, from the library SDL has loaded.
struct Xlib {
  Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
  int (*getWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                           unsigned long*, unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  XIOErrorHandler (*setIOErrorHandler)(XIOErrorHandler) = nullptr;
  XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
  bool ok = false;
};

// Looked up once, on the first call, and kept even when it failed, so the first call has to come
// after SDL has opened its X display.
const Xlib& xlib() {
  static const Xlib x = [] {
    Xlib l;
    // Only the library already in the process: SDL's, on an X display.
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return l;
    l.internAtom = reinterpret_cast<decltype(l.internAtom)>(dlsym(lib, "XInternAtom"));
    l.getWindowProperty =
        reinterpret_cast<decltype(l.getWindowProperty)>(dlsym(lib, "XGetWindowProperty"));
    l.free = reinterpret_cast<decltype(l.free)>(dlsym(lib, "XFree"));
    l.setIOErrorHandler =
        reinterpret_cast<decltype(l.setIOErrorHandler)>(dlsym(lib, "XSetIOErrorHandler"));
    l.setErrorHandler =
        reinterpret_cast<decltype(l.setErrorHandler)>(dlsym(lib, "XSetErrorHandler"));
    l.ok =
        l.internAtom && l.getWindowProperty && l.free && l.setIOErrorHandler && l.setErrorHandler;
    return l;
  }();
  return x;
}

struct Handle {
  Display* display = nullptr;
  Window window = 0;
};

Handle handleOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version to know the struct's layout and refuses the call if it is not filled in.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

// Set by the error handler and never cleared: a window once gone stays gone.
std::atomic<bool> gone{false};
Window watched = 0;
void (*onLost)() = nullptr;
XErrorHandler previousErrorHandler = nullptr;

int onError(Display* display, XErrorEvent* e) {
  // Requests on the window after another program destroyed it (BadWindow, BadDrawable, GLX's
  // own codes for it). Anything else goes where it went before.
  if (watched != 0 && e->resourceid == watched) {
    gone.store(true);
    return 0;
  }
  return previousErrorHandler ? previousErrorHandler(display, e) : 0;
}

int onIOError(Display*) {
  if (onLost) onLost();
  return 0;  // not reached: onLost ends the program
}

}  // namespace

bool available(SDL_Window* window) {
  return handleOf(window).display && xlib().ok;
}

bool windowManagerRuns(SDL_Window* window) {
  const Handle h = handleOf(window);
  const Xlib& x = xlib();
  if (!h.display || !x.ok) return true;  // not X: the platform's own fullscreen
  // True asks for the atom only if it already exists; None means no client has used the name on
  // this display, so no window manager has announced itself.
  const Atom check = x.internAtom(h.display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int rc = x.getWindowProperty(h.display, DefaultRootWindow(h.display), check, 0, 1, False,
                                     XA_WINDOW, &type, &format, &items, &after, &data);
  // A missing property also returns Success, but with type None and no items, so the status alone
  // is not enough.
  const bool runs = rc == Success && type == XA_WINDOW && items == 1;
  if (data) x.free(data);
  return runs;
}

void watch(SDL_Window* window, void (*lost)()) {
  const Handle h = handleOf(window);
  const Xlib& x = xlib();
  if (!h.display || !x.ok) return;
  // The handlers read these globals, so they are filled before the handlers that use them are
  // installed.
  watched = h.window;
  onLost = lost;
  previousErrorHandler = x.setErrorHandler(onError);
  x.setIOErrorHandler(onIOError);
}

bool windowGone() {
  return gone.load();
}

#else

bool available(SDL_Window*) {
  return false;
}
bool windowManagerRuns(SDL_Window*) {
  return true;
}
void watch(SDL_Window*, void (*)()) {}
bool windowGone() {
  return false;
}

#endif

}  // namespace host::x11
