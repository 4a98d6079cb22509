// The web front end: the emulated PC and the demo compiled to WebAssembly, run by the page
// (plim.js). The demo keeps its blocking form; at each shown frame the page is asked whether
// it wants control back (to let the sound catch up, to draw, to read keys), and if so the
// whole call stack is suspended (Asyncify) until the page resumes it.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/player/controls.hpp"
#include "host/player/scaling.hpp"
#include "host/player/screen_image.hpp"
#include "host/player/session.hpp"
#include "pc/machine.hpp"
#include "pc/pit_pic.hpp"
#include "show/steps.hpp"

// The page's side, reached through the object it hands the module as `host`.
// clang-format off
EM_JS(int, web_wants_frame, (int clockRunning, int ticks), {
  return Module.host.wantsFrame(!!clockRunning, ticks) ? 1 : 0;
});
EM_JS(void, web_frame, (const uint8_t* pixels, const uint8_t* palette, int width, int height,
                        double seconds, int clockRunning, int ticks, const char* step), {
  Module.host.frame(HEAPU8.subarray(pixels, pixels + width * height),
                    HEAPU8.subarray(palette, palette + 768), width, height, seconds,
                    !!clockRunning, ticks, UTF8ToString(step));
});
EM_JS(void, web_audio, (const int16_t* samples, int frames), {
  Module.host.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2));
});
EM_JS(void, web_play, (double seconds, double audioFramesBefore), {
  Module.host.play(seconds, audioFramesBefore);
});
EM_JS(int, web_next_key, (), {
  return Module.host.nextKey();
});
EM_JS(int, web_should_yield, (double seconds), {
  return Module.host.shouldYield(seconds) ? 1 : 0;
});
EM_ASYNC_JS(void, web_yield, (double seconds), {
  await Module.host.yield(seconds);
});
EM_JS(void, web_end, (int status), {
  Module.host.end(status);
});
// clang-format on

namespace {

// One picture for the page: the indexed screen image and its palette, each 6-bit DAC
// component widened to 8 bits exactly as the PNG palette of a --shot is.
void sendImage(const pc::Frame& frame, const pc::Monitor& mon, host::ScreenImage& image) {
  host::screenImage(frame, image);
  uint8_t palette[256][3];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) palette[i][c] = host::dacTo8(image.palette[i][c]);
  web_frame(image.pixels.data(), &palette[0][0], image.width, image.height,
            static_cast<double>(frame.time) / pc::kPicosPerSecond, mon.clockRunning ? 1 : 0,
            static_cast<int>(mon.clockTicks), mon.step.c_str());
}

double seconds(pc::Time t) {
  return static_cast<double>(t) / pc::kPicosPerSecond;
}

host::Session* running = nullptr;  // the session plim_run runs

}  // namespace

// The page's part keys, as the window's (host::seekTarget): action 1 the next part, -1 the
// previous one, 0 the start. From the frame shown (its step and clock tick), or, when an
// earlier press has not been shown yet, from where it goes (`pendingPart`: that part, -1 the
// start; -3 none pending). The session goes back to the latest step start before the point and
// runs ahead to the part's first frame; the page learns through play() where playing begins.
// Returns the part that will be shown, -1 for the start, -2 when there is nowhere to go (nothing
// restarts).
extern "C" EMSCRIPTEN_KEEPALIVE int plim_seek_part(int action, const char* shownStep,
                                                   int shownTicks, int pendingPart) {
  if (!running) return -2;
  const host::Action what = action > 0   ? host::Action::NextPart
                            : action < 0 ? host::Action::PreviousPart
                                         : host::Action::Start;
  const std::optional<size_t> step = demo::stepIndex(shownStep ? shownStep : "");
  const host::ShowPoint from =
      pendingPart >= 0    ? host::ShowPoint::partStart(static_cast<size_t>(pendingPart))
      : pendingPart == -1 ? host::ShowPoint::powerOn()
                          : host::ShowPoint{static_cast<uint32_t>(std::max(shownTicks, 0)),
                                            step ? step : std::optional<size_t>(0)};
  const std::optional<host::ShowPoint> to = host::seekTarget(what, from, false);
  if (!to) return -2;
  running->restartAt(host::playPointOf(*to));
  const std::optional<size_t> part = to->step == size_t{0} ? std::nullopt : host::partAt(*to);
  return part ? static_cast<int>(*part) : -1;
}

// A seek to a time of the show (for the seek-time measurement, bench/web_seek.mjs): from the
// latest fitting step start, or from power-on when `fromPowerOn` is set. The page learns
// through play() where playing begins. Returns 0, or -1 when no show runs.
extern "C" EMSCRIPTEN_KEEPALIVE int plim_seek_seconds(double seconds, int fromPowerOn) {
  if (!running) return -1;
  running->keepSnapshots(!fromPowerOn);
  running->restartAt(host::PlayPoint::atSeconds(seconds));
  return 0;
}

// Where the window's scaler puts a screen of srcW x srcH on an output of outW x outH device
// pixels (mode 0 sharp, 1 integer, 2 nearest): the picture's x, y, w, h and the whole
// multiple it is first enlarged to, read after it with plim_fit_value(0..5).
namespace {
int fitValues[6];
}
extern "C" EMSCRIPTEN_KEEPALIVE void plim_fit(int outW, int outH, int mode, int srcW, int srcH) {
  int* out = fitValues;
  const host::Scaling scaling = mode == 1   ? host::Scaling::Integer
                                : mode == 2 ? host::Scaling::Nearest
                                            : host::Scaling::Sharp;
  const host::PictureFit fit = host::fitPicture(outW, outH, scaling, srcW, srcH);
  out[0] = fit.picture.x;
  out[1] = fit.picture.y;
  out[2] = fit.picture.w;
  out[3] = fit.picture.h;
  out[4] = fit.intermediateW;
  out[5] = fit.intermediateH;
}
extern "C" EMSCRIPTEN_KEEPALIVE int plim_fit_value(int i) {
  return i >= 0 && i < 6 ? fitValues[i] : 0;
}

// Runs the whole show once, as a session of the command line's --seed (negative: the host's
// time of day) and --start; resolves (through Asyncify) when the program has ended. The page
// learns where playing begins through play() and the exit status through end().
extern "C" EMSCRIPTEN_KEEPALIVE int plim_run(int seed, double start) {
  host::Options options;
  options.dir = "/plim";  // the data files, packed into the bundle; scratch files land here too
  if (seed >= 0) options.seed = static_cast<uint32_t>(seed);
  options.start = start;
  host::Session session(options);
  host::ScreenImage image;

  session.onRetrace([&](pc::Machine& machine, const pc::Frame& frame) {
    // One code a retrace, as the keyboard port holds one and the program reads it once a
    // frame: a tap shorter than a frame still reads as pressed for one.
    if (int code = web_next_key(); code >= 0) machine.keyboard().set(static_cast<uint8_t>(code));
    // While running ahead to the play point the page still gets control now and then.
    if (!session.playing() && web_should_yield(seconds(frame.time))) web_yield(seconds(frame.time));
  });
  session.onPlay([](const host::PlayStart& s) {
    web_play(seconds(s.time), static_cast<double>(s.audioFramesBefore));
  });
  session.onAudio([](std::span<const int16_t> stereo, uint32_t) {
    web_audio(stereo.data(), static_cast<int>(stereo.size() / 2));
  });
  session.onFrame([&](const pc::Frame& frame) {
    const pc::Monitor& mon = session.machine().monitor();
    if (web_wants_frame(mon.clockRunning ? 1 : 0, static_cast<int>(mon.clockTicks)))
      sendImage(frame, mon, image);
    if (web_should_yield(seconds(frame.time))) web_yield(seconds(frame.time));
  });
  if (!session.openCaptures()) return host::kCannotCreate;  // the page names none

  running = &session;
  int status = session.finish(session.run());
  running = nullptr;
  // The screen as the program left it (the closing line on the text screen), for the page to
  // show once the last sound has played. A fatal stop leaves its error line in text memory
  // whatever the mode: the page shows the text screen then, as the DOS prompt after it would.
  pc::Machine& machine = session.machine();
  pc::Frame last = machine.currentFrame();
  last.time = machine.now();
  if (status != 0) last.mode = 3;
  sendImage(last, machine.monitor(), image);
  web_end(status);
  return status;
}
