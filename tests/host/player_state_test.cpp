// The player state as a transition table: from a named state, one event gives the state after
// it and the effects a front end carries out; then the words it shows, the timeline's marks
// against the table of steps, and the JSON the page reads.
#include "host/player/player_state.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "host/player/player_json.hpp"
#include "host/player/session.hpp"
#include "show/steps.hpp"

namespace {

using host::Action;
using host::Effect;
using host::Event;
using host::Phase;
using host::PlayerState;
using host::ShowPoint;
using Kind = Effect::Kind;

// Milliseconds. The events of a state and of its row share this one moment, so no time passes
// between them unless a row adds some, as the rows for the held end do.
constexpr int64_t kNow = 10'000;

// A frame shown at a tick of a step.
Event frameAt(uint32_t tick, std::string_view step) {
  // The true says that the show's clock is running; the precalculation's frame below is built
  // directly because there it is not.
  return Event::frame(tick, true, step, kNow);
}

// The state comes in as a copy and goes back out, so a constant can be the start of several others
// without being changed. The effects on the way are dropped.
PlayerState after(PlayerState s, std::initializer_list<Event> events) {
  for (const Event& e : events) s.handle(e);
  return s;
}

// These constants are built from one another, and within a file they are initialised from top to
// bottom. One that starts from another has to stand below it.
const PlayerState kWindow({.front = host::kWindow});
// needsGesture makes this one begin in Phase::Waiting, where the window's player is Playing from
// the start.
const PlayerState kPage({.front = host::kPage, .needsGesture = true});
// 30 s into the show: 126 ticks into the story part.
const PlayerState kStory = after(kWindow, {frameAt(546, "story")});
// Just begun: the story part 10 ticks (0.5 s) in.
const PlayerState kStoryBegun = after(kWindow, {frameAt(430, "story")});
const PlayerState kPaused = after(kStory, {Event::key(Action::Pause, kNow)});
// Tick 0 with the clock not yet running: the show has drawn something, but no part has begun.
const PlayerState kPrecalcs = after(kWindow, {Event::frame(0, false, "precalculation", kNow)});
// 18 ticks is just under a second. That is inside the 3 s in which Left goes to the part before,
// and less than the 5 s that J goes back, so both keys run into the start.
const PlayerState kObject = after(kWindow, {frameAt(18, "object")});
// 35 ticks before the end at 2275, so L's 5 s, 91 ticks, would pass it and is cut to the end.
const PlayerState kClosing = after(kWindow, {frameAt(2240, "closing")});
// A seek to the bump map asked for, its run still running ahead.
const PlayerState kSeeking = after(kStory, {Event::key(Action::NextPart, kNow)});
// The same seek, its play point reached, its first frame not shown yet.
const PlayerState kSeekReached = after(kSeeking, {Event::playReached(kNow)});
// Paused with a seek whose run has reached its play point, so the next frame is the one the pause
// lets through.
const PlayerState kPausedSeek =
    after(kPaused, {Event::key(Action::NextPart, kNow), Event::playReached(kNow)});
const PlayerState kEnded = after(kStory, {Event::runEnded(2275, "shutdown", kNow)});
// With endStays off the ended state lasts kEndHoldMs and then asks to quit; kEnded, with the
// default, stays for good.
const PlayerState kEndedQuits = after(PlayerState({.front = host::kWindow, .endStays = false}),
                                      {Event::runEnded(2275, "shutdown", kNow)});
const PlayerState kMuted = after(kStory, {Event::key(Action::Mute, kNow)});
// Ten steps of 10 bring the volume from 100 to 0, so one more press tests the lower stop.
const PlayerState kSilent =
    after(kStory, {Event::key(Action::Quieter, kNow), Event::key(Action::Quieter, kNow),
                   Event::key(Action::Quieter, kNow), Event::key(Action::Quieter, kNow),
                   Event::key(Action::Quieter, kNow), Event::key(Action::Quieter, kNow),
                   Event::key(Action::Quieter, kNow), Event::key(Action::Quieter, kNow),
                   Event::key(Action::Quieter, kNow), Event::key(Action::Quieter, kNow)});

// The effect's number has no use in a restart and stays 0; the target is in the point.
Effect restart(ShowPoint to) {
  return {Kind::Restart, 0, to};
}
ShowPoint part(size_t p) {
  return ShowPoint::partStart(p);
}
// Indexes of the parts, with the object as part 0, so 6 is the first index that does not exist.
// They are not the step numbers in a ShowPoint: a frame of the story, part 2, is at step 5.
constexpr size_t kTitle = 1, kStoryPart = 2, kBump = 3, kGreetings = 4, kClosingPart = 5;

// The state is a reference, and some rows build theirs on the spot with after(). Braces around an
// aggregate keep such a temporary alive as long as the row; with a constructor that took the state
// it would be gone before the loop reads it.
struct Case {
  const char* what;
  const PlayerState& from;
  Event event;
  Phase phase;
  std::vector<Effect> effects;
  ShowPoint position;   // where the show is after it
  const char* message;  // the message after it, or null when it stays what it was
};

TEST(PlayerState, TransitionTable) {
  // Ticks in the table follow from 18.2 a second. J and L move 5 s, 91 ticks: 546 becomes 455 or
  // 637, and 1274 becomes 1365, the start of the greetings, so that row expects the part's own
  // point. A plain time seek has no step, while a shown frame carries the number of its step. The
  // story starts at 420, so 475 is 55 ticks in and 474 is 54, on either side of the 3 s limit.
  const Case cases[] = {
      // Waiting for the first gesture: only the gesture (or Space) starts; a seek waits too.
      {"gesture starts",
       kPage,
       Event::gesture(kNow),
       Phase::Playing,
       {{Kind::StartSound}},
       ShowPoint::powerOn(),
       "F1: keys"},
      {"Space is a gesture",
       kPage,
       Event::key(Action::Pause, kNow),
       Phase::Playing,
       {{Kind::StartSound}},
       ShowPoint::powerOn(),
       "F1: keys"},
      {"no Esc before the start",
       kPage,
       Event::key(Action::PcKey, kNow),
       Phase::Waiting,
       {},
       ShowPoint::powerOn(),
       nullptr},
      {"a link's seek while waiting",
       kPage,
       Event::seekTime(30, kNow),
       Phase::Waiting,
       {restart({546, std::nullopt})},
       {546, std::nullopt},
       "story \xC2\xB7 0:30"},
      {"a second gesture does nothing",
       kStory,
       Event::gesture(kNow),
       Phase::Playing,
       {},
       {546, 5},
       nullptr},

      // Pause.
      {"Space pauses",
       kStory,
       Event::key(Action::Pause, kNow),
       Phase::Paused,
       {{Kind::SetPaused, 1}},
       {546, 5},
       "paused"},
      {"Space goes on",
       kPaused,
       Event::key(Action::Pause, kNow),
       Phase::Playing,
       {{Kind::SetPaused, 0}},
       {546, 5},
       "playing"},

      // The part keys, as music players have them.
      {"Left past 3 s: the part's start",
       kStory,
       Event::key(Action::PreviousPart, kNow),
       Phase::Playing,
       {restart(part(kStoryPart))},
       part(kStoryPart),
       "story \xC2\xB7 0:23"},
      {"Left within 3 s: the part before",
       kStoryBegun,
       Event::key(Action::PreviousPart, kNow),
       Phase::Playing,
       {restart(part(kTitle))},
       part(kTitle),
       "title \xC2\xB7 0:09"},
      {"Left 55 ticks (3.02 s) in: the part's start",
       after(kWindow, {frameAt(475, "story")}),
       Event::key(Action::PreviousPart, kNow),
       Phase::Playing,
       {restart(part(kStoryPart))},
       part(kStoryPart),
       "story \xC2\xB7 0:23"},
      {"Left 54 ticks (2.97 s) in: the part before",
       after(kWindow, {frameAt(474, "story")}),
       Event::key(Action::PreviousPart, kNow),
       Phase::Playing,
       {restart(part(kTitle))},
       part(kTitle),
       "title \xC2\xB7 0:09"},
      {"Left early in the first part: the show's start",
       kObject,
       Event::key(Action::PreviousPart, kNow),
       Phase::Playing,
       {restart(ShowPoint::powerOn())},
       ShowPoint::powerOn(),
       "start \xC2\xB7 0:00"},
      {"Left during the precalculation",
       kPrecalcs,
       Event::key(Action::PreviousPart, kNow),
       Phase::Playing,
       {restart(ShowPoint::powerOn())},
       ShowPoint::powerOn(),
       "start \xC2\xB7 0:00"},
      {"Right during the precalculation",
       kPrecalcs,
       Event::key(Action::NextPart, kNow),
       Phase::Playing,
       {restart(part(0))},
       part(0),
       "object \xC2\xB7 0:00"},
      {"Right",
       kStory,
       Event::key(Action::NextPart, kNow),
       Phase::Playing,
       {restart(part(kBump))},
       part(kBump),
       "bump map \xC2\xB7 0:57"},
      {"Right from the last part goes nowhere",
       kClosing,
       Event::key(Action::NextPart, kNow),
       Phase::Playing,
       {},
       {2240, 9},
       nullptr},
      {"Home",
       kStory,
       Event::key(Action::Start, kNow),
       Phase::Playing,
       {restart(ShowPoint::powerOn())},
       ShowPoint::powerOn(),
       "start \xC2\xB7 0:00"},

      // A new target replaces a pending one, and relative keys go on from it.
      {"Right again goes on from the pending part",
       kSeeking,
       Event::key(Action::NextPart, kNow),
       Phase::Playing,
       {restart(part(kGreetings))},
       part(kGreetings),
       "greetings \xC2\xB7 1:15"},
      {"Left from a pending part's start: the part before",
       kSeeking,
       Event::key(Action::PreviousPart, kNow),
       Phase::Playing,
       {restart(part(kStoryPart))},
       part(kStoryPart),
       "story \xC2\xB7 0:23"},
      {"a time replaces a pending part",
       kSeeking,
       Event::seekTime(100, kNow),
       Phase::Playing,
       {restart({1820, std::nullopt})},
       {1820, std::nullopt},
       "closing \xC2\xB7 1:40"},
      {"the old run's frame is not the seek's",
       kSeeking,
       frameAt(547, "story"),
       Phase::Playing,
       {},
       part(kBump),
       nullptr},
      {"the new run's first frame lands the seek",
       kSeekReached,
       frameAt(1038, "bump map"),
       Phase::Playing,
       {},
       {1038, 7},
       nullptr},

      // 5 s back and on, within the show.
      {"J",
       kStory,
       Event::key(Action::Back, kNow),
       Phase::Playing,
       {restart({455, std::nullopt})},
       {455, std::nullopt},
       "story \xC2\xB7 0:25"},
      {"L",
       kStory,
       Event::key(Action::Forward, kNow),
       Phase::Playing,
       {restart({637, std::nullopt})},
       {637, std::nullopt},
       "story \xC2\xB7 0:35"},
      {"J near the start: the start",
       kObject,
       Event::key(Action::Back, kNow),
       Phase::Playing,
       {restart(ShowPoint::powerOn())},
       ShowPoint::powerOn(),
       "start \xC2\xB7 0:00"},
      {"L near the end: the end",
       kClosing,
       Event::key(Action::Forward, kNow),
       Phase::Playing,
       {restart({2275, std::nullopt})},
       {2275, std::nullopt},
       "closing \xC2\xB7 2:05"},
      {"L onto a part's start is that part's start",
       after(kWindow, {frameAt(1274, "bump map")}),
       Event::key(Action::Forward, kNow),
       Phase::Playing,
       {restart(part(kGreetings))},
       part(kGreetings),
       "greetings \xC2\xB7 1:15"},

      // Seeks by time and by part (a timeline, a link).
      {"a time on a part's start",
       kStory,
       Event::seekTime(9, kNow),
       Phase::Playing,
       {restart(part(kTitle))},
       part(kTitle),
       "title \xC2\xB7 0:09"},
      {"time 0 is power-on",
       kStory,
       Event::seekTime(0, kNow),
       Phase::Playing,
       {restart(ShowPoint::powerOn())},
       ShowPoint::powerOn(),
       "start \xC2\xB7 0:00"},
      {"a time past the end is the end",
       kStory,
       Event::seekTime(1000, kNow),
       Phase::Playing,
       {restart({2275, std::nullopt})},
       {2275, std::nullopt},
       "closing \xC2\xB7 2:05"},
      {"12.5 s rounds up to tick 228",
       kStory,
       Event::seekTime(12.5, kNow),
       Phase::Playing,
       {restart({228, std::nullopt})},
       {228, std::nullopt},
       "title \xC2\xB7 0:12"},
      {"a part",
       kStory,
       Event::seekPart(kClosingPart, kNow),
       Phase::Playing,
       {restart(part(kClosingPart))},
       part(kClosingPart),
       "closing \xC2\xB7 1:35"},
      {"no seventh part", kStory, Event::seekPart(6, kNow), Phase::Playing, {}, {546, 5}, nullptr},

      // Paused, a seek shows its first frame and stays paused.
      {"paused, Right stays paused",
       kPaused,
       Event::key(Action::NextPart, kNow),
       Phase::Paused,
       {restart(part(kBump))},
       part(kBump),
       "bump map \xC2\xB7 0:57"},
      {"paused, the seek's first frame",
       kPausedSeek,
       frameAt(1038, "bump map"),
       Phase::Paused,
       {},
       {1038, 7},
       nullptr},

      // The end: the closing screen stays; Space, Home, Left and the timeline play again.
      {"the run ends",
       kStory,
       Event::runEnded(2275, "shutdown", kNow),
       Phase::Ended,
       {},
       {2275, 10},
       nullptr},
      {"the run ends while paused: the last sound plays",
       kPaused,
       Event::runEnded(2275, "shutdown", kNow),
       Phase::Ended,
       {{Kind::SetPaused, 0}},
       {2275, 10},
       nullptr},
      {"the run ends before a seek took: asked again",
       kSeeking,
       Event::runEnded(2275, "shutdown", kNow),
       Phase::Playing,
       {restart(part(kBump))},
       part(kBump),
       nullptr},
      {"Space after the end plays again",
       kEnded,
       Event::key(Action::Pause, kNow),
       Phase::Playing,
       {restart(ShowPoint::powerOn())},
       ShowPoint::powerOn(),
       "start \xC2\xB7 0:00"},
      {"Home after the end",
       kEnded,
       Event::key(Action::Start, kNow),
       Phase::Playing,
       {restart(ShowPoint::powerOn())},
       ShowPoint::powerOn(),
       "start \xC2\xB7 0:00"},
      {"Left after the end: the closing part",
       kEnded,
       Event::key(Action::PreviousPart, kNow),
       Phase::Playing,
       {restart(part(kClosingPart))},
       part(kClosingPart),
       "closing \xC2\xB7 1:35"},
      {"the timeline after the end",
       kEnded,
       Event::seekTime(60, kNow),
       Phase::Playing,
       {restart({1092, std::nullopt})},
       {1092, std::nullopt},
       "bump map \xC2\xB7 1:00"},
      {"nothing after the end",
       kEnded,
       Event::key(Action::Forward, kNow),
       Phase::Ended,
       {},
       {2275, 10},
       nullptr},
      {"no Esc after the end",
       kEnded,
       Event::key(Action::PcKey, kNow),
       Phase::Ended,
       {},
       {2275, 10},
       nullptr},
      {"the end stays", kEnded, Event::time(kNow + 60'000), Phase::Ended, {}, {2275, 10}, nullptr},
      {"or is held a moment",
       kEndedQuits,
       Event::time(kNow + PlayerState::kEndHoldMs - 1),
       Phase::Ended,
       {},
       {2275, 10},
       nullptr},
      {"and then quits",
       kEndedQuits,
       Event::time(kNow + PlayerState::kEndHoldMs),
       Phase::Ended,
       {{Kind::Quit}},
       {2275, 10},
       nullptr},

      // Sound.
      {"mute",
       kStory,
       Event::key(Action::Mute, kNow),
       Phase::Playing,
       {{Kind::SetVolume, 0}},
       {546, 5},
       "muted"},
      {"unmute",
       kMuted,
       Event::key(Action::Mute, kNow),
       Phase::Playing,
       {{Kind::SetVolume, 100}},
       {546, 5},
       "sound on"},
      {"quieter",
       kStory,
       Event::key(Action::Quieter, kNow),
       Phase::Playing,
       {{Kind::SetVolume, 90}},
       {546, 5},
       "volume 90 %"},
      {"louder at full stays full",
       kStory,
       Event::key(Action::Louder, kNow),
       Phase::Playing,
       {{Kind::SetVolume, 100}},
       {546, 5},
       "volume 100 %"},
      {"louder unmutes",
       kMuted,
       Event::key(Action::Louder, kNow),
       Phase::Playing,
       {{Kind::SetVolume, 100}},
       {546, 5},
       "volume 100 %"},
      {"quieter stops at 0",
       kSilent,
       Event::key(Action::Quieter, kNow),
       Phase::Playing,
       {{Kind::SetVolume, 0}},
       {546, 5},
       "volume 0 %"},
      {"louder from 0",
       kSilent,
       Event::key(Action::Louder, kNow),
       Phase::Playing,
       {{Kind::SetVolume, 10}},
       {546, 5},
       "volume 10 %"},

      // The PC's key and the front end's own.
      {"Esc pressed",
       kStory,
       Event::key(Action::PcKey, kNow),
       Phase::Playing,
       {{Kind::PcKey, 0x01}},
       {546, 5},
       nullptr},
      {"Esc released",
       kStory,
       Event::keyUp(Action::PcKey, kNow),
       Phase::Playing,
       {{Kind::PcKey, 0x81}},
       {546, 5},
       nullptr},
      {"Esc while paused waits for the PC",
       kPaused,
       Event::key(Action::PcKey, kNow),
       Phase::Paused,
       {{Kind::PcKey, 0x01}},
       {546, 5},
       nullptr},
      {"other keys' release",
       kStory,
       Event::keyUp(Action::NextPart, kNow),
       Phase::Playing,
       {},
       {546, 5},
       nullptr},
      {"fullscreen",
       kStory,
       Event::key(Action::Fullscreen, kNow),
       Phase::Playing,
       {{Kind::Fullscreen}},
       {546, 5},
       nullptr},
      {"screenshot",
       kStory,
       Event::key(Action::Screenshot, kNow),
       Phase::Playing,
       {{Kind::Screenshot}},
       {546, 5},
       nullptr},
      {"no screenshot before a frame",
       kWindow,
       Event::key(Action::Screenshot, kNow),
       Phase::Playing,
       {},
       ShowPoint::powerOn(),
       nullptr},
      {"quit",
       kStory,
       Event::key(Action::Quit, kNow),
       Phase::Playing,
       {{Kind::Quit}},
       {546, 5},
       nullptr},
      {"help is the view's",
       kStory,
       Event::key(Action::Help, kNow),
       Phase::Playing,
       {},
       {546, 5},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because handle changes the state and other rows start from the same constant. The
    // rows do not depend on their order.
    PlayerState s = c.from;
    // Kept before the event for the rows with a null message. Null stands for unchanged because an
    // empty text is a message state of its own.
    const std::string messageBefore = s.message().text;
    // The one call of handle in a row; the checks after it read the state it leaves behind. The
    // effects are compared as a list, so their order and number count as well.
    EXPECT_EQ(s.handle(c.event), c.effects);
    EXPECT_EQ(s.phase(), c.phase);
    EXPECT_EQ(s.position(), c.position);
    EXPECT_EQ(s.message().text, c.message ? c.message : messageBefore);
  }
}

// Walks one seek made during a pause through its stages: asked for, play point reached, first
// frame shown. In the table these are separate rows; here one state goes through all of them.
TEST(PlayerState, APausedSeekShowsOneFrameOnceItsRunIsReady) {
  PlayerState s = after(kPaused, {Event::key(Action::NextPart, kNow)});
  EXPECT_TRUE(s.seeking());
  EXPECT_TRUE(s.runningAhead()) << "the old run's frames are dropped";
  // While the run is still on its way, a frame let through would not be the one at the target.
  EXPECT_FALSE(s.showOneFrame());
  s.handle(Event::playReached(kNow));
  // Reaching the play point ends the running ahead and opens the pause for a single frame.
  EXPECT_TRUE(s.showOneFrame());
  s.handle(frameAt(1038, "bump map"));
  EXPECT_FALSE(s.showOneFrame()) << "one frame, then the pause again";
  EXPECT_FALSE(s.seeking());
  // The seek never leaves the pause, so no second Space is needed to stop again at the target.
  EXPECT_TRUE(s.paused());
}

TEST(PlayerState, TheWordsAFrontEndShows) {
  // The state is held by value here, so the rows may build theirs with after() and keep it.
  struct Words {
    const char* what;
    PlayerState state;
    const char* readout;
    const char* title;
    const char* endHint;
  };
  // The readout goes by the target of a seek, the title by the frame on the screen. The console
  // start-up has the tick of the bump map, 1038, but still reads as story, so the part comes from
  // the step and not from the tick. In the title mute hides the volume, and full volume is not
  // mentioned.
  const Words cases[] = {
      {"before any frame", kWindow, "0:00 / 2:05 \xC2\xB7 start", "", ""},
      {"the precalculation", kPrecalcs, "0:00 / 2:05 \xC2\xB7 start", "start", ""},
      {"playing", kStory, "0:30 / 2:05 \xC2\xB7 story", "story", ""},
      {"paused and muted", after(kPaused, {Event::key(Action::Mute, kNow)}),
       "0:30 / 2:05 \xC2\xB7 story", "story, paused, sound off", ""},
      {"quieter",
       after(kStory, {Event::key(Action::Quieter, kNow), Event::key(Action::Quieter, kNow)}),
       "0:30 / 2:05 \xC2\xB7 story", "story, volume 80 %", ""},
      // While a seek runs ahead the readout shows where it goes, the title the frame shown.
      {"seeking", kSeeking, "0:57 / 2:05 \xC2\xB7 bump map", "story", ""},
      {"the console start-up between parts", after(kWindow, {frameAt(1038, "console start-up")}),
       "0:57 / 2:05 \xC2\xB7 story", "story", ""},
      {"the end, in the window", kEnded, "2:05 / 2:05 \xC2\xB7 the end", "the end",
       "Home: again \xC2\xB7 Q: quit"},
      {"the end, in the page",
       after(kPage, {Event::gesture(kNow), Event::runEnded(2275, "shutdown", kNow)}),
       "2:05 / 2:05 \xC2\xB7 the end", "the end", "Home: again"},
  };
  for (const Words& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.state.readout(), c.readout);
    EXPECT_EQ(c.state.title(), c.title);
    EXPECT_EQ(c.state.endHint(), c.endHint);
  }
  // The window hints at its help for a while from the start; controls' messages are shorter.
  EXPECT_EQ(kWindow.message().text, "F1: keys");
  // The hint and the messages differ in how long they live, so anything that fades a message has
  // to use its own lifeMs.
  EXPECT_EQ(kWindow.message().lifeMs, PlayerState::kHintMs);
  EXPECT_EQ(kPaused.message().lifeMs, PlayerState::kMessageMs);
  EXPECT_EQ(kPaused.message().atMs, kNow);
  // The age is counted from the message's own atMs, the time of the event that set it.
  EXPECT_EQ(kPaused.messageAge(kNow + 400), 400);
  // The life is half open: the last millisecond still shows the message and the one after it, at
  // exactly kMessageMs, does not.
  EXPECT_TRUE(kPaused.messageShown(kNow + PlayerState::kMessageMs - 1));
  EXPECT_FALSE(kPaused.messageShown(kNow + PlayerState::kMessageMs));
  EXPECT_EQ(kPage.message().text, "") << "the page says 'click to start' instead";
  // Without a keyboard (a phone) nothing hints at keys, at the start or at the gesture.
  PlayerState touch({.front = host::kPage, .needsGesture = true, .keyboard = false});
  touch.handle(Event::gesture(kNow));
  EXPECT_EQ(touch.phase(), Phase::Playing);
  // The same gesture on kPage gives "F1: keys", so the keyboard flag alone makes the difference.
  EXPECT_EQ(touch.message().text, "");
}

TEST(PlayerState, TheViewChangesItsRevisionOnlyWhenItChanges) {
  PlayerState s = kStory;
  const uint64_t r = s.revision();
  // Neither a moment passing nor a key's release changes what this state shows, so both must leave
  // the revision alone. A revision that grew with each time event would tell whoever compares it
  // nothing.
  s.handle(Event::time(kNow + 1));
  s.handle(Event::keyUp(Action::Pause, kNow));
  EXPECT_EQ(s.revision(), r);
  s.handle(Event::key(Action::Help, kNow));
  // The number has to grow, by how much is left open. Help has no effect of its own in the table,
  // so the revision is the sign of the change.
  EXPECT_GT(s.revision(), r);
  EXPECT_TRUE(s.helpShown());
}

// Walks the marks once in order and keeps count of the parts met so far, which is also the index
// of the part expected next.
TEST(Timeline, MarksEveryPartAndItsScenesInOrderWithinTheShow) {
  const std::vector<host::TimelineMark> marks = host::timelineMarks();
  size_t parts = 0;
  uint32_t last = 0;
  // Empty until the first part's mark, so a scene's mark that came before any part would be
  // noticed.
  std::optional<size_t> inPart;
  for (const host::TimelineMark& m : marks) {
    // Equal ticks are allowed: two marks may share a moment, but none may go back.
    EXPECT_GE(m.tick, last) << m.what;
    EXPECT_LE(m.tick, demo::kShowEndTick) << m.what;
    last = m.tick;
    if (m.part) {
      EXPECT_EQ(m.tick, demo::partStep(parts).firstTick);
      EXPECT_EQ(m.what, demo::partStep(parts).part);
      // Takes the index of this part and then moves the count on to the next.
      inPart = parts++;
    } else if (m.tick < demo::kShowEndTick) {
      // A scene change lies inside its part: after its start, before the next part's.
      ASSERT_TRUE(inPart) << m.what;
      EXPECT_GT(m.tick, demo::partStep(*inPart).firstTick) << m.what;
      // The last part has no next one to stay below; the end of the show is its bound, through the
      // condition of this branch.
      if (*inPart + 1 < demo::kPartCount) {
        EXPECT_LT(m.tick, demo::partStep(*inPart + 1).firstTick) << m.what;
      }
    }
  }
  EXPECT_EQ(parts, demo::kPartCount);
  // The list closes with a mark at the end itself, which is neither held to a part's start nor to
  // the inside of a part.
  EXPECT_EQ(marks.back().tick, demo::kShowEndTick);
  EXPECT_EQ(host::clockText(demo::kShowEndTick), "2:05");
  // 1091 / 18.2 is 59.95 s and still reads 0:59; 1092 is exactly 60 s.
  EXPECT_EQ(host::clockText(1091), "0:59") << "whole seconds, rounded down";
  EXPECT_EQ(host::clockText(1092), "1:00");
}

}  // namespace

// A small JSON reader: whether the text is one well-formed JSON value (as the page's
// JSON.parse takes it).
class JsonCheck {
 public:
  // Keeps a view, so the text has to outlive the checker. The position is not set back, so one
  // checker answers wellFormed once.
  explicit JsonCheck(std::string_view t) : t_(t) {}
  // One value and nothing but space after it: "{} 1" fails here because the position is not at the
  // end.
  bool wellFormed() {
    if (!value()) return false;
    space();
    return i_ == t_.size();
  }

 private:
  void space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n')) ++i_;
  }
  // Skips space, then takes the character if it is the one asked for. On a mismatch no character
  // is used up, so the caller can go on and try something else at the same place.
  bool eat(char c) {
    space();
    if (i_ < t_.size() && t_[i_] == c) return ++i_, true;
    return false;
  }
  bool string() {
    if (!eat('"')) return false;
    while (i_ < t_.size() && t_[i_] != '"') {
      // A control character must be escaped inside a JSON string. The cast matters for UTF-8:
      // where char is signed, a byte such as 0xC2 would be negative and look smaller than 0x20.
      if (static_cast<unsigned char>(t_[i_]) < 0x20) return false;
      i_ += t_[i_] == '\\' ? 2 : 1;
    }
    // True if a closing quote stopped the loop, and then steps over it. A backslash as the last
    // character moves the position one past the end, so the test is "less than" and not "not
    // equal".
    return i_++ < t_.size();
  }
  // Decides by the first character and calls itself for what is inside an array or object, so the
  // depth of the calls follows the nesting of the text.
  bool value() {
    space();
    // Guards the read below, and the substr further down, which would throw for a position past
    // the end.
    if (i_ >= t_.size()) return false;
    const char c = t_[i_];
    if (c == '"') return string();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      // The empty array or object is settled here, because the loop below demands at least one
      // element.
      if (eat(close)) return true;
      // A comma always leads to another round, so a trailing one fails: in {"a":1,} the next round
      // looks for a key and finds the brace.
      do {
        // In an object a string and a colon have to come before the value; in an array the test is
        // skipped.
        if (c == '{' && !(string() && eat(':'))) return false;
        if (!value()) return false;
      } while (eat(','));
      return eat(close);
    }
    // substr cuts off at the end of the text, so a shortened word such as "tru" simply does not
    // match.
    for (std::string_view word : {"true", "false", "null"})
      if (t_.substr(i_, word.size()) == word) return i_ += word.size(), true;
    const size_t from = i_;
    while (i_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[i_])) ||
                              std::string_view("-+.eE").find(t_[i_]) != std::string_view::npos))
      ++i_;
    // At least one character must have been read. A letter or a stray bracket moves nothing and so
    // is no value.
    return i_ > from;
  }
  std::string_view t_;
  // The next character to read. It only moves forward, so there is no going back over a part
  // already taken.
  size_t i_ = 0;
};

TEST(PlayerJson, TheViewTheEffectsAndTheTablesAreWellFormedJson) {
  const std::string tables = host::tablesJson(host::kPage);
  EXPECT_TRUE(JsonCheck(tables).wellFormed()) << tables;
  // 255 ticks at 18.2 a second are 14.01098901 s, written with eight decimals. The name of this
  // mark has quotes of its own, which need a backslash in the JSON.
  EXPECT_NE(tables.find("{\"tick\":255,\"seconds\":14.01098901,\"what\":\"\\\"quib\\\"\""),
            std::string::npos)
      << "a mark's quotes are escaped: " << tables;
  EXPECT_EQ(tables.find("\"F12\""), std::string::npos) << "the window's key in the page's table";
  EXPECT_NE(tables.find("{\"status\":2,\"words\":\"a data file is missing\"}"), std::string::npos)
      << tables;
  // States from different phases, with a seek under way, a pause and a mute among them, so that
  // the optional pieces of the view are written in several combinations.
  for (const PlayerState& s : {kWindow, kPage, kStory, kPaused, kSeeking, kEnded, kMuted}) {
    const std::string view = host::viewJson(s);
    EXPECT_TRUE(JsonCheck(view).wellFormed()) << view;
    // The readout is encoded by the same jsonString before the search, so the two agree on how its
    // characters are written.
    EXPECT_NE(view.find("\"readout\":" + host::jsonString(s.readout())), std::string::npos) << view;
  }
  // The position in the view is the target of the seek, tick 1038, though the last frame shown was
  // at 546.
  EXPECT_NE(host::viewJson(kSeeking).find("\"position\":{\"tick\":1038,"), std::string::npos);
  // The flag after an effect is its newRun, and left out it is false. The first two restarts
  // differ in it and in the step: a part's start names one, a time does not.
  const std::string effects = host::effectsJson({{{Kind::Restart, 0, part(kBump)}, true},
                                                 {{Kind::Restart, 0, {546, std::nullopt}}},
                                                 {{Kind::SetPaused, 1}},
                                                 {{Kind::SetVolume, 70}},
                                                 {{Kind::StartSound}}});
  EXPECT_TRUE(JsonCheck(effects).wellFormed()) << effects;
  // The whole text is compared, so the order of the effects and of the keys is fixed too. A point
  // without a step is written as null, and the sound's start has no value.
  EXPECT_EQ(effects,
            "[{\"kind\":\"restart\",\"tick\":1038,\"step\":\"bump map\",\"newRun\":true},"
            "{\"kind\":\"restart\",\"tick\":546,\"step\":null,\"newRun\":false},"
            "{\"kind\":\"paused\",\"value\":1},{\"kind\":\"volume\",\"value\":70},"
            "{\"kind\":\"startSound\"}]");
  EXPECT_EQ(host::jsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
  // If the checker took anything, the checks above would prove nothing; the trailing comma shows
  // that it can say no.
  EXPECT_FALSE(JsonCheck("{\"a\":1,}").wellFormed()) << "the checker itself";
}

TEST(PlayerJson, AStartTextPlaysFromItsOwnTick) {
  // For a link to the moment shown: every tick of the show, through ?start= and back, as the
  // player and the session (--start) read it.
  for (uint32_t tick = 0; tick <= demo::kShowEndTick; ++tick) {
    // Ticks are about 0.055 s apart, so the text needs just enough decimals to come back to its
    // own tick when it is read and rounded again.
    const std::string text = host::startText(tick);
    const double seconds = std::stod(text);
    ASSERT_EQ(ShowPoint::atSeconds(seconds).tick, tick) << text;
    // The session's play point may hold no tick, which counts as 0 here, so the show's start fits
    // the comparison either way.
    ASSERT_EQ(host::PlayPoint::atSeconds(seconds).clockTick.value_or(0), tick) << text;
    ASSERT_LE(text.size(), 6u) << text;
  }
  EXPECT_EQ(host::startText(546), "30");
  // 228 ticks are 12.527 s, but the shorter 12.5 does as well: it is 227.5 ticks and goes up to
  // 228.
  EXPECT_EQ(host::startText(228), "12.5");
}
