#include "host/realtime.hpp"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "demo/sequence.hpp"
#include "host/audio_ring.hpp"
#include "host/headless.hpp"
#include "host/png_writer.hpp"
#include "host/run_dir.hpp"
#include "host/screen_image.hpp"
#include "host/signals.hpp"
#include "pc/bios.hpp"
#include "pc/pit_pic.hpp"
#include "pc/vga.hpp"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Audio kept ahead of what is heard: with the device's own buffer of 512 frames (11.6 ms)
// the sound is about 35 ms behind the emulation.
constexpr size_t kDeviceFrames = 512;
constexpr size_t kLeadFrames = 1024;
constexpr uint32_t kCardRate = 44100;

// What the emulation thread and the window share. Everything here is guarded by `lock`
// except the atomics.
struct Shared {
  std::mutex lock;
  std::deque<FrameCopy> frames;  // finished frames, oldest first
  std::vector<uint8_t> keys;     // scan codes for port 60h, in order
  std::atomic<bool> done{false};
  std::atomic<bool> playing{false};          // past the run-ahead of --start
  std::atomic<int64_t> playStart{0};         // virtual time at which playing began
  std::atomic<uint64_t> discardedFrames{0};  // audio frames made while running ahead
  std::atomic<uint64_t> heardFrames{0};      // real audio frames handed to the device
  std::atomic<uint64_t> underruns{0};
  AudioRing ring{kCardRate};  // one second
  bool audioOpen = false;
};

void audioCallback(void* user, Uint8* stream, int bytes) {
  auto* shared = static_cast<Shared*>(user);
  size_t frames = static_cast<size_t>(bytes) / 4;
  size_t real = shared->ring.pop(reinterpret_cast<int16_t*>(stream), frames);
  // Running dry counts once the sound has begun and until the program ends.
  bool begun = shared->heardFrames.fetch_add(real, std::memory_order_relaxed) > 0;
  if (real < frames && begun && shared->playing.load(std::memory_order_relaxed) &&
      !shared->done.load(std::memory_order_relaxed))
    shared->underruns.fetch_add(1, std::memory_order_relaxed);
}

SDL_Rect fitFourByThree(int w, int h) {
  // Integer multiples of 320 x 240 where they fit, else the largest 4:3 rectangle.
  int k = std::min(w / 320, h / 240);
  int rw, rh;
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

std::filesystem::path nextScreenshotName() {
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "plim-shot-%03d.png", i);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec)))
      return std::filesystem::absolute(name);
  }
}

}  // namespace

int runRealtime(const Options& options) {
  // SIGINT and SIGTERM stay with plim's own handlers (host/signals.hpp).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const std::string instead = "Render the show instead: " + renderInsteadCommand(options) + "\n";
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "plim: no display to open a window on (" << SDL_GetError() << "). " << instead;
    return kNoDisplay;
  }
  // Without a display SDL falls back to drivers that show nothing; those only count when
  // asked for by name (SDL_VIDEODRIVER), as tests do.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_Quit();
    std::cerr << "plim: no display to open a window on. " << instead;
    return kNoDisplay;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour: crisp pixels

  int scale = options.scale;
  if (scale == 0) {
    SDL_Rect bounds{0, 0, 1280, 1024};
    SDL_GetDisplayUsableBounds(0, &bounds);
    scale = std::max(1, std::min(bounds.w * 4 / 5 / 320, bounds.h * 4 / 5 / 240));
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow("plim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        320 * scale, 240 * scale, flags);
  if (!window) {
    std::cerr << "plim: cannot open a window (" << SDL_GetError() << "). " << instead;
    SDL_Quit();
    return kNoDisplay;
  }
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::cerr << "plim: cannot draw in the window (" << SDL_GetError() << ")\n";
    SDL_DestroyWindow(window);
    SDL_Quit();
    return kNoDisplay;
  }
  SDL_Texture* graphics =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  SDL_Texture* textScreen =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 400);

  Shared shared;
  pc::Machine machine(machineConfig(options));
  bool cardPresent = machine.gus() != nullptr;

  SDL_AudioDeviceID audio = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{}, have{};
    want.freq = kCardRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = audioCallback;
    want.userdata = &shared;
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (!audio)
    std::cerr << "plim: no audio device (" << SDL_GetError() << "); playing without sound\n";
  shared.audioOpen = audio != 0;
  bool audioPaced = shared.audioOpen && cardPresent;

  const uint32_t startTicks = static_cast<uint32_t>(options.start * 18.2 + 0.999999);
  shared.playing = options.start <= 0;
  Clock::time_point wallStart = Clock::now();

  machine.onConsole(printConsoleLine);
  machine.onAudio([&](std::span<const int16_t> s, uint32_t) {
    if (!shared.playing.load(std::memory_order_relaxed)) {
      shared.discardedFrames.fetch_add(s.size() / 2, std::memory_order_relaxed);
      return;
    }
    size_t taken = shared.ring.push(s.data(), s.size() / 2);
    shared.discardedFrames.fetch_add(s.size() / 2 - taken, std::memory_order_relaxed);
  });
  machine.onFrame([&](const pc::Frame& frame) {
    {
      std::lock_guard<std::mutex> g(shared.lock);
      for (uint8_t code : shared.keys) machine.keyboard().set(code);
      shared.keys.clear();
    }
    const pc::Monitor& mon = machine.monitor();
    if (options.escAt && mon.clockRunning && mon.clockTicks >= *options.escAt)
      machine.keyboard().press(0x01);
    if (!shared.playing.load()) {
      if (!(mon.clockRunning && mon.clockTicks >= startTicks)) return;  // still running ahead
      shared.playStart = frame.time;
      wallStart = Clock::now();
      shared.playing = true;
    }
    {
      std::lock_guard<std::mutex> g(shared.lock);
      if (shared.frames.size() >= 16) shared.frames.pop_front();
      shared.frames.emplace_back();
      shared.frames.back().assign(frame);
    }
    // Pace: keep the emulation a small, steady amount ahead of what is heard (or of the wall
    // clock when there is nothing to hear).
    for (;;) {
      double ahead;
      if (audioPaced) {
        ahead = (static_cast<double>(shared.ring.buffered()) - kLeadFrames) / kCardRate;
      } else {
        double played = std::chrono::duration<double>(Clock::now() - wallStart).count();
        ahead = static_cast<double>(frame.time - shared.playStart.load()) / pc::kPicosPerSecond -
                played;
      }
      if (ahead <= 0 || shared.done.load()) break;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(ahead, 0.02)));
      if (signals::received()) machine.requestStop();
    }
  });

  if (audio) SDL_PauseAudioDevice(audio, 0);
  signals::setMachine(&machine);

  int status = 0;
  bool stoppedByUser = false;
  std::thread guest([&] {
    try {
      status = demo::runDemo(machine);
    } catch (const pc::MachineStopped&) {
      status = 0;
    }
    shared.done = true;
  });

  FrameCopy current;
  bool haveFrame = false, shownTextEnd = false;
  bool fullscreen = options.fullscreen;
  ScreenImage image;
  std::vector<uint32_t> argb;
  Clock::time_point endShown{};
  double worstLag = 0, lastLag = 0;  // ms
  int64_t framesShown = 0;

  auto present = [&] {
    if (haveFrame) {
      screenImage(current.view(), image);
      argb.resize(image.pixels.size());
      uint32_t lut[256];
      for (int i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | (uint32_t{dacTo8(image.palette[i][0])} << 16) |
                 (uint32_t{dacTo8(image.palette[i][1])} << 8) | dacTo8(image.palette[i][2]);
      for (size_t i = 0; i < image.pixels.size(); ++i) argb[i] = lut[image.pixels[i]];
      SDL_Texture* t = image.text ? textScreen : graphics;
      SDL_UpdateTexture(t, nullptr, argb.data(), image.width * 4);
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(renderer, &w, &h);
      SDL_Rect dst = fitFourByThree(w, h);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, t, nullptr, &dst);
    } else {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
    }
    SDL_RenderPresent(renderer);
  };

  for (;;) {
    // Sleep until something happens or a frame may be due; draw only what changed.
    SDL_Event e;
    bool redraw = false;
    bool gotEvent = SDL_WaitEventTimeout(&e, 4) != 0;
    while (gotEvent) {
      if (e.type == SDL_WINDOWEVENT) redraw = true;
      if (e.type == SDL_QUIT) {
        stoppedByUser = true;
        machine.requestStop();
      } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        bool down = e.type == SDL_KEYDOWN;
        SDL_Keycode key = e.key.keysym.sym;
        if (down && key == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
          fullscreen = !fullscreen;
          SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        } else if (down && key == SDLK_F12 && haveFrame && !e.key.repeat) {
          auto name = nextScreenshotName();
          screenImage(current.view(), image);
          auto err =
              writeIndexedPng(name, image.pixels.data(), image.width, image.height, image.palette);
          std::cerr << "plim: " << (err.empty() ? "screenshot saved as " + name.string() : err)
                    << "\n";
        } else if (key == SDLK_ESCAPE && !e.key.repeat) {
          std::lock_guard<std::mutex> g(shared.lock);
          shared.keys.push_back(down ? 0x01 : 0x81);
        } else if (down && key == SDLK_c && (e.key.keysym.mod & KMOD_CTRL)) {
          stoppedByUser = true;
          machine.requestStop();
        }
      }
      gotEvent = SDL_PollEvent(&e) != 0;
    }
    if (signals::received()) {
      stoppedByUser = true;
      machine.requestStop();
    }

    // The newest finished frame that is due: the one whose time the sound has reached.
    int64_t due;
    if (audioPaced) {
      double heard =
          static_cast<double>(shared.heardFrames.load() + shared.discardedFrames.load()) -
          static_cast<double>(kDeviceFrames);
      due = static_cast<int64_t>(heard / kCardRate * pc::kPicosPerSecond);
    } else {
      due = shared.playStart.load() +
            static_cast<int64_t>(std::chrono::duration<double>(Clock::now() - wallStart).count() *
                                 pc::kPicosPerSecond);
    }
    {
      std::lock_guard<std::mutex> g(shared.lock);
      while (!shared.frames.empty() && (shared.frames.front().time <= due || shared.done.load())) {
        current = std::move(shared.frames.front());
        shared.frames.pop_front();
        haveFrame = true;
        redraw = true;
        if (current.time <= due) {
          // How far the picture shown is behind the sound heard.
          double lag = static_cast<double>(due - current.time) / pc::kPicosPerMilli;
          worstLag = std::max(worstLag, lag);
          lastLag = lag;
          ++framesShown;
        }
      }
    }
    bool finished = shared.done.load();
    if (finished && !shownTextEnd) {
      guest.join();
      shownTextEnd = true;
      if (stoppedByUser) break;
      // The program has ended: show the screen as it left it (the closing line on the text
      // screen, as a DOS prompt would show it) for a moment while the last sound plays out.
      pc::Frame last;
      last.index = 0;
      last.mode = machine.bios().videoMode();
      last.pixels = machine.videoMemory();
      last.dac = &machine.vga().dac();
      last.text = machine.vga().textMemory();
      last.cursorRow = machine.bios().cursorRow();
      last.cursorColumn = machine.bios().cursorColumn();
      current.assign(last);
      haveFrame = true;
      redraw = true;
      endShown = Clock::now();
    }
    if (redraw) present();
    if (shownTextEnd &&
        (Clock::now() - endShown > std::chrono::milliseconds(1500) || stoppedByUser))
      break;
  }
  if (!shownTextEnd) guest.join();
  signals::setMachine(nullptr);
  if (!stoppedByUser) noteFatalStop(machine, status, options.dir);

  if (audio) SDL_CloseAudioDevice(audio);
  SDL_DestroyTexture(graphics);
  SDL_DestroyTexture(textScreen);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (shared.underruns.load() > 0)
    std::cerr << "plim: the sound ran dry " << shared.underruns.load() << " times\n";
  if (std::getenv("PLIM_STATS"))
    std::fprintf(stderr,
                 "plim: %lld frames shown, %s clock; picture behind the sound by at most %.1f ms, "
                 "%.1f ms at the end; the sound ran dry %llu times\n",
                 static_cast<long long>(framesShown), audioPaced ? "audio" : "wall", worstLag,
                 lastLag, static_cast<unsigned long long>(shared.underruns.load()));
  return stoppedByUser ? 0 : status;
}

}  // namespace host
