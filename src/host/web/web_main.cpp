// The web front end: the emulated PC and the demo compiled to WebAssembly, run by the page
// (plim.js). The demo keeps its blocking form; at each shown frame the page is asked whether
// it wants control back (to let the sound catch up, to draw, to read input), and if so the
// whole call stack is suspended (Asyncify) until the page resumes it.
//
// The player state is the one the window runs: the page feeds it the events (keys, taps on
// its controls, frames shown, the end reached) and draws its view, which it reads here as JSON
// text. The effects that concern the session (a restart at a point of the show, a key for the
// PC) are carried out here; the page is told of each effect, to do its part (pause the sound,
// set the volume, drop what it has queued of the old run).
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/player/controls.hpp"
#include "host/player/keys.hpp"
#include "host/player/player_state.hpp"
#include "host/player/scaling.hpp"
#include "host/player/screen_image.hpp"
#include "host/player/session.hpp"
#include "pc/machine.hpp"
#include "pc/pit_pic.hpp"
#include "show/steps.hpp"

#if __has_include("host/player/option_values.hpp")
#include "host/player/option_values.hpp"
#else
#include <cstdlib>
// Stand-ins for the command line's rules until they are shared (TODO(page): remove).
namespace host {
inline std::optional<uint64_t> parseWhole(std::string_view t, uint64_t max) {
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}
inline std::optional<double> parseSeconds(std::string_view t) {
  size_t digits = 0, points = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return std::nullopt;
  }
  if (!digits || points > 1) return std::nullopt;
  const double s = std::strtod(std::string(t).c_str(), nullptr);
  if (!(s >= 0 && s <= demo::kShowSeconds)) return std::nullopt;
  return s;
}
inline std::string checkPageOption(std::string_view n, std::string_view v) {
  const std::string got = ", got \"" + std::string(v) + "\"";
  if (n == "seed")
    return parseWhole(v, UINT32_MAX) ? "" : "?seed= wants a whole number from 0 to 4294967295" + got;
  if (n == "start")
    return parseSeconds(v) ? "" : "?start= wants seconds from 0 to 125 (the show's length)" + got;
  if (n == "scaling")
    return parseScaling(v) ? "" : "?scaling= wants sharp, integer or nearest" + got;
  return "the page has no option ?" + std::string(n) + "=";
}
}  // namespace host
#endif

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
EM_ASYNC_JS(void, web_wait_restart, (), {
  await Module.host.waitRestart();
});
// clang-format on

namespace {

host::PlayerState player({.front = host::kPage, .needsGesture = true});
host::Session* running = nullptr;  // the session plim_run runs, while it runs
host::KeyQueue pcKeys;
std::optional<host::ShowPoint> nextRun;  // where the next run plays from, once one has ended
host::Options options;
std::string text;  // the last JSON text handed to the page (valid until the next call)

int stepNumber(std::string_view step) {
  const std::optional<size_t> i = demo::stepIndex(step);
  return i ? static_cast<int>(*i) : -1;
}

std::string_view stepName(int step) {
  return step >= 0 && static_cast<size_t>(step) < demo::kShowSteps.size()
             ? demo::kShowSteps[static_cast<size_t>(step)].name
             : std::string_view();
}

// One picture for the page: the indexed screen image and its palette, each 6-bit DAC
// component widened to 8 bits exactly as the PNG palette of a --shot is.
void sendImage(const pc::Frame& frame, const pc::Monitor& mon, host::ScreenImage& image) {
  host::screenImage(frame, image);
  uint8_t palette[256][3];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) palette[i][c] = host::dacTo8(image.palette[i][c]);
  web_frame(image.pixels.data(), &palette[0][0], image.width, image.height,
            static_cast<double>(frame.time) / pc::kPicosPerSecond, mon.clockRunning ? 1 : 0,
            static_cast<int>(mon.clockTicks), stepNumber(mon.step));
}

double seconds(pc::Time t) {
  return static_cast<double>(t) / pc::kPicosPerSecond;
}

// --- JSON text for the page ---------------------------------------------------------------

void quote(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(c));
      out += esc;
    } else {
      out += c;
    }
  }
  out += '"';
}

void field(std::string& out, std::string_view name) {
  if (out.back() != '{') out += ',';
  quote(out, name);
  out += ':';
}
void field(std::string& out, std::string_view name, std::string_view value) {
  field(out, name);
  quote(out, value);
}
void field(std::string& out, std::string_view name, double value) {
  field(out, name);
  char n[32];
  std::snprintf(n, sizeof n, "%.10g", value);
  out += n;
}
void flag(std::string& out, std::string_view name, bool value) {
  field(out, name);
  out += value ? "true" : "false";
}

const char* effectName(host::Effect::Kind kind) {
  switch (kind) {
    case host::Effect::Kind::Restart:
      return "restart";
    case host::Effect::Kind::SetPaused:
      return "paused";
    case host::Effect::Kind::SetVolume:
      return "volume";
    case host::Effect::Kind::PcKey:
      return "pckey";
    case host::Effect::Kind::StartSound:
      return "sound";
    case host::Effect::Kind::Fullscreen:
      return "fullscreen";
    case host::Effect::Kind::Screenshot:
      return "screenshot";
    case host::Effect::Kind::Quit:
      return "quit";
  }
  return "";
}

// Carries out what concerns the session and tells the page of every effect, with the view's
// revision: [{"kind":"restart","tick":700},...]
const char* apply(const std::vector<host::Effect>& effects) {
  text = "{";
  field(text, "revision", static_cast<double>(player.revision()));
  field(text, "effects");
  text += '[';
  for (const host::Effect& e : effects) {
    if (e.kind == host::Effect::Kind::Restart) {
      if (running)
        running->restartAt(host::playPointOf(e.point));
      else
        nextRun = e.point;
    } else if (e.kind == host::Effect::Kind::PcKey) {
      const uint8_t code = static_cast<uint8_t>(e.value);
      pcKeys.add(std::span(&code, 1));
    }
    if (text.back() != '[') text += ',';
    text += '{';
    field(text, "kind", effectName(e.kind));
    field(text, "value", e.value);
    field(text, "tick", e.point.tick);
    text += '}';
  }
  text += "]}";
  return text.c_str();
}

const char* phaseName(host::Phase phase) {
  switch (phase) {
    case host::Phase::Waiting:
      return "waiting";
    case host::Phase::Playing:
      return "playing";
    case host::Phase::Paused:
      return "paused";
    case host::Phase::Ended:
      return "ended";
  }
  return "";
}

int64_t ms(double nowMs) {
  return static_cast<int64_t>(std::floor(nowMs));
}

}  // namespace

// --- the player: events in, effects and the view out -------------------------------------------

// An event of the page: 0 the first gesture, 1 a key's action pressed (`a`: host::Action),
// 2 released, 3 a seek to `seconds` into the show, 4 a seek to part `a`'s start, 5 the play
// point reached, 6 time passing. Returns the effects as JSON text (see apply()).
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_event(int kind, double nowMs, int a,
                                                       double seconds) {
  const int64_t now = ms(nowMs);
  const auto action = static_cast<host::Action>(a);
  host::Event e = host::Event::time(now);
  switch (kind) {
    case 0:
      e = host::Event::gesture(now);
      break;
    case 1:
      e = host::Event::key(action, now);
      break;
    case 2:
      e = host::Event::keyUp(action, now);
      break;
    case 3:
      e = host::Event::seekTime(seconds, now);
      break;
    case 4:
      if (a < 0) return apply({});
      e = host::Event::seekPart(static_cast<size_t>(a), now);
      break;
    case 5:
      e = host::Event::playReached(now);
      break;
    default:
      break;
  }
  return apply(player.handle(e));
}

// A frame of the run is shown: its clock tick, whether the clock runs, its step's number.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_frame_shown(int tick, int clockRunning,
                                                             int step, double nowMs) {
  return apply(player.handle(host::Event::frame(static_cast<uint32_t>(tick), clockRunning != 0,
                                                stepName(step), ms(nowMs))));
}

// The program has ended and the screen it left is shown.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_run_ended(int tick, int step, double nowMs) {
  return apply(
      player.handle(host::Event::runEnded(static_cast<uint32_t>(tick), stepName(step), ms(nowMs))));
}

// The action of a browser's key (KeyboardEvent.key with Alt and Ctrl) on the page, 0 for
// none; negative when the action does not repeat and this is the keyboard's repeat.
extern "C" EMSCRIPTEN_KEEPALIVE int plim_key_action(const char* domKey, int alt, int ctrl,
                                                    int repeat) {
  const host::Action action = host::actionOfKey(host::keyFromBrowser(domKey ? domKey : ""),
                                                alt != 0, ctrl != 0, host::kPage);
  if (repeat && !host::repeats(action)) return -static_cast<int>(action);
  return static_cast<int>(action);
}

// The view, as JSON text.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_view() {
  const host::ShowPoint at = player.position();
  text = "{";
  field(text, "revision", static_cast<double>(player.revision()));
  field(text, "phase", phaseName(player.phase()));
  flag(text, "seeking", player.seeking());
  flag(text, "runningAhead", player.runningAhead());
  flag(text, "showOneFrame", player.showOneFrame());
  flag(text, "help", player.helpShown());
  flag(text, "about", player.aboutShown());
  field(text, "volume", player.volume());
  flag(text, "muted", player.muted());
  field(text, "tick", at.tick);
  field(text, "shownTick", player.shown().tick);
  field(text, "place", host::placeName(at));
  field(text, "time", host::clockText(at.tick));
  field(text, "readout", player.readout());
  field(text, "title", player.title());
  field(text, "endHint", player.endHint());
  field(text, "message");
  text += '{';
  field(text, "text", player.message().text);
  field(text, "atMs", static_cast<double>(player.message().atMs));
  field(text, "lifeMs", player.message().lifeMs);
  text += "}}";
  return text.c_str();
}

// The show's tables for the page's timeline, parts list and keys, as JSON text.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_tables() {
  text = "{";
  field(text, "ticksPerSecond", demo::kTicksPerSecond);
  field(text, "endTick", demo::kShowEndTick);
  field(text, "endTime", host::clockText(demo::kShowEndTick));
  field(text, "skipSeconds", host::PlayerState::kSkipSeconds);
  field(text, "parts");
  text += '[';
  for (size_t p = 0; p < demo::kPartCount; ++p) {
    const demo::ShowStep& s = demo::partStep(p);
    if (text.back() != '[') text += ',';
    text += '{';
    field(text, "name", s.part);
    field(text, "tick", s.firstTick);
    field(text, "time", host::clockText(s.firstTick));
    text += '}';
  }
  text += ']';
  field(text, "marks");
  text += '[';
  for (const host::TimelineMark& m : host::timelineMarks()) {
    if (text.back() != '[') text += ',';
    text += '{';
    field(text, "tick", m.tick);
    field(text, "what", m.what);
    flag(text, "part", m.part);
    text += '}';
  }
  text += ']';
  field(text, "steps");
  text += '[';
  for (const demo::ShowStep& step : demo::kShowSteps) {
    if (text.back() != '[') text += ',';
    quote(text, step.name);
  }
  text += ']';
  field(text, "keys");
  text += '[';
  for (const host::HelpLine& l : host::helpLines(host::kPage)) {
    if (text.back() != '[') text += ',';
    text += '{';
    field(text, "keys", l.keys);
    field(text, "what", l.what);
    text += '}';
  }
  text += ']';
  field(text, "actions");
  text += '{';
  for (auto [name, action] : {std::pair{"pause", host::Action::Pause},
                              {"next", host::Action::NextPart},
                              {"previous", host::Action::PreviousPart},
                              {"start", host::Action::Start},
                              {"back", host::Action::Back},
                              {"forward", host::Action::Forward},
                              {"mute", host::Action::Mute},
                              {"help", host::Action::Help},
                              {"about", host::Action::About},
                              {"fullscreen", host::Action::Fullscreen},
                              {"pcKey", host::Action::PcKey}})
    field(text, name, static_cast<int>(action));
  text += "}}";
  return text.c_str();
}

// The place in the show a tick is, as people read it ("0:42 · story"), for the timeline's
// tip under the pointer.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_place_of(double seconds) {
  const host::ShowPoint at = host::ShowPoint::atSeconds(seconds);
  text = host::clockText(at.tick) + " \xC2\xB7 " + std::string(host::placeName(at));
  return text.c_str();
}

// The shortest ?start= text that plays from `tick` again: seconds with as few decimals as
// read back to the same point.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_start_text(int tick) {
  const host::ShowPoint want = host::ShowPoint::atTick(static_cast<uint32_t>(std::max(tick, 0)));
  for (int decimals = 0; decimals <= 6; ++decimals) {
    char n[32];
    const double scale = std::pow(10.0, decimals);
    // Down from the tick's own time: the rounding up to whole ticks takes it back.
    std::snprintf(n, sizeof n, "%.*f", decimals,
                  std::floor(want.tick / demo::kTicksPerSecond * scale) / scale);
    if (host::ShowPoint::atSeconds(std::strtod(n, nullptr)) == want) {
      text = n;
      return text.c_str();
    }
  }
  text = std::to_string(want.tick / demo::kTicksPerSecond);
  return text.c_str();
}

// One of the address's options (?seed= ?start= ?scaling=), checked by the command line's own
// rules and kept for the run: empty when it is taken, else what is wrong, in the page's words.
extern "C" EMSCRIPTEN_KEEPALIVE const char* plim_option(const char* name, const char* value) {
  const std::string_view n = name ? name : "", v = value ? value : "";
  text = host::checkPageOption(n, v);
  if (!text.empty()) return text.c_str();
  if (n == "seed")
    options.seed = static_cast<uint32_t>(*host::parseWhole(v, UINT32_MAX));
  else if (n == "start")
    options.start = *host::parseSeconds(v);
  else if (n == "scaling")
    options.scaling = *host::parseScaling(v);
  return text.c_str();
}

// The scaling the options name, as plim_fit takes it.
extern "C" EMSCRIPTEN_KEEPALIVE int plim_scaling() {
  return options.scaling == host::Scaling::Integer   ? 1
         : options.scaling == host::Scaling::Nearest ? 2
                                                     : 0;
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

// Runs the show as a session of the options (plim_option; no seed: the host's time of day),
// and again from where the player asks once it has ended; resolves (through Asyncify) only
// when the page goes away. The page learns where playing begins through play(), the end and
// its status through end().
extern "C" EMSCRIPTEN_KEEPALIVE int plim_run() {
  options.dir = "/plim";  // the data files, packed into the bundle; scratch files land here too
  host::ShowPoint from = host::ShowPoint::atSeconds(options.start);
  for (;;) {
    host::Session session(options);
    session.restartAt(host::playPointOf(from));
    host::ScreenImage image;
    bool playing = false;
    int64_t lastRetrace = -1;

    session.onRetrace([&](pc::Machine& machine, const pc::Frame& frame) {
      // A restart (a seek) begins a new machine, whose retraces count from 0 again.
      if (frame.index <= lastRetrace) playing = false;
      lastRetrace = frame.index;
      // One code a retrace, as the keyboard port holds one and the program reads it once a
      // frame: a tap shorter than a frame still reads as pressed for one.
      pcKeys.deliver(machine.keyboard());
      // While running ahead to the play point the page still gets control now and then.
      if (!playing && web_should_yield(seconds(frame.time))) web_yield(seconds(frame.time));
    });
    session.onPlay([&playing](const host::PlayStart& s) {
      playing = true;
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
    // The screen as the program left it (the closing line on the text screen), for the page
    // to show once the last sound has played. A fatal stop leaves its error line in text
    // memory whatever the mode: the page shows the text screen then, as the DOS prompt after
    // it would.
    pc::Machine& machine = session.machine();
    pc::Frame last = machine.currentFrame();
    last.time = machine.now();
    if (status != 0) last.mode = 3;
    sendImage(last, machine.monitor(), image);
    web_end(status);
    // The closing screen stays until the player asks for a new run (play again, a part, the
    // timeline).
    while (!nextRun) web_wait_restart();
    from = *nextRun;
    nextRun.reset();
  }
}
