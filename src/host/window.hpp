// The window of the realtime front end: the emulated screen scaled to 4:3 with crisp pixels,
// and the user's input as requests. Owns SDL's video side (SDL_Quit at the end).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/options.hpp"
#include "host/screen_image.hpp"
#include "pc/machine.hpp"

namespace host {

// What the user asked for since the last look.
struct WindowInput {
  bool quit = false;          // the window closed, or Ctrl+C in it
  bool screenshot = false;    // F12
  bool redraw = false;        // the window changed (exposed, resized)
  std::vector<uint8_t> keys;  // scan codes for the PC's keyboard, in order
};

class Window {
 public:
  // Opens the window as the options ask; null, with the reason in `error`, when there is no
  // display to show it on.
  static std::unique_ptr<Window> open(const Options& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Waits up to `timeoutMs` for input, then takes all there is (fullscreen is switched here).
  WindowInput waitInput(int timeoutMs);
  // Draws the frame (black when null) and presents it.
  void show(const pc::Frame* frame);

 private:
  Window() = default;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphics_ = nullptr;
  SDL_Texture* textScreen_ = nullptr;
  bool fullscreen_ = false;
  ScreenImage image_;
  std::vector<uint32_t> argb_;
};

// The largest 4:3 rectangle centred in w x h: integer multiples of 320 x 240 where they fit.
SDL_Rect fitFourByThree(int w, int h);

}  // namespace host
