/*
 * Opens an SDL window, turns its events into requests and draws emulated frames in it at 4:3. The
 * window, the renderer and two streaming textures are made in that order, and the destructor takes
 * them down in reverse, also when opening stops halfway. Waiting for input switches fullscreen on
 * the spot and hands the other requests back to the caller. Drawing goes from frame to palette
 * indices to ARGB to texture, and the picture is placed afresh from the current output size.
 */
#include "host/window.hpp"

#include <algorithm>
#include <cstdlib>

#include "host/png_writer.hpp"
#include "host/run_dir.hpp"

namespace host {

SDL_Rect fitFourByThree(int w, int h) {
  int k = std::min(w / 320, h / 240);
  int rw, rh;
  // 1000 x 500 gives k = min(3, 2) = 2, so 640 x 480 at (180, 10). When either side is too small
  // for 320 x 240, k is 0 and the tighter side decides: 300 x 200 gives 266 x 200 at (17, 0).
  if (k >= 1) {
    rw = 320 * k;
    rh = 240 * k;
  } else if (w * 3 <= h * 4) {
    rw = w;
    rh = w * 3 / 4;
  } else {
    rh = h;
    rw = h * 4 / 3;
  }
  return SDL_Rect{(w - rw) / 2, (h - rh) / 2, rw, rh};
}

std::unique_ptr<Window> Window::open(const Options& options, std::string& error) {
  const std::string render = ". Render the show instead: " + renderInsteadCommand(options);
  // SIGINT and SIGTERM stay with plim's own handlers (host/signals.hpp).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display to open a window on (") + SDL_GetError() + ")" + render;
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window);  // from here on its destructor calls SDL_Quit
  // Without a display SDL falls back to drivers that show nothing; those only count when
  // asked for by name (SDL_VIDEODRIVER), as tests do.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    error = "no display to open a window on" + render;
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour: crisp pixels

  int scale = options.scale;
  if (scale == 0) {
    // The preset bounds serve when SDL cannot report the display's. They give min(1024 / 320, 819
    // / 240) = 3, a 960 x 720 window within four fifths of the screen.
    SDL_Rect bounds{0, 0, 1280, 1024};
    SDL_GetDisplayUsableBounds(0, &bounds);
    scale = std::max(1, std::min(bounds.w * 4 / 5 / 320, bounds.h * 4 / 5 / 240));
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  w->fullscreen_ = options.fullscreen;
  if (w->fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ = SDL_CreateWindow("plim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                240 * scale, flags);
  if (!w->window_) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")" + render;
    return nullptr;
  }
  w->renderer_ =
      SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // Where no accelerated renderer with vsync can be had, software drawing still gives a picture,
  // without the wait for vsync.
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  w->graphics_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, 320, 200);
  w->textScreen_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, 640, 400);
  return w;
}

Window::~Window() {
  // Textures belong to the renderer and go before it; SDL_Quit comes last because the other calls
  // need SDL running. The null checks cover a window that was only partly opened.
  if (graphics_) SDL_DestroyTexture(graphics_);
  if (textScreen_) SDL_DestroyTexture(textScreen_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

WindowInput Window::waitInput(int timeoutMs) {
  WindowInput in;
  SDL_Event e;
  // Only the first event is waited for; the polling below drains the rest without blocking. A
  // timeout returns an empty WindowInput.
  bool gotEvent = SDL_WaitEventTimeout(&e, timeoutMs) != 0;
  while (gotEvent) {
    if (e.type == SDL_WINDOWEVENT) in.redraw = true;
    if (e.type == SDL_QUIT) {
      in.quit = true;
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      bool down = e.type == SDL_KEYDOWN;
      SDL_Keycode key = e.key.keysym.sym;
      if (down && key == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      } else if (down && key == SDLK_F12 && !e.key.repeat) {
        // Key repeat is ignored, so holding the key asks for one screenshot.
        in.screenshot = true;
      } else if (key == SDLK_ESCAPE && !e.key.repeat) {
        in.keys.push_back(down ? 0x01 : 0x81);  // the PC's make and break codes
      } else if (down && key == SDLK_c && (e.key.keysym.mod & KMOD_CTRL)) {
        in.quit = true;
      }
    }
    gotEvent = SDL_PollEvent(&e) != 0;
  }
  return in;
}

void Window::show(const pc::Frame* frame) {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (frame) {
    screenImage(*frame, image_);
    argb_.resize(image_.pixels.size());
    // The palette is converted once per frame, so each of up to 640 x 400 pixels costs one table
    // lookup.
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
      lut[i] = 0xFF000000u | (uint32_t{dacTo8(image_.palette[i][0])} << 16) |
               (uint32_t{dacTo8(image_.palette[i][1])} << 8) | dacTo8(image_.palette[i][2]);
    for (size_t i = 0; i < image_.pixels.size(); ++i) argb_[i] = lut[image_.pixels[i]];
    SDL_Texture* t = image_.text ? textScreen_ : graphics_;
    SDL_UpdateTexture(t, nullptr, argb_.data(), image_.width * 4);
    int w = 0, h = 0;
    // Asked in output pixels, since on a high-DPI display the window's own size can be smaller.
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Rect dst = fitFourByThree(w, h);
    SDL_RenderCopy(renderer_, t, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace host
