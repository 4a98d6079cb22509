// The window of the realtime front end: the emulated screen at 4:3 with every screen pixel the
// same size (--scaling), the list of keys over it (F1), and the user's input as requests. Owns
// SDL's video side (SDL_Quit at the end).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/player/controls.hpp"
#include "host/player/keys.hpp"
#include "host/player/options.hpp"
#include "host/player/scaling.hpp"
#include "host/player/screen_image.hpp"
#include "host/window/osd.hpp"
#include "pc/machine.hpp"

namespace host {

// The key's name as the table of keys writes it ("Right", "Page Down", "M"); empty for keys it
// cannot name.
std::string keyName(SDL_Keycode key);
// What a key pressed with these modifiers (SDL's KMOD_* bits) does in the window.
Action keyAction(SDL_Keycode key, uint16_t modifiers);

// What the user asked for since the last look.
struct KeyInput {
  Action action;
  bool down;  // pressed (or repeated, for the keys that repeat), else released
};
struct WindowInput {
  bool redraw = false;         // the window changed (exposed, resized)
  std::vector<KeyInput> keys;  // in order; closing the window is Quit
};

class Window {
 public:
  // Opens the window as the options ask; null, with the reason in `error`, when there is no
  // display to show it on.
  static std::unique_ptr<Window> open(const Options& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Waits up to `timeoutMs` for input, then takes all there is (the pointer is hidden when it
  // has rested).
  WindowInput waitInput(int timeoutMs);
  // Draws the frame (black when null), the on-screen display over it, and presents it.
  void show(const pc::Frame* frame, const OsdView& osd);
  void toggleFullscreen();
  SDL_Window* sdlWindow() const { return window_; }
  // The window is gone (another program destroyed it): the destructor leaves SDL as it is.
  void abandon() { abandoned_ = true; }
  void setFullscreen(bool on);
  // The title bar: plim, then what is worth knowing (the part, paused, the volume).
  void setStatus(const std::string& status);
  // SDL's name for the renderer that draws (opengl, software, ...) and its output's size.
  std::string rendererName() const;

 private:
  // The on-screen display's pieces, each redrawn only when what it shows changes.
  struct OsdPiece {
    SDL_Texture* texture = nullptr;
    std::string key;
    int w = 0, h = 0;
  };
  Window() = default;
  SDL_Texture* enlarged(int w, int h);
  SDL_Rect osdPiece(OsdPiece& piece, const std::string& key,
                    const std::function<OsdBitmap()>& draw);
  void drawOsd(const OsdView& osd, const Rect& picture);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphics_ = nullptr;
  SDL_Texture* textScreen_ = nullptr;
  SDL_Texture* enlarged_ = nullptr;  // sharp scaling's whole multiple of the screen
  int enlargedW_ = 0, enlargedH_ = 0;
  OsdPiece message_, help_, timeline_, endHint_;
  Scaling scaling_ = Scaling::Sharp;
  bool fullscreen_ = false;
  // Fullscreen done by moving the window over the screen (no window manager), and the window's
  // place before it.
  bool ownFullscreen_ = false;
  SDL_Rect windowed_{0, 0, 0, 0}, screen_{0, 0, 0, 0};
  bool placeOnShow_ = false;
  bool abandoned_ = false;
  bool pointerShown_ = true;
  uint32_t lastMotionMs_ = 0;
  std::string status_;
  ScreenImage image_;
  std::vector<uint32_t> argb_;
};

}  // namespace host
