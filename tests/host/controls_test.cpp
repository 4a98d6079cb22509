// The front ends' controls without a display (the window's keys are in window_keys_test.cpp):
// where a seek goes, the table of the parts' first ticks against what a run shows, and the PC's
// keys reaching port 60h one retrace at a time.
#include "host/player/controls.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

using host::Action;

TEST(Controls, TheHelpListsEveryKeyAndFitsItsBox) {
  const std::string text = host::keyHelpText();
  for (const char* key : {"Space", "Right", "Page Down", "Left", "Page Up", "Home", "M", "+", "F1",
                          "F12", "Alt+Enter", "Q", "Esc"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  // Every line shows whole in the box drawn over the picture.
  const std::vector<uint8_t> screen = host::helpTextScreen();
  std::string shown;
  for (size_t i = 0; i < screen.size(); i += 2) shown += static_cast<char>(screen[i]);
  for (const host::KeyHelp& k : host::keyHelp()) {
    EXPECT_NE(shown.find(k.keys), std::string::npos) << k.keys;
    EXPECT_NE(shown.find(k.what), std::string::npos) << k.what;
  }
}

TEST(Controls, SeeksGoToTheNextOrPreviousPartOrTheStart) {
  struct Case {
    Action action;
    std::optional<size_t> shown;
    bool goes;
    std::optional<size_t> part;  // where it goes; none: power-on
  };
  const Case cases[] = {
      {Action::NextPart, std::nullopt, true, 0},  // during the precalculation
      {Action::NextPart, 0, true, 1},
      {Action::NextPart, 4, true, 5},
      {Action::NextPart, 5, false, {}},  // nothing after the last part
      {Action::PreviousPart, std::nullopt, true, 0},
      {Action::PreviousPart, 0, true, 0},  // the first part again from its start
      {Action::PreviousPart, 3, true, 2},
      {Action::FirstPart, 4, true, std::nullopt},
      {Action::FirstPart, std::nullopt, true, std::nullopt},
      {Action::Pause, 2, false, {}},
  };
  for (const Case& c : cases) {
    auto seek = host::seekTarget(c.action, c.shown);
    ASSERT_EQ(seek.has_value(), c.goes) << int(c.action) << " from " << c.shown.value_or(99);
    if (!seek) continue;
    EXPECT_EQ(seek->part, c.part);
    if (c.part) {
      EXPECT_EQ(seek->point.clockTick, host::parts()[*c.part].firstTick);
      EXPECT_EQ(seek->point.step, std::string(host::parts()[*c.part].step));
    } else {
      EXPECT_FALSE(seek->point.clockTick) << "the start is power-on";
    }
  }
}

// Frame index and clock tick of each step's first frame in a run, and where the run ended.
struct StepStarts {
  std::map<std::string, std::pair<int64_t, uint32_t>> first;
  int64_t firstPlayed = -1;  // index of the first frame handed on
  uint32_t lastTick = 0;
  int status = -1;
};

// Runs a session in a fresh copy of the data. `atRetrace` runs at each retrace, before the
// session looks at the frame.
StepStarts runSession(host::Options options,
                      const std::function<void(host::Session&, pc::Machine&)>& atRetrace = {},
                      std::function<bool(const StepStarts&)> enough = {}) {
  testing_support::TempDir dir;
  testing_support::copyData(dir.path());
  options.dir = dir.path();
  host::Session session(options);
  StepStarts s;
  session.onRetrace([&](pc::Machine& m, const pc::Frame& f) {
    const pc::Monitor& mon = m.monitor();
    s.first.try_emplace(mon.step, f.index, mon.clockTicks);
    if (mon.clockRunning) s.lastTick = mon.clockTicks;
    if (atRetrace) atRetrace(session, m);
  });
  session.onFrame([&](const pc::Frame& f) {
    if (s.firstPlayed < 0) s.firstPlayed = f.index;
    if (enough && enough(s)) session.stop();
  });
  EXPECT_TRUE(session.openCaptures());
  s.status = session.finish(session.run());
  return s;
}

struct Config {
  const char* name;
  uint32_t seed;
  bool card;
};

void PrintTo(const Config& c, std::ostream* os) {
  *os << c.name;
}

class PartTable : public testing::TestWithParam<Config> {};

TEST_P(PartTable, EachPartBeginsInItsTickEachStepHasItsPartAndASeekPlaysFromItsFirstFrame) {
  host::Options o;
  o.seed = GetParam().seed;
  if (!GetParam().card) o.gusBase.reset();
  const StepStarts whole = runSession(o);
  o.start = 1;  // the first run plays nothing before it is restarted
  ASSERT_EQ(whole.status, 0);
  for (const host::Part& part : host::parts()) {
    auto it = whole.first.find(std::string(part.step));
    ASSERT_NE(it, whole.first.end()) << part.name << " never ran";
    EXPECT_EQ(it->second.second, part.firstTick)
        << part.name << " begins in another tick now: update the table of parts";
  }
  // Every step the program shows belongs to the last part begun by then (the steps between
  // parts to the part before them), none before the first part.
  for (const auto& [step, start] : whole.first) {
    std::optional<size_t> want;
    for (size_t i = 0; i < host::parts().size(); ++i)
      if (whole.first.at(std::string(host::parts()[i].step)).first <= start.first) want = i;
    EXPECT_EQ(host::partOfStep(step), want) << "step " << step;
  }
  // Playing from a part's start begins at the part's first frame, not the frame before it in
  // the same tick.
  for (size_t i = 0; i < host::parts().size(); ++i) {
    bool asked = false;
    const StepStarts seek = runSession(
        o,
        [&](host::Session& s, pc::Machine&) {
          if (!asked) s.restartAt(host::partStart(i));
          asked = true;
        },
        [](const StepStarts& now) { return now.firstPlayed >= 0; });
    EXPECT_EQ(seek.firstPlayed, whole.first.at(std::string(host::parts()[i].step)).first)
        << host::parts()[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, PartTable,
                         testing::Values(Config{"Seed1", 1, true}, Config{"Seed7", 7, true},
                                         Config{"NoCard", 3, false}),
                         [](const testing::TestParamInfo<Config>& p) {
                           return std::string(p.param.name);
                         });

TEST(KeyQueue, HandsOnOneCodeAtEachRetraceInOrder) {
  host::KeyQueue q;
  pc::Keyboard keyboard;
  const uint8_t tap[] = {0x01, 0x81, 0x01};
  q.add(tap);
  std::vector<uint8_t> seen;
  for (int retrace = 0; retrace < 5; ++retrace) {
    q.deliver(keyboard);
    seen.push_back(keyboard.in());
  }
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x01, 0x81, 0x01, 0x01, 0x01}));
}

// A tap of Esc, pressed and released between two retraces, in the closing part (the part that
// ends on Esc): through the window's key queue, or both codes straight to the port at one
// retrace as the window once did. Gives the ticks from the part's start to the show's end.
enum class Tap { None, Queued, AtOnce };

uint32_t ticksAfterAnEscTap(Tap how) {
  const uint32_t closing = host::parts().back().firstTick;
  host::Options o;
  o.seed = 1;
  o.start = closing / 18.2;
  host::KeyQueue keys;
  bool tapped = false;
  const uint8_t tap[] = {0x01, 0x81};
  StepStarts s = runSession(o, [&](host::Session&, pc::Machine& m) {
    keys.deliver(m.keyboard());
    if (tapped || m.monitor().step != "closing" || m.monitor().clockTicks < closing + 20) return;
    tapped = true;
    if (how == Tap::Queued) {
      keys.add(tap);
    } else if (how == Tap::AtOnce) {
      m.keyboard().set(0x01);
      m.keyboard().set(0x81);
    }
  });
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(tapped);
  return s.lastTick - closing;
}

TEST(KeyQueue, AnEscTapShorterThanAFrameEndsTheClosingPart) {
  const uint32_t untouched = ticksAfterAnEscTap(Tap::None);
  EXPECT_GT(untouched, 200u);
  EXPECT_LT(ticksAfterAnEscTap(Tap::Queued), 40u) << "the tap was lost";
  // The fault it mends: both codes at one retrace, and the program only ever reads the release.
  EXPECT_EQ(ticksAfterAnEscTap(Tap::AtOnce), untouched);
}

}  // namespace
