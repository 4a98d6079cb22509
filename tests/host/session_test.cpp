// The front ends' session: what it hands on from a play point (--start, or a restart at a
// time) is exactly what a run from power-on shows and sounds at that point, and --esc-at holds
// in every run.
#include "host/player/session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

using host::PlayPoint;
using host::Session;

uint64_t hashFrame(const pc::Frame& f) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const uint8_t* p, size_t n) {  // n: a multiple of 8
    for (size_t i = 0; i < n; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      h = (h ^ word) * 1099511628211ull;
    }
  };
  mix(f.pixels, 64000);
  mix(f.text, 4000);
  mix(&(*f.dac)[0][0], 768);
  h = (h ^ (uint64_t{f.mode} << 32 | uint64_t(f.cursorRow) << 16 | uint64_t(f.cursorColumn))) *
      1099511628211ull;
  return h;
}

struct Shown {
  int64_t index;
  pc::Time time;
  bool clockRunning;
  uint32_t clockTicks;
  std::string step;
  uint64_t hash;
};

// One stretch of a run from a play point on.
struct Stretch {
  host::PlayStart start;
  std::optional<size_t> resumedFrom;  // the step whose snapshot it went on from
  std::vector<Shown> frames;
  std::vector<int16_t> audio;
};

struct Played {
  int status = 0;
  std::vector<Stretch> stretches;
  uint32_t lastTick = 0;
};

// Runs a session in a fresh copy of the data and records what it hands on. `limit`: stops
// once the demo clock passes it. `during` runs after each frame is recorded.
Played play(host::Options options, std::optional<uint32_t> limit,
            const std::function<void(Session&, const Played&)>& during = {}) {
  testing_support::TempDir dir;
  testing_support::copyData(dir.path());
  options.dir = dir.path();
  options.seed = 1;
  Session session(options);
  Played played;
  uint32_t ticks = 0;
  bool running = false;
  std::string step;
  session.onRetrace([&](pc::Machine& m, const pc::Frame&) {
    running = m.monitor().clockRunning;
    ticks = m.monitor().clockTicks;
    step = m.monitor().step;
    if (running) played.lastTick = ticks;
    if (limit && running && ticks > *limit) session.stop();
  });
  session.onPlay([&](const host::PlayStart& s) {
    played.stretches.push_back({s, session.resumedFrom(), {}, {}});
  });
  session.onFrame([&](const pc::Frame& f) {
    played.stretches.back().frames.push_back({f.index, f.time, running, ticks, step, hashFrame(f)});
    if (during) during(session, played);
  });
  session.onAudio([&](std::span<const int16_t> s, uint32_t) {
    auto& a = played.stretches.back().audio;
    a.insert(a.end(), s.begin(), s.end());
  });
  EXPECT_TRUE(session.openCaptures());
  played.status = session.finish(session.run());
  return played;
}

// A whole run from power-on, for comparison.
const Stretch& reference(std::optional<uint32_t> escAt, bool card = true) {
  static std::map<std::pair<std::optional<uint32_t>, bool>, Played> runs;
  auto it = runs.find({escAt, card});
  if (it == runs.end()) {
    host::Options o;
    o.escAt = escAt;
    if (!card) o.gusBase = std::nullopt;
    it = runs.emplace(std::pair{escAt, card}, play(o, std::nullopt)).first;
  }
  return it->second.stretches.at(0);
}

// Checks a stretch against the whole run: it begins at the first frame at its play point and
// every frame and sample from there on is the same.
void expectSameAsWholeRun(const Stretch& s, const Stretch& whole, const PlayPoint& point) {
  ASSERT_FALSE(s.frames.empty());
  const std::optional<uint32_t> tick = point.clockTick;
  size_t first = 0;
  auto reached = [&](const Shown& f) {
    return f.clockRunning && f.clockTicks >= *tick && (!point.step || f.step == *point.step);
  };
  if (tick)
    while (first < whole.frames.size() && !reached(whole.frames[first])) ++first;
  ASSERT_LT(first, whole.frames.size());
  // From power-on playing begins at time zero, before the first retrace.
  EXPECT_EQ(s.start.time, tick ? whole.frames[first].time : 0);
  EXPECT_EQ(s.frames.front().index, whole.frames[first].index);
  ASSERT_LE(first + s.frames.size(), whole.frames.size());
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const Shown& a = s.frames[i];
    const Shown& b = whole.frames[first + i];
    ASSERT_EQ(a.index, b.index) << "frame " << i;
    ASSERT_EQ(a.clockTicks, b.clockTicks) << "frame " << a.index;
    ASSERT_EQ(a.hash, b.hash) << "frame " << a.index << " differs";
  }
  // The sound from the play point on is the whole run's from the same sample on.
  size_t offset = 2 * s.start.audioFramesBefore;
  ASSERT_LE(offset + s.audio.size(), whole.audio.size());
  EXPECT_TRUE(std::equal(s.audio.begin(), s.audio.end(), whole.audio.begin() + offset));
}

struct Case {
  const char* name;
  double start;                   // --start seconds
  std::optional<uint32_t> escAt;  // --esc-at
  size_t restartAfter;            // frames played before the restart; 0: none
  PlayPoint restartPoint;         // where the restart plays from
  std::optional<uint32_t> limit;  // ends the run past this clock tick
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class PlayFrom : public testing::TestWithParam<Case> {};

TEST_P(PlayFrom, HandsOnWhatAWholeRunShowsFromThatPoint) {
  const Case& c = GetParam();
  host::Options o;
  o.start = c.start;
  o.escAt = c.escAt;
  Played p = play(o, c.limit, [&](Session& s, const Played& now) {
    if (c.restartAfter && now.stretches.size() == 1 &&
        now.stretches[0].frames.size() == c.restartAfter)
      s.restartAt(c.restartPoint);
  });
  EXPECT_EQ(p.status, 0);
  ASSERT_EQ(p.stretches.size(), c.restartAfter ? 2u : 1u);
  const Stretch& whole = reference(c.escAt);
  expectSameAsWholeRun(p.stretches[0], whole, PlayPoint::atSeconds(c.start));
  if (c.restartAfter) expectSameAsWholeRun(p.stretches[1], whole, c.restartPoint);
}

INSTANTIATE_TEST_SUITE_P(
    Session, PlayFrom,
    testing::Values(Case{"FromPowerOn", 0, {}, 0, {}, 400},
                    Case{"StartInTheObjectPart", 12.5, {}, 0, {}, 400},
                    Case{"RestartLater", 0, {}, 300, PlayPoint::atTick(350), 420},
                    Case{"RestartEarlier", 20, {}, 200, PlayPoint::atSeconds(3), 420},
                    Case{"RestartFromPowerOn", 5, {}, 100, PlayPoint::fromPowerOn(), 120},
                    Case{"EscHeldAfterAStart", 98, 1800, 0, {}, {}},
                    Case{"EscHeldAfterARestart", 0, 1800, 50, PlayPoint::atTick(1795), {}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Seeks once the run has passed some step starts: each goes on from the latest snapshot that
// fits (a step start before the point that no earlier frame of the run had reached) and hands
// on what a whole run shows and sounds from the point. The run plays from power-on to
// `firstUntil`, then each hop is a restart after `kHopFrames` frames of the stretch before it.
constexpr size_t kHopFrames = 120;
// The show's steps by number.
enum Step : size_t {
  kStartUp,
  kPrecalculation,
  kMusicStart,
  kObject,
  kTitle,
  kStory,
  kConsoleStartUp,
  kBumpMap,
  kGreetings,
  kClosing,
  kShutdown
};
struct Hop {
  PlayPoint to;
  size_t resumedFrom;
};
struct SeekCase {
  const char* name;
  bool card;
  uint32_t firstUntil;
  std::vector<Hop> hops;
};
void PrintTo(const SeekCase& c, std::ostream* os) {
  *os << c.name;
}

class Seek : public testing::TestWithParam<SeekCase> {};

TEST_P(Seek, GoesOnFromTheLatestFittingStepStartAndHandsOnWhatAWholeRunDoes) {
  const SeekCase& c = GetParam();
  host::Options o;
  if (!c.card) o.gusBase = std::nullopt;
  Played p = play(o, std::nullopt, [&](Session& s, const Played& now) {
    const size_t k = now.stretches.size() - 1;  // hops made so far
    const Stretch& last = now.stretches.back();
    const bool due =
        k == 0 ? last.frames.back().clockRunning && last.frames.back().clockTicks >= c.firstUntil
               : last.frames.size() == kHopFrames;
    if (!due) return;
    if (k < c.hops.size())
      s.restartAt(c.hops[k].to);
    else
      s.stop();
  });
  EXPECT_EQ(p.status, 0);
  ASSERT_EQ(p.stretches.size(), c.hops.size() + 1);
  const Stretch& whole = reference(std::nullopt, c.card);
  for (size_t k = 0; k < c.hops.size(); ++k) {
    SCOPED_TRACE("hop " + std::to_string(k + 1));
    const Stretch& s = p.stretches[k + 1];
    EXPECT_EQ(s.resumedFrom, c.hops[k].resumedFrom);
    EXPECT_GE(s.frames.size(), kHopFrames);
    expectSameAsWholeRun(s, whole, c.hops[k].to);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Session, Seek,
    testing::Values(
        SeekCase{"BackIntoThePartBefore", true, 1100, {{PlayPoint::atTick(900), kStory}}},
        SeekCase{"BackWithoutACard", false, 1100, {{PlayPoint::atTick(900), kStory}}},
        SeekCase{"ToPartStarts",
                 true,
                 1400,
                 {{PlayPoint::atStep(1038, "bump map"), kBumpMap},
                  {PlayPoint::atStep(164, "title"), kTitle},
                  {PlayPoint::atStep(1365, "greetings"), kGreetings}}},
        SeekCase{"AheadOfWhatWasPlayedThenBack",
                 true,
                 300,
                 {{PlayPoint::atTick(1200), kTitle},   // the latest start passed so far
                  {PlayPoint::atTick(500), kStory}}},  // passed on the way to 1200
        SeekCase{"AheadThenBackWithoutACard",
                 false,
                 300,
                 {{PlayPoint::atTick(1200), kTitle}, {PlayPoint::atTick(500), kStory}}},
        SeekCase{"ToTheStartAndToTheEnd",
                 true,
                 1800,
                 {{PlayPoint::fromPowerOn(), kStartUp}, {PlayPoint::atTick(2230), kClosing}}}),
    [](const testing::TestParamInfo<SeekCase>& param) { return std::string(param.param.name); });

TEST(Session, EscAtEndsTheShowEarlier) {
  ASSERT_FALSE(reference(std::nullopt).frames.empty());
  ASSERT_FALSE(reference(1800).frames.empty());
  EXPECT_LT(reference(1800).frames.back().clockTicks,
            reference(std::nullopt).frames.back().clockTicks);
}

TEST(Session, ARestartFromAnotherThreadTakesEffect) {
  std::atomic<size_t> frames{0};
  std::atomic<bool> asked{false};
  host::Options o;
  std::thread seeker;
  Played p = play(o, 300, [&](Session& s, const Played& now) {
    frames = now.stretches.size() == 1 ? now.stretches[0].frames.size() : 0;
    if (frames == 100 && !asked.exchange(true))
      seeker = std::thread([&s] { s.restartAt(PlayPoint::atTick(200)); });
  });
  seeker.join();
  ASSERT_EQ(p.stretches.size(), 2u);
  expectSameAsWholeRun(p.stretches[1], reference(std::nullopt), PlayPoint::atTick(200));
}

TEST(Session, AStoppedRunEndsWithStatusZero) {
  Played p = play(host::Options{}, 50);
  EXPECT_EQ(p.status, 0);
  EXPECT_LT(p.lastTick, 60u);
}

TEST(Session, TheMusicTraceUnderAStartIsTheWholeRunsTrace) {
  // The trace follows the demo clock alone: --start changes nothing in it.
  testing_support::TempDir out;
  auto traceOf = [&](double start, const char* name) {
    host::Options o;
    o.start = start;
    o.musicTrace = out / name;
    play(o, 200);
    std::ifstream in(out / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::string whole = traceOf(0, "whole.txt"), started = traceOf(8, "started.txt");
  ASSERT_NE(whole.find("clock=100 "), std::string::npos);
  EXPECT_EQ(started, whole);
}

}  // namespace
