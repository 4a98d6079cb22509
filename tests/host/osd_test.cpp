// The window's on-screen display without a display: what it shows for each state of the
// player (the message and its fade, the timeline, the end's hint), the characters it draws the
// player's words with, and where the timeline puts the play point and the parts.
#include "host/window/osd.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "show/steps.hpp"

namespace {

using host::Action;
using host::Event;
using host::OsdView;
using host::PlayerState;

// Milliseconds, like the other times here. The states start at 0, so by 10,000 the start's hint,
// gone at 3,100, cannot be mistaken for a message under test.
constexpr int64_t kNow = 10'000;

// Builds a state by playing events into a fresh window player. The effects that handle returns are
// dropped, since the display depends on the state alone.
PlayerState after(std::initializer_list<Event> events) {
  PlayerState s({.front = host::kWindow}, 0);
  for (const Event& e : events) s.handle(e);
  return s;
}

const Event kStoryFrame = Event::frame(546, true, "story", kNow);

// The state and the moment it is looked at are separate columns, so one paused state can be read
// at several ages of its message. The states are named locals because the table holds references
// to them.
TEST(Osd, ShowsWhatThePlayerSaysAndFadesTheMessage) {
  const PlayerState playing = after({kStoryFrame});
  const PlayerState paused = after({kStoryFrame, Event::key(Action::Pause, kNow)});
  const PlayerState seeking = after({kStoryFrame, Event::key(Action::NextPart, kNow)});
  const PlayerState help = after({kStoryFrame, Event::key(Action::Help, kNow)});
  const PlayerState ended = after({kStoryFrame, Event::runEnded(2275, "shutdown", kNow)});
  // The fade takes the last kOsdFadeMs of this life. Half of it before the end the alpha is half
  // of 255, 127.5, which comes out as 128; at the end itself the text is empty too, not just
  // transparent.
  const int life = PlayerState::kMessageMs;
  struct {
    const char* what;
    const PlayerState& state;
    int64_t at;
    const char* message;
    int alpha;
    bool timeline, help, end;
  } const cases[] = {
      {"the start's hint", playing, 100, "F1: keys", 255, false, false, false},
      {"the hint is gone after 3 s", playing, 3'100, "", 0, false, false, false},
      {"paused: message and timeline", paused, kNow, "paused", 255, true, false, false},
      {"whole until the fade begins", paused, kNow + life - host::kOsdFadeMs, "paused", 255, true,
       false, false},
      {"half way through the fade", paused, kNow + life - host::kOsdFadeMs / 2, "paused", 128, true,
       false, false},
      {"gone after 1.5 s; the timeline stays", paused, kNow + life, "", 0, true, false, false},
      {"a seek: where it goes, and the timeline", seeking, kNow, "bump map \xC2\xB7 0:57", 255,
       true, false, false},
      {"F1: the help", help, kNow + life, "", 0, false, true, false},
      {"the end: its hint, no timeline", ended, kNow + life, "", 0, false, false, true},
  };
  for (const auto& c : cases) {
    const OsdView v = host::osdView(c.state, c.at);
    EXPECT_EQ(v.message, c.message) << c.what;
    EXPECT_EQ(v.messageAlpha, c.alpha) << c.what;
    EXPECT_EQ(v.timeline, c.timeline) << c.what;
    EXPECT_EQ(v.help, c.help) << c.what;
    EXPECT_EQ(v.endHint, c.end ? "Home: again \xC2\xB7 Q: quit" : "") << c.what;
  }
  // The last frame shown was at tick 546, but the pending target, 1038, is what counts.
  EXPECT_EQ(host::osdView(seeking, kNow).tick, host::ShowPoint::partStart(3).tick)
      << "the timeline shows where the seek goes";
}

TEST(Osd, DrawsThePlayersWordsInThePcsCharacters) {
  // The middle dot is two bytes in UTF-8 and one character, 0xFA, in the PC's code page 437, so
  // the result is shorter than the text.
  EXPECT_EQ(host::osdCharacters("story \xC2\xB7 0:42"),
            (std::vector<uint8_t>{'s', 't', 'o', 'r', 'y', ' ', 0xFA, ' ', '0', ':', '4', '2'}));
  // The minus sign U+2212 becomes a plain hyphen. What has no replacement gives one question mark
  // for a character, not for a byte: the two bytes of the accented e give one, the tab the other.
  EXPECT_EQ(host::osdCharacters("\xE2\x88\x92 caf\xC3\xA9\t"),
            (std::vector<uint8_t>{'-', ' ', 'c', 'a', 'f', '?', '?'}));
}

TEST(Osd, LettersGrowWithThePictureAndStayLegible) {
  // The rows fit the height divided by 400, rounded down and at least 1: 799 gives 1, 800 gives 2
  // and 2160 gives 5. The first pair names its type because the bare braces after it have none to
  // deduce.
  for (auto [h, scale] : {std::pair{240, 1}, {480, 1}, {799, 1}, {800, 2}, {1080, 2}, {2160, 5}})
    EXPECT_EQ(host::osdScale(host::Rect{0, 0, h * 4 / 3, h}), scale) << h;
}

TEST(Osd, TheTimelineMarksThePartsAndThePlayPoint) {
  // The test finds things in the bitmap by these exact colours, so a change of the colours in the
  // drawing has to be made here too.
  constexpr uint32_t kPlayPoint = 0xFFFFE060u, kPartMark = 0xFFFFFFFFu;
  const int width = 1000;
  // The columns of a row through the bar that hold a colour.
  auto columns = [&](const host::OsdBitmap& b, uint32_t colour) {
    std::vector<int> xs;
    for (int x = 0; x < b.w; ++x)
      for (int y = 0; y < b.h; ++y)
        if (b.at(x, y) == colour) {
          // One pixel is enough for a column, and x only rises, so front() and back() are the
          // leftmost and rightmost columns of that colour.
          xs.push_back(x);
          break;
        }
    return xs;
  };
  for (uint32_t tick : {0u, 546u, demo::kShowEndTick}) {
    const host::OsdBitmap b = host::osdTimeline(tick, "", width, 1);
    ASSERT_EQ(b.w, width);
    const std::vector<int> point = columns(b, kPlayPoint);
    ASSERT_FALSE(point.empty()) << tick;
    const int centre = (point.front() + point.back()) / 2;
    // The bar keeps 6 pixels free at either side, which leaves columns 6 to 993 of 1000. Tick 546
    // of 2275 gives 6 + 546 * 987 / 2275 = 242. One pixel of tolerance takes up the rounding here
    // and in the centre.
    const int want = 6 + int(int64_t(tick) * (width - 12 - 1) / demo::kShowEndTick);
    EXPECT_NEAR(centre, want, 1) << "the play point at tick " << tick;
  }
  // (At 546, in the story part, the play point covers no part's mark.)
  const std::vector<int> parts = columns(host::osdTimeline(546, "", width, 1), kPartMark);
  int partMarks = 0;
  for (const host::TimelineMark& m : host::timelineMarks()) partMarks += m.part;
  // A lower bound, so marks wider than one column pass as well.
  EXPECT_GE(parts.size(), size_t(partMarks)) << "every part's start is marked";
}

}  // namespace
