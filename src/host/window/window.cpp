#include "host/window/window.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "host/player/run_dir.hpp"
#include "host/window/x11.hpp"

namespace host {

namespace {

constexpr uint32_t kPointerRestMs = 2000;  // the pointer hides after this long at rest

SDL_Rect sdlRect(const Rect& r) {
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

SDL_Texture* screenTexture(SDL_Renderer* renderer, int w, int h, SDL_ScaleMode mode) {
  SDL_Texture* t =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (t) SDL_SetTextureScaleMode(t, mode);
  return t;
}

// Starts SDL's video on the first of its drivers that shows a picture. SDL's own order, but
// without the drivers that show nothing (offscreen, dummy: only when asked for by name in
// SDL_VIDEODRIVER, as tests do), and without Wayland where it cannot be (no XDG_RUNTIME_DIR:
// its library would say so on stderr).
bool initVideo() {
  if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked)
    return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool wayland = runtime && *runtime;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i) ? SDL_GetVideoDriver(i) : "";
    if (name.empty() || name == "offscreen" || name == "dummy" || name == "evdev" ||
        (name == "wayland" && !wayland))
      continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
  }
  return false;
}

}  // namespace

std::string keyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE:
      return "Esc";
    case SDLK_SPACE:
      return "Space";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_LEFT:
      return "Left";
    case SDLK_UP:
      return "Up";
    case SDLK_DOWN:
      return "Down";
    case SDLK_PAGEDOWN:
      return "Page Down";
    case SDLK_PAGEUP:
      return "Page Up";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_KP_PLUS:
      return "Keypad +";
    case SDLK_KP_MINUS:
      return "Keypad -";
    default:
      break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F12) return "F" + std::to_string(key - SDLK_F1 + 1);
  // The printable keys are their characters; letters as the help writes them.
  if (key > ' ' && key < 127) return std::string(1, static_cast<char>(std::toupper(key)));
  return {};
}

Action keyAction(SDL_Keycode key, uint16_t modifiers) {
  const std::string name = keyName(key);
  if (name.empty()) return Action::None;
  return actionOfKey(name, (modifiers & KMOD_ALT) != 0, (modifiers & KMOD_CTRL) != 0, kWindow);
}

std::unique_ptr<Window> Window::open(const Options& options, std::string& error) {
  const std::string render = ". Render the show instead: " + renderInsteadCommand(options);
  // SIGINT and SIGTERM stay with plim's own handlers (host/signals.hpp).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!initVideo()) {
    const char* display = std::getenv("DISPLAY");
    error = std::string("no display to open a window on") +
            (display && *display ? "" : " (DISPLAY is not set)") + render;
    SDL_Quit();
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window);  // from here on its destructor calls SDL_Quit
  w->scaling_ = options.scaling;

  // The window's scale: as asked, but never larger than the screen's usable area; by default
  // the largest whole multiple of 320 x 240 within four fifths of it.
  SDL_Rect bounds{0, 0, 1280, 1024};
  SDL_GetDisplayUsableBounds(0, &bounds);
  const int fits = std::max(1, std::min(bounds.w / 320, bounds.h / 240));
  int scale = options.scale;
  if (scale == 0) {
    scale = std::max(1, std::min(bounds.w * 4 / 5 / 320, bounds.h * 4 / 5 / 240));
  } else if (scale > fits) {
    std::cerr << "plim: --scale " << scale << " (" << 320 * scale << " x " << 240 * scale
              << ") does not fit the screen (" << bounds.w << " x " << bounds.h
              << " usable): the window opens at --scale " << fits << " (" << 320 * fits << " x "
              << 240 * fits << "); Alt+Enter or --fullscreen fills the screen\n";
    scale = fits;
  }
  // Hidden until it is in its place: fullscreen without a window manager moves it first.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  w->window_ = SDL_CreateWindow("plim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                240 * scale, flags);
  if (!w->window_) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")" + render;
    return nullptr;
  }
  if (options.fullscreen) w->setFullscreen(true);
  SDL_ShowWindow(w->window_);
  w->placeOnShow_ = w->ownFullscreen_;
  w->renderer_ = SDL_CreateRenderer(
      w->window_, -1,
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!w->renderer_)
    w->renderer_ =
        SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  // The screen is enlarged by nearest neighbour; only sharp scaling's last step filters.
  w->graphics_ = screenTexture(w->renderer_, 320, 200, SDL_ScaleModeNearest);
  w->textScreen_ = screenTexture(w->renderer_, kTextWidth, kTextHeight, SDL_ScaleModeNearest);
  return w;
}

Window::~Window() {
  // A window another program destroyed is not taken down again: its requests would only fail
  // once SDL has given X's error handling back to Xlib's, which ends the program.
  if (abandoned_) return;
  if (graphics_) SDL_DestroyTexture(graphics_);
  if (textScreen_) SDL_DestroyTexture(textScreen_);
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  for (OsdPiece* p : {&message_, &help_, &timeline_, &endHint_})
    if (p->texture) SDL_DestroyTexture(p->texture);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

WindowInput Window::waitInput(int timeoutMs) {
  WindowInput in;
  SDL_Event e;
  bool gotEvent = SDL_WaitEventTimeout(&e, timeoutMs) != 0;
  while (gotEvent) {
    if (e.type == SDL_WINDOWEVENT) in.redraw = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED && placeOnShow_) {
      // Opened fullscreen with no window manager: the window is shown where it was made and
      // only then moved over the screen.
      placeOnShow_ = false;
      SDL_SetWindowPosition(window_, screen_.x, screen_.y);
    }
    if (e.type == SDL_QUIT) {
      in.keys.push_back({Action::Quit, true});
    } else if (e.type == SDL_MOUSEMOTION) {
      lastMotionMs_ = SDL_GetTicks();
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      const Action action = keyAction(e.key.keysym.sym, e.key.keysym.mod);
      if (action != Action::None && (!e.key.repeat || repeats(action)))
        in.keys.push_back({action, e.type == SDL_KEYDOWN});
    }
    gotEvent = SDL_PollEvent(&e) != 0;
  }
  // The pointer shows only in a window, and only while it moves.
  const bool pointer = !fullscreen_ && SDL_GetTicks() - lastMotionMs_ < kPointerRestMs;
  if (pointer != pointerShown_) {
    SDL_ShowCursor(pointer ? SDL_ENABLE : SDL_DISABLE);
    pointerShown_ = pointer;
  }
  return in;
}

void Window::toggleFullscreen() {
  setFullscreen(!fullscreen_);
}

void Window::setFullscreen(bool on) {
  if (on == fullscreen_) return;
  fullscreen_ = on;
  if (!ownFullscreen_ && on)
    ownFullscreen_ = x11::available(window_) && !x11::windowManagerRuns(window_);
  if (!ownFullscreen_) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  // No window manager to make the window fullscreen (SDL would take the window for the whole
  // screen while it stays where it was, drawing a cropped picture): the window itself is moved
  // over the whole screen, and back to where it was.
  if (on) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    screen_ = SDL_Rect{0, 0, windowed_.w, windowed_.h};
    SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen_);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, screen_.x, screen_.y);
    SDL_SetWindowSize(window_, screen_.w, screen_.h);
  } else {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    ownFullscreen_ = false;
  }
}

void Window::setStatus(const std::string& status) {
  if (status == status_) return;
  status_ = status;
  SDL_SetWindowTitle(window_, status.empty() ? "plim" : ("plim: " + status).c_str());
}

std::string Window::rendererName() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "unknown";
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return std::string(info.name) + " at " + std::to_string(w) + " x " + std::to_string(h);
}

SDL_Texture* Window::enlarged(int w, int h) {
  if (enlarged_ && enlargedW_ == w && enlargedH_ == h) return enlarged_;
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  enlarged_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  enlargedW_ = enlarged_ ? w : 0;
  enlargedH_ = enlarged_ ? h : 0;
  // The whole multiple is filtered linearly down to the picture: only pixel edges blend.
  if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
  return enlarged_;
}

SDL_Rect Window::osdPiece(OsdPiece& piece, const std::string& key,
                          const std::function<OsdBitmap()>& draw) {
  if (!piece.texture || piece.key != key) {
    const OsdBitmap b = draw();
    if (!piece.texture || piece.w != b.w || piece.h != b.h) {
      if (piece.texture) SDL_DestroyTexture(piece.texture);
      piece.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STATIC, b.w, b.h);
      if (piece.texture) {
        SDL_SetTextureBlendMode(piece.texture, SDL_BLENDMODE_BLEND);
        // Drawn at their own size; only the help panel of a small window is shrunk, smoothly.
        SDL_SetTextureScaleMode(piece.texture, SDL_ScaleModeLinear);
      }
      piece.w = b.w;
      piece.h = b.h;
    }
    if (piece.texture) SDL_UpdateTexture(piece.texture, nullptr, b.argb.data(), b.w * 4);
    piece.key = key;
  }
  return SDL_Rect{0, 0, piece.w, piece.h};
}

void Window::drawOsd(const OsdView& osd, const Rect& picture) {
  const int scale = osdScale(picture);
  const std::string s = std::to_string(scale);
  // Each piece's bitmap is drawn only when its content changes; the layout needs sizes only.
  auto sized = [](const OsdPiece& p) {
    OsdBitmap b;
    b.w = p.w;
    b.h = p.h;
    return b;
  };
  if (!osd.message.empty())
    osdPiece(message_, s + "|" + osd.message, [&] { return osdTextBox({osd.message}, scale); });
  if (osd.help) osdPiece(help_, s, [&] { return osdHelpPanel(scale); });
  const int lineW = std::max(1, picture.w - 16 * scale);
  if (osd.timeline)
    osdPiece(timeline_,
             s + "|" + std::to_string(lineW) + "|" + std::to_string(osd.tick) + "|" + osd.readout,
             [&] { return osdTimeline(osd.tick, osd.readout, lineW, scale); });
  if (!osd.endHint.empty())
    osdPiece(endHint_, s + "|" + osd.endHint, [&] { return osdTextBox({osd.endHint}, scale); });
  const OsdPlace place =
      placeOsd(picture, scale, sized(message_), sized(help_), sized(timeline_), sized(endHint_));
  auto draw = [&](OsdPiece& p, const Rect& r, int alpha) {
    if (!p.texture) return;
    SDL_SetTextureAlphaMod(p.texture, static_cast<Uint8>(alpha));
    SDL_Rect dst = sdlRect(r);
    SDL_RenderCopy(renderer_, p.texture, nullptr, &dst);
  };
  if (osd.timeline) draw(timeline_, place.timeline, 255);
  if (!osd.endHint.empty()) draw(endHint_, place.endHint, 255);
  if (osd.help) draw(help_, place.help, 255);
  if (!osd.message.empty()) draw(message_, place.message, osd.messageAlpha);
}

void Window::show(const pc::Frame* frame, const OsdView& osd) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  Rect area;
  SDL_Texture* source = nullptr;
  SDL_Texture* steps = nullptr;  // the enlarged screen, when sharp scaling filters it down
  if (frame) {
    screenImage(*frame, image_);
    argb_.resize(image_.pixels.size());
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
      lut[i] = 0xFF000000u | (uint32_t{dacTo8(image_.palette[i][0])} << 16) |
               (uint32_t{dacTo8(image_.palette[i][1])} << 8) | dacTo8(image_.palette[i][2]);
    for (size_t i = 0; i < image_.pixels.size(); ++i) argb_[i] = lut[image_.pixels[i]];
    source = image_.text ? textScreen_ : graphics_;
    SDL_UpdateTexture(source, nullptr, argb_.data(), image_.width * 4);
    const PictureFit fit = fitPicture(w, h, scaling_, image_.width, image_.height);
    area = fit.picture;
    if (fit.intermediateW != fit.picture.w || fit.intermediateH != fit.picture.h) {
      steps = enlarged(fit.intermediateW, fit.intermediateH);
      if (steps && SDL_SetRenderTarget(renderer_, steps) == 0) {
        SDL_RenderCopy(renderer_, source, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
      } else {
        steps = nullptr;  // no render targets: nearest neighbour straight to the picture
      }
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (source) {
    SDL_Rect dst = sdlRect(area);
    SDL_RenderCopy(renderer_, steps ? steps : source, nullptr, &dst);
  }
  drawOsd(osd, fourByThree(std::max(w, 1), std::max(h, 1)));
  SDL_RenderPresent(renderer_);
}

}  // namespace host
