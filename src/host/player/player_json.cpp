/*
 * Turns the player's view, its effects and the show's fixed tables into JSON text. Each of the
 * three builders fills a local writer that appends to one string, then takes the string out at the
 * end. Fields appear in the order of the calls, and nothing checks nesting, so each opening
 * bracket needs its own matching close. The builders only read the player and the tables.
 */
#include "host/player/player_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/player/run_dir.hpp"
#include "show/steps.hpp"

namespace host {

namespace {

// Builds JSON objects field by field. Its calls stay calls (the page's bundle carries this
// code; inlined, every field would be a copy of it).
class Json {
 public:
  // A bracket is itself a value, so it may need a comma before it; the first thing inside it must
  // not have one.
  [[gnu::noinline]] Json& open(char c) {
    comma();
    text_ += c;
    first_ = true;
    return *this;
  }
  // Clearing the flag makes whatever follows the closed object or array start with a comma.
  [[gnu::noinline]] Json& close(char c) {
    text_ += c;
    first_ = false;
    return *this;
  }
  // The name is written unescaped, so it must hold no quotes, backslashes or control characters.
  // Exactly one value has to follow.
  [[gnu::noinline]] Json& key(std::string_view name) {
    comma();
    text_ += '"';
    text_ += name;
    text_ += "\":";
    first_ = true;  // the value follows without a comma
    return *this;
  }
  [[gnu::noinline]] Json& str(std::string_view v) {
    comma();
    text_ += jsonString(v);
    return *this;
  }
  // Ten significant digits without trailing zeros: 100 gives 100, and tick 255 as seconds gives
  // 14.01098901. The longest result of this format fits the buffer easily.
  [[gnu::noinline]] Json& num(double v) {
    comma();
    char t[32];
    std::snprintf(t, sizeof t, "%.10g", v);
    text_ += t;
    return *this;
  }
  [[gnu::noinline]] Json& boolean(bool v) {
    comma();
    text_ += v ? "true" : "false";
    return *this;
  }
  [[gnu::noinline]] Json& null() {
    comma();
    text_ += "null";
    return *this;
  }
  // Moves the text out, so the writer is finished after this call.
  std::string take() { return std::move(text_); }

 private:
  // One flag serves all nesting levels. For {"a":1,"b":2} it is true after the brace, true again
  // after key a, false after the 1, and so key b gets its comma.
  void comma() {
    if (!first_) text_ += ',';
    first_ = false;
  }
  std::string text_;
  bool first_ = true;
};

double secondsOf(uint32_t tick) {
  return tick / demo::kTicksPerSecond;
}

// The return after the switch is reached only by a value outside the enumerators.
std::string_view phaseName(Phase p) {
  switch (p) {
    case Phase::Waiting:
      return "waiting";
    case Phase::Playing:
      return "playing";
    case Phase::Paused:
      return "paused";
    case Phase::Ended:
      return "ended";
  }
  return "playing";
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  // Bytes of 0x80 and up pass unchanged, so UTF-8 text stays UTF-8. The cast to unsigned below
  // matters where char is signed: without it those bytes would be negative and count as control
  // characters.
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string_view actionName(Action action) {
  switch (action) {
    case Action::None:
      return "none";
    case Action::PcKey:
      return "pcKey";
    case Action::Pause:
      return "pause";
    case Action::NextPart:
      return "nextPart";
    case Action::PreviousPart:
      return "previousPart";
    case Action::Start:
      return "start";
    case Action::Back:
      return "back";
    case Action::Forward:
      return "forward";
    case Action::Mute:
      return "mute";
    case Action::Louder:
      return "louder";
    case Action::Quieter:
      return "quieter";
    case Action::Help:
      return "help";
    case Action::About:
      return "about";
    case Action::Screenshot:
      return "screenshot";
    case Action::Fullscreen:
      return "fullscreen";
    case Action::Quit:
      return "quit";
  }
  return "none";
}

std::string viewJson(const PlayerState& p) {
  // The two points differ while a seek is pending: position is then its target, shown still the
  // last frame accepted.
  const ShowPoint at = p.position(), shown = p.shown();
  const Message& m = p.message();
  Json j;
  j.open('{').key("phase").str(phaseName(p.phase()));
  j.key("paused").boolean(p.paused()).key("seeking").boolean(p.seeking());
  j.key("runningAhead").boolean(p.runningAhead()).key("showOneFrame").boolean(p.showOneFrame());
  j.key("help").boolean(p.helpShown()).key("about").boolean(p.aboutShown());
  j.key("volume").num(p.volume()).key("muted").boolean(p.muted()).key("level").num(p.soundLevel());
  j.key("position").open('{').key("tick").num(at.tick).key("seconds").num(secondsOf(at.tick));
  j.key("place").str(placeName(at)).close('}');
  j.key("shown").open('{').key("tick").num(shown.tick).key("place").str(placeName(shown));
  j.close('}');
  j.key("readout").str(p.readout()).key("title").str(p.title());
  // The message is written even after its time has run out; the reader compares atMs and lifeMs
  // with the clock its events use.
  j.key("message").open('{').key("text").str(m.text).key("atMs").num(double(m.atMs));
  j.key("lifeMs").num(m.lifeMs).close('}');
  j.key("endHint").str(p.endHint()).key("revision").num(double(p.revision())).close('}');
  return j.take();
}

std::string effectsJson(const std::vector<PlayedEffect>& effects) {
  Json j;
  j.open('[');
  for (const PlayedEffect& pe : effects) {
    const Effect& e = pe.effect;
    // The key is left waiting for its value, so every case must begin with a string.
    j.open('{').key("kind");
    switch (e.kind) {
      case Effect::Kind::Restart:
        j.str("restart").key("tick").num(e.point.tick).key("step");
        // A seek by time may carry no step, which gives null. An index beyond the table would make
        // at() throw.
        if (e.point.step)
          j.str(demo::kShowSteps.at(*e.point.step).name);
        else
          j.null();
        j.key("newRun").boolean(pe.newRun);
        break;
      case Effect::Kind::SetPaused:
        // The value goes out as the number 1 or 0, not as a JSON boolean.
        j.str("paused").key("value").num(e.value);
        break;
      case Effect::Kind::SetVolume:
        j.str("volume").key("value").num(e.value);
        break;
      case Effect::Kind::PcKey:
        j.str("pcKey").key("value").num(e.value);
        break;
      case Effect::Kind::StartSound:
        j.str("startSound");
        break;
      case Effect::Kind::Fullscreen:
        j.str("fullscreen");
        break;
      case Effect::Kind::Screenshot:
        j.str("screenshot");
        break;
      case Effect::Kind::Quit:
        j.str("quit");
        break;
    }
    j.close('}');
  }
  // An empty list gives [].
  return j.close(']').take();
}

std::string tablesJson(Front front) {
  Json j;
  j.open('{').key("ticksPerSecond").num(demo::kTicksPerSecond);
  j.key("endTick").num(demo::kShowEndTick).key("end").str(clockText(demo::kShowEndTick));
  j.key("steps").open('[');
  for (const demo::ShowStep& s : demo::kShowSteps) {
    j.open('{').key("name").str(s.name).key("place").str(s.part);
    j.key("startsPart").boolean(s.startsPart).key("firstTick").num(s.firstTick).close('}');
  }
  j.close(']').key("parts").open('[');
  for (size_t p = 0; p < demo::kPartCount; ++p) {
    const demo::ShowStep& s = demo::partStep(p);
    // The step is an index into the steps array written above, in the same order, so a reader can
    // look the part's step up there.
    j.open('{').key("name").str(s.part).key("step").num(double(demo::kPartSteps[p]));
    j.key("firstTick").num(s.firstTick).key("seconds").num(secondsOf(s.firstTick));
    j.key("time").str(clockText(s.firstTick)).close('}');
  }
  j.close(']').key("marks").open('[');
  for (const TimelineMark& m : timelineMarks()) {
    j.open('{').key("tick").num(m.tick).key("seconds").num(secondsOf(m.tick));
    j.key("what").str(m.what).key("part").boolean(m.part).close('}');
  }
  j.close(']').key("runtimeErrors").open('[');
  for (const RuntimeError& e : runtimeErrors())
    j.open('{').key("status").num(e.status).key("words").str(e.words).close('}');
  j.close(']').key("keys").open('[');
  for (const KeyRow& row : keyTable()) {
    // The row's fronts are a bit set; a row is kept when it shares a bit with the front asked for.
    if (!(row.fronts & front)) continue;
    j.open('{').key("keys").str(row.keys).key("what").str(row.what);
    j.key("action").str(actionName(row.action)).close('}');
  }
  return j.close(']').close('}').take();
}

}  // namespace host
