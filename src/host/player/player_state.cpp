/*
 * Keeps the player's state and answers each event with the effects a front end must carry out.
 * handle() is the entry: it passes keys to key(), and seeks from keys, times or parts end in
 * seek(). A seek sets a pending target and the running-ahead flag; PlayReached clears the flag,
 * and the next Frame clears the target. That order matters, because frames that come while the
 * flag is set are dropped. The free functions turn ticks, seconds, parts and steps into each other
 * and into words.
 */
#include "host/player/player_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "host/player/options.hpp"
#include "show/steps.hpp"

namespace host {

namespace {

// Whole ticks in a number of seconds of the show, rounded up as --start rounds.
uint32_t ticksOf(double seconds) {
  // Written as a negation so that NaN gives 0 as well as zero and negative times.
  if (!(seconds > 0)) return 0;
  if (seconds >= demo::kShowSeconds) return demo::kShowEndTick;
  // Rounding up a time just before the end must not pass the end tick.
  return std::min(startTicksOf(seconds), demo::kShowEndTick);
}

// Back and Forward's step (91 ticks), as a function: the tables of tests built at start-up
// use it before this file's own start-up would have run.
uint32_t skipTicks() {
  return ticksOf(PlayerState::kSkipSeconds);
}

}  // namespace

// The part must be below the part count; the callers here check that or loop within it.
ShowPoint ShowPoint::partStart(size_t part) {
  return {demo::partStep(part).firstTick, demo::kPartSteps[part]};
}

ShowPoint ShowPoint::atTick(uint32_t tick) {
  // Comes before the search, since a part may also begin at tick 0: time 0 means power-on, not
  // that part.
  if (tick == 0) return powerOn();
  // A time that falls exactly on a part's start gives the same point as a seek to the part, step
  // included.
  for (size_t part = 0; part < demo::kPartCount; ++part)
    if (demo::partStep(part).firstTick == tick) return partStart(part);
  return {std::min(tick, demo::kShowEndTick), std::nullopt};
}

ShowPoint ShowPoint::atSeconds(double seconds) {
  return atTick(ticksOf(seconds));
}

std::optional<size_t> partAt(const ShowPoint& point) {
  // A known step decides alone, as several steps can share a tick.
  if (point.step) return demo::partOfStepIndex(*point.step);
  // The last part begun by this tick wins, which relies on the parts being in order of time. Tick
  // 0 without a step belongs to no part, even when the first part begins there.
  std::optional<size_t> part;
  for (size_t p = 0; p < demo::kPartCount; ++p)
    if (point.tick > 0 && demo::partStep(p).firstTick <= point.tick) part = p;
  return part;
}

std::string_view placeName(const ShowPoint& point) {
  if (point.step && *point.step < demo::kShowSteps.size())
    return demo::kShowSteps[*point.step].part;
  const std::optional<size_t> part = partAt(point);
  return part ? demo::partStep(*part).part : demo::kShowSteps.front().part;
}

std::string clockText(uint32_t tick) {
  // Whole seconds of ticks at 18.2 a second, in whole numbers (tick * 10 / 182): no rounding
  // of a double puts 2:05 at 2:04.
  constexpr uint64_t kTenthTicks = static_cast<uint64_t>(demo::kTicksPerSecond * 10 + 0.5);
  // The end tick 2275 gives 22750 / 182 = 125 seconds, so 2:05. The product is taken in 64 bits,
  // so no tick can overflow it.
  const uint64_t seconds = uint64_t{tick} * 10 / kTenthTicks;
  const uint64_t s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

std::string startText(uint32_t tick) {
  tick = std::min(tick, demo::kShowEndTick);
  // The seconds that round up to the tick lie in ((tick - 1) / 18.2, tick / 18.2], more than
  // a twentieth of a second wide: there is one with two decimals at most. The fewest digits,
  // as --start and ShowPoint::atSeconds round.
  const double exact = tick / demo::kTicksPerSecond;
  for (int places = 0; places <= 2; ++places) {
    const double scale = std::pow(10.0, places);
    // Each candidate is checked with the real conversion instead of trusted. Tick 255 is 14.01
    // seconds; with no decimals the floor, 14, gives 254.8 ticks, which rounds up to 255, so the
    // text is "14".
    for (double v : {std::floor(exact * scale), std::ceil(exact * scale)}) {
      if (ShowPoint::atSeconds(v / scale).tick != tick) continue;
      char text[32];
      std::snprintf(text, sizeof text, "%.*f", places, v / scale);
      return text;
    }
  }
  return std::to_string(exact);  // not reached
}

std::string partsHelpText() {
  auto line = [](std::string_view name, uint32_t tick, std::string start) {
    std::string text = "    " + std::string(name);
    // resize() pads to the column but would also cut: with the indent of four, a name has room for
    // twelve characters.
    text.resize(16, ' ');
    text += clockText(tick);
    text.resize(24, ' ');
    return text + start + "clock tick " + std::to_string(tick) + "\n";
  };
  std::string text;
  for (size_t p = 0; p < demo::kPartCount; ++p) {
    const demo::ShowStep& step = demo::partStep(p);
    text += line(step.part, step.firstTick, "--start " + startText(step.firstTick) + ", ");
  }
  return text + line("(the end)", demo::kShowEndTick, "");
}

std::vector<TimelineMark> timelineMarks() {
  std::vector<TimelineMark> marks;
  for (const demo::ShowStep& step : demo::kShowSteps) {
    // Scenes are taken only from steps that start a part; those of other steps get no mark.
    if (!step.startsPart) continue;
    marks.push_back({step.firstTick, step.part, true});
    for (const demo::SceneMark& scene : step.scenes)
      marks.push_back({scene.tick, scene.what, false});
  }
  marks.push_back({demo::kShowEndTick, demo::kShowSteps.back().part, false});
  return marks;
}

PlayerState::PlayerState(Config config, int64_t nowMs)
    : config_(config), phase_(config.needsGesture ? Phase::Waiting : Phase::Playing) {
  // A player that waits for a gesture gives this hint when the gesture comes, so that its time is
  // not spent while waiting.
  if (!config.needsGesture && config.keyboard)
    say(std::string(keyFor(Action::Help, config.front)) + ": keys", nowMs, kHintMs);
}

// The new message replaces the old one at once; there is no queue.
void PlayerState::say(std::string text, int64_t now, int lifeMs) {
  message_ = {std::move(text), now, lifeMs};
}

std::vector<Effect> PlayerState::handle(const Event& e) {
  // The state whose change raises the revision. The message's time is in it, so the same words
  // said again count as a change; the end's time and the quit flag are not, as the view does not
  // show them.
  auto snapshot = [this] {
    return std::tuple(phase_, pending_, runningAhead_, anyFrame_, shown_, volume_, muted_,
                      helpShown_, aboutShown_, message_.text, message_.atMs);
  };
  const auto before = snapshot();
  std::vector<Effect> effects;
  switch (e.kind) {
    case Event::Kind::Gesture:
      if (phase_ == Phase::Waiting) {
        phase_ = Phase::Playing;
        effects.push_back({Effect::Kind::StartSound});
        if (config_.keyboard)
          say(std::string(keyFor(Action::Help, config_.front)) + ": keys", e.nowMs, kHintMs);
      }
      break;
    case Event::Kind::Key:
      effects = key(e.action, e.nowMs);
      break;
    case Event::Kind::KeyUp:
      // The release also goes out after the end, unlike the press, so a key held while the program
      // ends is still let go.
      if (e.action == Action::PcKey && phase_ != Phase::Waiting)
        effects.push_back({Effect::Kind::PcKey, 0x81});  // Esc's break code
      break;
    case Event::Kind::SeekTime:
      effects = seek(ShowPoint::atSeconds(e.seconds), e.nowMs);
      break;
    case Event::Kind::SeekPart:
      if (e.part < demo::kPartCount) effects = seek(ShowPoint::partStart(e.part), e.nowMs);
      break;
    case Event::Kind::Frame: {
      if (runningAhead_) break;  // the old run's, on its way out
      const std::optional<size_t> step = demo::stepIndex(e.step);
      // Before the show proper the tick is reported as 0. A step name that is not known keeps the
      // step shown last.
      const bool inShow = e.clockRunning || (step && demo::partOfStepIndex(*step));
      shown_ = {inShow ? e.tick : 0, step ? step : shown_.step};
      anyFrame_ = true;
      // The first frame accepted after a seek completes it: position() changes from the target to
      // the frame.
      pending_.reset();
      break;
    }
    case Event::Kind::PlayReached:
      // The target stays pending until a frame comes; when paused, showOneFrame() is true in just
      // this gap.
      runningAhead_ = false;
      break;
    case Event::Kind::RunEnded:
      // The state is left as it is, so the new run's PlayReached and first frame complete the same
      // seek.
      if (runningAhead_ && pending_) {
        // The program ended before the restart took: ask again (a new run).
        effects.push_back({Effect::Kind::Restart, 0, *pending_});
        break;
      }
      // The front end was told to pause, and the phase is about to forget it, so the pause is
      // lifted first.
      if (phase_ == Phase::Paused) effects.push_back({Effect::Kind::SetPaused, 0});
      phase_ = Phase::Ended;
      shown_ = {e.tick, demo::stepIndex(e.step).value_or(demo::kShowSteps.size() - 1)};
      anyFrame_ = true;
      pending_.reset();
      endedAtMs_ = e.nowMs;
      // A show played again after its end can then quit at its next end.
      quitSent_ = false;
      break;
    case Event::Kind::Time:
      break;
  }
  // Checked after every event, but at RunEnded itself no time has passed, so a later event, such
  // as Time, has to bring the quit. The flag keeps it to one for each end.
  if (phase_ == Phase::Ended && !config_.endStays && !quitSent_ &&
      e.nowMs - endedAtMs_ >= kEndHoldMs) {
    quitSent_ = true;
    effects.push_back({Effect::Kind::Quit});
  }
  // A Pause key that acts as the gesture passes through handle() twice and can raise this by two,
  // so compare revisions for difference only.
  if (snapshot() != before) ++revision_;
  return effects;
}

std::vector<Effect> PlayerState::key(Action action, int64_t now) {
  std::vector<Effect> effects;
  // Call it after the change: it sends the level as it then is, 0 while muted.
  auto level = [&] { effects.push_back({Effect::Kind::SetVolume, soundLevel()}); };
  switch (action) {
    case Action::Pause:
      if (phase_ == Phase::Waiting) return handle(Event::gesture(now));
      if (phase_ == Phase::Ended) return seek(ShowPoint::powerOn(), now);  // play again
      phase_ = phase_ == Phase::Paused ? Phase::Playing : Phase::Paused;
      effects.push_back({Effect::Kind::SetPaused, paused() ? 1 : 0});
      say(paused() ? "paused" : "playing", now);
      break;
    case Action::NextPart:
    case Action::PreviousPart:
    case Action::Start:
    case Action::Back:
    case Action::Forward:
      // position() is the pending target if there is one, so quick presses add up: Forward twice
      // from tick 546 asks for 637, then 728, without waiting for a frame.
      return seek(seekTarget(action, position(), phase_ == Phase::Ended), now);
    case Action::Mute:
      muted_ = !muted_;
      level();
      say(muted_           ? "muted"
          : volume_ == 100 ? "sound on"
                           : "volume " + std::to_string(volume_) + " %",
          now);
      break;
    case Action::Louder:
    case Action::Quieter:
      volume_ =
          std::clamp(volume_ + (action == Action::Louder ? kVolumeStep : -kVolumeStep), 0, 100);
      // Changing the volume also ends muting: muted at 70, Louder gives 80 and is heard.
      muted_ = false;
      level();
      say("volume " + std::to_string(volume_) + " %", now);
      break;
    case Action::Help:
      helpShown_ = !helpShown_;
      break;
    case Action::About:
      aboutShown_ = !aboutShown_;
      break;
    case Action::PcKey:
      if (phase_ == Phase::Playing || phase_ == Phase::Paused)
        effects.push_back({Effect::Kind::PcKey, 0x01});  // Esc's make code
      break;
    case Action::Screenshot:
      // Before the first frame there is no picture to save.
      if (anyFrame_) effects.push_back({Effect::Kind::Screenshot});
      break;
    case Action::Fullscreen:
      effects.push_back({Effect::Kind::Fullscreen});
      break;
    case Action::Quit:
      effects.push_back({Effect::Kind::Quit});
      break;
    case Action::None:
      break;
  }
  return effects;
}

std::optional<ShowPoint> seekTarget(Action action, const ShowPoint& at, bool atEnd) {
  const std::optional<size_t> part = partAt(at);
  switch (action) {
    case Action::Start:
      return ShowPoint::powerOn();
    case Action::NextPart:
      if (!part) return ShowPoint::partStart(0);
      if (*part + 1 < demo::kPartCount) return ShowPoint::partStart(*part + 1);
      return std::nullopt;
    case Action::PreviousPart: {
      if (!part) return ShowPoint::powerOn();
      const uint32_t begun = demo::partStep(*part).firstTick;
      // The min keeps the unsigned subtraction from wrapping if the tick lies before the part's
      // start. With the limit of 3 seconds, 54 ticks (2.97 s) still go to the previous part and 55
      // (3.02 s) to this one's start.
      const double played = (at.tick - std::min(at.tick, begun)) / demo::kTicksPerSecond;
      if (played > PlayerState::kRestartPartSeconds) return ShowPoint::partStart(*part);
      return *part == 0 ? ShowPoint::powerOn() : ShowPoint::partStart(*part - 1);
    }
    case Action::Back:
      // Compared before subtracting, as ticks are unsigned: from tick 100 it goes to 9, from 91 or
      // less to power-on.
      return ShowPoint::atTick(at.tick > skipTicks() ? at.tick - skipTicks() : 0);
    case Action::Forward:
      // The run may end on a tick below the table's end, so the phase is asked as well as the
      // tick.
      if (atEnd || at.tick >= demo::kShowEndTick) return std::nullopt;
      return ShowPoint::atTick(std::min(at.tick + skipTicks(), demo::kShowEndTick));
    default:
      return std::nullopt;
  }
}

std::vector<Effect> PlayerState::seek(std::optional<ShowPoint> target, int64_t now) {
  if (!target) return {};
  pending_ = target;
  runningAhead_ = true;
  // Only the ended phase changes. A paused player stays paused and shows the target's first frame;
  // a waiting one goes on waiting for its gesture.
  if (phase_ == Phase::Ended) phase_ = Phase::Playing;
  say(std::string(placeName(*target)) + " \xC2\xB7 " + clockText(target->tick), now);
  return {{Effect::Kind::Restart, 0, *target}};
}

// Follows a seek's target at once, while title() stays with the frame shown until the new one
// arrives.
std::string PlayerState::readout() const {
  const ShowPoint at = position();
  return clockText(at.tick) + " / " + clockText(demo::kShowEndTick) + " \xC2\xB7 " +
         std::string(placeName(at));
}

std::string PlayerState::title() const {
  if (!anyFrame_) return {};
  std::string title(placeName(shown_));
  if (paused()) title += ", paused";
  // Muting hides the volume, and full volume is not mentioned.
  if (muted_)
    title += ", sound off";
  else if (volume_ < 100)
    title += ", volume " + std::to_string(volume_) + " %";
  return title;
}

std::string PlayerState::endHint() const {
  if (phase_ != Phase::Ended) return {};
  std::string hint = std::string(keyFor(Action::Start, config_.front)) + ": again";
  // A front end without a quit key gets only the first half of the hint.
  if (std::string_view quit = keyFor(Action::Quit, config_.front); !quit.empty())
    hint += " \xC2\xB7 " + std::string(quit) + ": quit";
  return hint;
}

}  // namespace host
