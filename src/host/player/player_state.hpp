// The player under every front end, with no SDL and no JavaScript: whether it waits for the
// first gesture, plays, is paused or has reached the end; where a seek goes (a pending target,
// by time or by part, that a new one replaces); mute and volume; and the words a front end
// shows. A front end feeds it events (keys, a gesture, a seek, a frame shown, the play point
// reached, the run ended, time passing) and does what the effects say (restart the session at
// a play point, pause the sound, set the volume, ...); it draws from the read-only view.
//
//   PlayerState player({.front = kWindow});
//   for (const Effect& e : player.handle(Event::key(Action::Pause, nowMs))) ...
//   window.setTitle(player.title());
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/player/keys.hpp"
#include "host/player/screen_image.hpp"

namespace host {

// A point of the show: a clock tick, and the step whose first frame it is when a seek goes to
// a step's start (step 0, start-up: power-on). Without a step: the first frame at that tick.
struct ShowPoint {
  uint32_t tick = 0;
  std::optional<size_t> step;  // index in demo::kShowSteps
  bool operator==(const ShowPoint&) const = default;

  static ShowPoint powerOn() { return {0, size_t{0}}; }
  static ShowPoint partStart(size_t part);
  // A time in the show, rounded up to whole ticks; a part's start when it falls on one, 0 or
  // less the start.
  static ShowPoint atSeconds(double seconds);
  static ShowPoint atTick(uint32_t tick);
};

// The part a point belongs to (none before the first part).
std::optional<size_t> partAt(const ShowPoint& point);
// What people call the stretch of the show a point is in: "start", "story", "the end".
std::string_view placeName(const ShowPoint& point);
// "1:23" (whole seconds, rounded down).
std::string clockText(uint32_t tick);
// A number of seconds that, given as ?start= or --start, plays from that clock tick: the
// shortest decimal (at most two places) that rounds up to it.
std::string startText(uint32_t tick);
// The parts with their times, for --help: "    story           0:23    --start 23.08, ...".
std::string partsHelpText();

enum class Phase { Waiting, Playing, Paused, Ended };

// Where a seek key goes from a point of the show (none: nowhere, as Right from the last part):
// Start to power-on; NextPart to the next part's start; PreviousPart to the start of the part
// when it has played more than 3 s, else to the previous part's start (the show's start from
// the first part); Back and Forward 5 s, within the show (Forward goes nowhere at the end).
std::optional<ShowPoint> seekTarget(Action action, const ShowPoint& from, bool atEnd);

struct Event {
  enum class Kind {
    Gesture,      // the first click or tap (the page may play sound from then on)
    Key,          // a key's action, pressed (repeats: pressed again)
    KeyUp,        // a key's action, released (only the PC's keys care)
    SeekTime,     // to `seconds` into the show (a timeline)
    SeekPart,     // to `part`'s start
    Frame,        // a frame of the run is shown: its clock tick and step
    PlayReached,  // the session has run ahead to the play point: frames shown from now are the new
                  // run's
    RunEnded,     // the program has ended (the screen it left is shown: `tick`, `step`)
    Time,         // time passes (only `nowMs`)
  };
  Kind kind = Kind::Time;
  int64_t nowMs = 0;  // the front end's steady clock
  Action action = Action::None;
  double seconds = 0;
  size_t part = 0;
  uint32_t tick = 0;
  bool clockRunning = false;
  std::string_view step;

  static Event gesture(int64_t now) { return {Kind::Gesture, now}; }
  static Event key(Action a, int64_t now) { return {Kind::Key, now, a}; }
  static Event keyUp(Action a, int64_t now) { return {Kind::KeyUp, now, a}; }
  static Event seekTime(double s, int64_t now) { return {Kind::SeekTime, now, Action::None, s}; }
  static Event seekPart(size_t p, int64_t now) { return {Kind::SeekPart, now, Action::None, 0, p}; }
  static Event frame(uint32_t tick, bool clockRunning, std::string_view step, int64_t now) {
    return {Kind::Frame, now, Action::None, 0, 0, tick, clockRunning, step};
  }
  static Event playReached(int64_t now) { return {Kind::PlayReached, now}; }
  static Event runEnded(uint32_t tick, std::string_view step, int64_t now) {
    return {Kind::RunEnded, now, Action::None, 0, 0, tick, false, step};
  }
  static Event time(int64_t now) { return {Kind::Time, now}; }
};

struct Effect {
  enum class Kind {
    Restart,     // restart the session at `point` (a new run when the last one has ended); drop
                 // what is queued of the old run's picture and sound until the play point
    SetPaused,   // `value` 1: pause the sound and the pacing, 0: go on
    SetVolume,   // `value`: the sound's level in percent (0 when muted)
    PcKey,       // `value`: a scan code for the PC's keyboard
    StartSound,  // the gesture came: start the sound
    Fullscreen,  // switch fullscreen / window
    Screenshot,
    Quit,
  };
  Kind kind;
  int value = 0;
  ShowPoint point{};
  bool operator==(const Effect&) const = default;
};

// A short message on the picture ("paused", "volume 70 %", "story · 0:42") since `atMs`, to
// show for `lifeMs`.
struct Message {
  std::string text;
  int64_t atMs = 0;
  int lifeMs = 0;
};

// A mark on a timeline: a part's start or a scene change in it.
struct TimelineMark {
  uint32_t tick;
  std::string_view what;
  bool part;  // a part's start (else a scene inside one)
};
std::vector<TimelineMark> timelineMarks();

class PlayerState {
 public:
  struct Config {
    Front front = kWindow;
    bool needsGesture = false;  // waits for a first gesture (the page: sound needs one)
    bool endStays = true;       // false: quits kEndHoldMs after the end
    bool keyboard = true;       // false (a touch screen alone): no hint at the keys' help
  };
  static constexpr int kMessageMs = 1500;
  static constexpr int kHintMs = 3000;
  static constexpr int kEndHoldMs = kEndScreenMilliseconds;  // as a video holds the end
  static constexpr int kVolumeStep = 10;
  static constexpr double kSkipSeconds = 5;
  // Left goes to the previous part within this much of a part's start, else to its start.
  static constexpr double kRestartPartSeconds = 3;

  explicit PlayerState(Config config, int64_t nowMs = 0);

  std::vector<Effect> handle(const Event& event);

  // The view.
  Phase phase() const { return phase_; }
  bool paused() const { return phase_ == Phase::Paused; }
  // A seek is asked for and its first frame not shown yet.
  bool seeking() const { return pending_.has_value(); }
  // The session runs ahead to a new play point: what comes of the old run is not shown.
  bool runningAhead() const { return runningAhead_; }
  // Paused after a seek whose first frame is ready: show that one frame now.
  bool showOneFrame() const { return phase_ == Phase::Paused && pending_ && !runningAhead_; }
  bool helpShown() const { return helpShown_; }
  bool aboutShown() const { return aboutShown_; }
  int volume() const { return volume_; }
  bool muted() const { return muted_; }
  int soundLevel() const { return muted_ ? 0 : volume_; }
  // Where the show is: the pending seek's target, else the frame shown.
  ShowPoint position() const { return pending_ ? *pending_ : shown_; }
  // The frame shown.
  ShowPoint shown() const { return shown_; }
  // "1:23 / 2:05 · story"
  std::string readout() const;
  // The window's title or the tab's after "plim: ": the place shown, ", paused", ", sound off"
  // or ", volume 70 %"; empty before the first frame.
  std::string title() const;
  // The message of the last control (or the start's hint), with its time.
  const Message& message() const { return message_; }
  int64_t messageAge(int64_t nowMs) const { return nowMs - message_.atMs; }
  // Whether the message is still to be shown (a front end may fade it towards the end).
  bool messageShown(int64_t nowMs) const {
    return !message_.text.empty() && messageAge(nowMs) < message_.lifeMs;
  }
  // What still works at the end ("Home: again · Q: quit"); empty before the end.
  std::string endHint() const;
  // Changes with every change of the view.
  uint64_t revision() const { return revision_; }

 private:
  std::vector<Effect> key(Action action, int64_t now);
  std::vector<Effect> seek(std::optional<ShowPoint> target, int64_t now);
  void say(std::string text, int64_t now, int lifeMs = kMessageMs);

  Config config_;
  Phase phase_;
  std::optional<ShowPoint> pending_;
  bool runningAhead_ = false;
  bool anyFrame_ = false;
  ShowPoint shown_ = ShowPoint::powerOn();
  int volume_ = 100;
  bool muted_ = false;
  bool helpShown_ = false;
  bool aboutShown_ = false;
  bool quitSent_ = false;
  int64_t endedAtMs_ = 0;
  Message message_;
  uint64_t revision_ = 0;
};

}  // namespace host
