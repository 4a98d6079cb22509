// The web front end: the emulated PC and the demo compiled to WebAssembly, run by the page
// (plim.js). The demo keeps its blocking form; at each shown frame the page is asked whether
// it wants control back (to let the sound catch up, to draw, to read input), and if so the
// whole call stack is suspended (Asyncify) until the page resumes it. The page checks its
// address's options here, by the command line's own rules, and feeds the player state.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/player/controls.hpp"
#include "host/player/option_values.hpp"
#include "host/player/options.hpp"
#include "host/player/player_json.hpp"
#include "host/player/player_state.hpp"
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
                        double seconds, int clockRunning, int ticks, int step), {
  Module.host.frame(HEAPU8.subarray(pixels, pixels + width * height),
                    HEAPU8.subarray(palette, palette + 768), width, height, seconds,
                    !!clockRunning, ticks, step);
});
EM_JS(void, web_audio, (const int16_t* samples, int frames), {
  Module.host.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2));
});
EM_JS(void, web_play, (double seconds, double audioFramesBefore), {
  Module.host.play(seconds, audioFramesBefore);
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
  const std::optional<size_t> step = demo::stepIndex(mon.step);
  web_frame(image.pixels.data(), &palette[0][0], image.width, image.height,
            static_cast<double>(frame.time) / pc::kPicosPerSecond, mon.clockRunning ? 1 : 0,
            static_cast<int>(mon.clockTicks), step ? static_cast<int>(*step) : -1);
}

double seconds(pc::Time t) {
  return static_cast<double>(t) / pc::kPicosPerSecond;
}

host::Session* running = nullptr;  // the session plim_run runs

// The player (host/player/player_state.hpp): the page feeds it events through the plim_player_*
// functions and draws its view; the effects the session's side takes (a restart, the PC's
// keys) are carried out here, and every effect is handed to the page as JSON.
std::optional<host::PlayerState> player;
std::vector<host::PlayedEffect> effects;  // not yet handed to the page
std::string reply;                        // the text last handed to the page
host::KeyQueue pcKeys;
std::optional<host::ShowPoint> nextRunFrom;  // a restart asked for after the run ended
host::Options pageOptions;                   // the address's options (plim_option)

host::PlayerState& thePlayer() {
  if (!player)
    player.emplace(host::PlayerState::Config{.front = host::kPage, .needsGesture = true});
  return *player;
}

void carryOut(const std::vector<host::Effect>& done) {
  for (const host::Effect& e : done) {
    host::PlayedEffect played{e};
    if (e.kind == host::Effect::Kind::Restart) {
      if (running) {
        running->restartAt(host::playPointOf(e.point));
      } else {
        nextRunFrom = e.point;
        played.newRun = true;
      }
    } else if (e.kind == host::Effect::Kind::PcKey) {
      const uint8_t code = static_cast<uint8_t>(e.value);
      pcKeys.add(std::span(&code, 1));
    }
    effects.push_back(played);
  }
}

const char* handOver(std::string text) {
  reply = std::move(text);
  return reply.c_str();
}

const char* effectsReply() {
  std::string text = host::effectsJson(effects);
  effects.clear();
  return handOver(std::move(text));
}

const char* feed(const host::Event& e) {
  carryOut(thePlayer().handle(e));
  return effectsReply();
}

}  // namespace

// The player, for the page. Every plim_player_* call gives the effects still to be carried out
// by the page, as JSON (host/player/player_json.hpp): [{"kind":"restart","tick":..,"step":..,
// "newRun":..}, {"kind":"paused","value":1}, {"kind":"volume","value":70},
// {"kind":"startSound"}, {"kind":"fullscreen"}, {"kind":"pcKey",...}]; the restart and the
// PC's key are already done on this side (a "restart" with newRun: the run had ended, call
// plim_run(1) for a new one). The text lives until the next call. Times are the page's
// performance.now().

// Starts the player afresh: waiting for a first gesture, or not (the test hook); with a
// keyboard, or on a touch screen alone (no hints at keys).
extern "C" EMSCRIPTEN_KEEPALIVE void plim_player_init(int needsGesture, int keyboard,
                                                      double nowMs) {
  player.emplace(
      host::PlayerState::Config{
          .front = host::kPage, .needsGesture = needsGesture != 0, .keyboard = keyboard != 0},
      nowMs);
  effects.clear();
}

// A key of the page (KeyboardEvent.key, and whether Alt and Ctrl are held), pressed (down) or
// released, or repeated while held. Null (0) when the key is not the page's: the browser keeps
// it; else the effects (the page then prevents the browser's own use of the key).
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_player_key(const char* domKey, int alt, int ctrl,
                                                            int down, int repeat, double nowMs) {
  const host::Action action = host::actionOfKey(host::keyFromBrowser(domKey ? domKey : ""),
                                                alt != 0, ctrl != 0, host::kPage);
  if (action == host::Action::None) return nullptr;
  if (repeat && !host::repeats(action)) return effectsReply();
  return feed(down ? host::Event::key(action, nowMs) : host::Event::keyUp(action, nowMs));
}

// A control's action by its name in the tables ("pause", "nextPart", "mute", ...: a button).
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_player_action(const char* name, double nowMs) {
  for (int a = 0; a <= static_cast<int>(host::Action::Quit); ++a)
    if (host::actionName(static_cast<host::Action>(a)) == (name ? name : ""))
      return feed(host::Event::key(static_cast<host::Action>(a), nowMs));
  return effectsReply();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_player_gesture(double nowMs) {
  return feed(host::Event::gesture(nowMs));
}

// A timeline's seek: to that many seconds into the show.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_player_seek_time(double seconds, double nowMs) {
  return feed(host::Event::seekTime(seconds, nowMs));
}

// To part 0 to 5's start.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_player_seek_part(int part, double nowMs) {
  if (part < 0) return effectsReply();
  return feed(host::Event::seekPart(static_cast<size_t>(part), nowMs));
}

// The page has drawn a frame: its clock tick, whether the clock ran, its step's index (the
// last argument of host.frame).
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_player_frame(int ticks, int clockRunning, int step,
                                                              double nowMs) {
  const std::string_view name = step >= 0 && static_cast<size_t>(step) < demo::kShowSteps.size()
                                    ? demo::kShowSteps[static_cast<size_t>(step)].name
                                    : std::string_view();
  return feed(host::Event::frame(static_cast<uint32_t>(std::max(ticks, 0)), clockRunning != 0, name,
                                 nowMs));
}

// Time passes (the end's hold, if it had one); also hands over effects of the session's own
// events (the play point reached, the run ended).
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_player_time(double nowMs) {
  return feed(host::Event::time(nowMs));
}

// The view: phase, position, readout, title, message, end hint, volume (viewJson's form).
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_player_view() {
  return handOver(host::viewJson(thePlayer()));
}

// The show's steps, parts, timeline marks and the page's keys (tablesJson's form).
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_tables() {
  return handOver(host::tablesJson(host::kPage));
}

// The ?start= value that plays from that clock tick (for a link to the moment shown).
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_start_text(int tick) {
  return handOver(host::startText(static_cast<uint32_t>(std::max(tick, 0))));
}

// The place of a time in the show as people read it ("0:42 · story"): the timeline's tip under
// the pointer or finger.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_place_of(double seconds) {
  const host::ShowPoint at = host::ShowPoint::atSeconds(seconds);
  return handOver(host::clockText(at.tick) + " \xC2\xB7 " + std::string(host::placeName(at)));
}

// One of the address's options (?seed= ?start= ?scaling=), checked by the command line's own
// rules and kept for the runs: empty when it is taken, else what is wrong in the page's words.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_option(const char* name, const char* value) {
  const std::string_view n = name ? name : "", v = value ? value : "";
  std::string error = host::checkPageOption(n, v);
  if (error.empty()) {
    if (n == "seed")
      pageOptions.seed = static_cast<uint32_t>(*host::parseWhole(v, UINT32_MAX));
    else if (n == "start")
      pageOptions.start = *host::parseSeconds(v);
    else if (n == "scaling")
      pageOptions.scaling = *host::parseScaling(v);
  }
  return handOver(std::move(error));
}

// The scaling the options name, as plim_fit takes it (0 sharp, 1 integer, 2 nearest).
extern "C" EMSCRIPTEN_KEEPALIVE int plim_scaling() {
  return pageOptions.scaling == host::Scaling::Integer   ? 1
         : pageOptions.scaling == host::Scaling::Nearest ? 2
                                                         : 0;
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

// Runs the whole show once, as a session of the address's options (plim_option: --seed, none
// for the host's time of day, and --start), or, for a new run, from where the player's last
// restart after the end goes; resolves (through Asyncify) when the program has ended. The page
// learns where playing begins through play() and the exit status through end(); the player
// learns both too.
extern "C" EMSCRIPTEN_KEEPALIVE int plim_run(int newRun) {
  host::Options options = pageOptions;
  options.dir = "/plim";  // the data files, packed into the bundle; scratch files land here too
  host::Session session(options);
  session.restartAt(host::playPointOf(
      newRun && nextRunFrom ? *nextRunFrom : host::ShowPoint::atSeconds(options.start)));
  nextRunFrom.reset();
  host::ScreenImage image;

  session.onRetrace([&](pc::Machine& machine, const pc::Frame& frame) {
    // One code a retrace, as the keyboard port holds one and the program reads it once a
    // frame: a tap shorter than a frame still reads as pressed for one.
    pcKeys.deliver(machine.keyboard());
    // While running ahead to the play point the page still gets control now and then.
    if (!session.playing() && web_should_yield(seconds(frame.time))) web_yield(seconds(frame.time));
  });
  session.onPlay([](const host::PlayStart& s) {
    carryOut(thePlayer().handle(host::Event::playReached(emscripten_get_now())));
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
  const pc::Monitor& mon = machine.monitor();
  carryOut(
      thePlayer().handle(host::Event::runEnded(mon.clockTicks, mon.step, emscripten_get_now())));
  web_end(status);
  return status;
}
