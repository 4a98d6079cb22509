// The story part on the emulated PC with a scripted clock.
#include "parts/story_part.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "part_run.hpp"
#include "parts/common.hpp"

namespace {

using parts::story::state;
using parts_test::FrameClockRun;
using parts_test::Shown;

struct Seen {
  Shown shown;
  int16_t centreX, centreY;
  long double zoom;
  int16_t angleY, angleZ, swirlAngle;
  uint8_t flickerCounter, mergeKey;
  uint32_t flashes, recoveryPasses;
};

FrameClockRun::Watcher recordInto(std::map<uint32_t, Seen>& seen, bool pixels = true) {
  return [&seen, pixels](uint32_t n, const pc::Frame& f) {
    const auto& view = state().engine.view;
    seen[n] = {pixels ? FrameClockRun::capture(f) : Shown{.pixels = {}, .dac = *f.dac},
               view.centreX,
               view.centreY,
               view.zoom,
               view.angleY,
               view.angleZ,
               state().swirlAngle,
               state().flickerCounter,
               state().lastMergeKey,
               state().flashes,
               state().recoveryPasses};
  };
}

TEST(StoryPart, ScenesFollowTheClock) {
  // Frame k is drawn with clock[k - 1]; the end test after the last frame reads 1038.
  const std::vector<uint32_t> clock = {0,   491, 492, 600, 601, 691, 692, 727,  728, 729,
                                       730, 764, 765, 800, 801, 802, 803, 891,  892, 893,
                                       894, 909, 910, 911, 912, 928, 929, 1037, 1038};
  std::map<uint32_t, Seen> seen;
  FrameClockRun run{parts_test::Fixture{}};
  ASSERT_EQ(run.run(parts::runStoryPart, state().framesShown, clock, recordInto(seen)), 0);
  ASSERT_EQ(state().framesShown, clock.size() - 1);
  auto at = [&](uint32_t ticks) -> const Seen& {
    for (size_t k = 0; k + 1 < clock.size(); ++k)
      if (clock[k] == ticks) return seen.at(static_cast<uint32_t>(k + 1));
    throw std::logic_error("no frame at that tick");
  };

  // Camera places.
  struct Place {
    uint32_t ticks;
    int16_t x, y;
    long double zoom;
  };
  for (const Place& p :
       {Place{0, 220, 45, 0.5L}, Place{491, 220, 45, 0.5L}, Place{492, 75, 110, 0.5L},
        Place{600, 75, 110, 0.5L}, Place{601, 220, 120, 0.5L}, Place{691, 220, 120, 0.5L},
        Place{692, 155, 100, 1.3L}, Place{1037, 155, 100, 1.3L}}) {
    EXPECT_EQ(at(p.ticks).centreX, p.x) << p.ticks;
    EXPECT_EQ(at(p.ticks).centreY, p.y) << p.ticks;
    EXPECT_EQ(at(p.ticks).zoom, parts::storeReal(p.zoom)) << p.ticks;
  }

  // White frames: only colour 255 on the screen.
  for (uint32_t t : {728u, 729u, 801u, 802u, 892u, 893u, 910u, 911u})
    EXPECT_TRUE(at(t).shown.all(255)) << t;
  for (uint32_t t : {727u, 730u, 800u, 803u, 891u, 894u, 909u, 912u})
    EXPECT_FALSE(at(t).shown.all(255)) << t;

  // The end: every entry black.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(run.dac()[i], (std::array<uint8_t, 3>{0, 0, 0})) << i;

  // Credits, each in an area that no other line reaches (the head shows the fixture's
  // colours 1 to 16, the letters 253 to 255).
  auto code = [](const Shown& s) { return s.count(21, 36, 164, 67, 253); };
  auto muzik = [](const Shown& s) { return s.count(170, 101, 305, 132, 253); };
  auto grfx = [](const Shown& s) { return s.count(26, 111, 129, 142, 253); };
  struct Credits {
    uint32_t ticks;
    bool code, muzik, grfx;
  };
  for (const Credits& c : {Credits{0, true, false, false}, Credits{491, true, false, false},
                           Credits{492, false, true, false}, Credits{600, false, true, false},
                           Credits{601, false, false, true}, Credits{691, false, false, true},
                           Credits{692, false, false, false}, Credits{727, false, false, false}}) {
    const Shown& s = at(c.ticks).shown;
    EXPECT_EQ(code(s) > 0, c.code) << c.ticks;
    EXPECT_EQ(muzik(s) > 0, c.muzik) << c.ticks;
    EXPECT_EQ(grfx(s) > 0, c.grfx) << c.ticks;
  }
  // Story blocks: block 1 has five lines, block 2 six (reaching below row 164).
  auto text = [](const Shown& s) { return s.count(0, 0, 319, 199, 253); };
  auto lowRows = [](const Shown& s) { return s.count(0, 165, 319, 199, 253); };
  struct Block {
    uint32_t ticks;
    int block;
  };
  for (const Block& b : {Block{692, 0}, Block{727, 0}, Block{730, 1}, Block{764, 1}, Block{765, 0},
                         Block{800, 0}, Block{803, 2}, Block{891, 0}, Block{894, 1}, Block{909, 1},
                         Block{912, 2}, Block{928, 2}, Block{929, 0}, Block{1037, 0}}) {
    const Shown& s = at(b.ticks).shown;
    EXPECT_EQ(text(s) > 0, b.block != 0) << b.ticks;
    EXPECT_EQ(lowRows(s) > 0, b.block == 2) << b.ticks;
  }
}

TEST(StoryPart, FirstFrameValues) {
  std::map<uint32_t, Seen> seen;
  FrameClockRun run{parts_test::Fixture{}};
  run.run(parts::runStoryPart, state().framesShown, {0, 0, 1038}, recordInto(seen, false));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].angleY, 5);
  EXPECT_EQ(seen[1].angleZ, 3);
  EXPECT_EQ(seen[1].swirlAngle, -355);
  EXPECT_EQ(seen[2].angleY, 9);
  EXPECT_EQ(seen[2].angleZ, 5);
  EXPECT_EQ(seen[2].swirlAngle, -350);
}

TEST(StoryPart, AFlashWindowThatOpensWhileRecoveringGivesNoFlash) {
  struct Case {
    uint32_t secondWindowFrame;  // first frame drawn inside the 33 s window
    uint32_t flashes;
  };
  // The flash at 492 ticks runs recovery passes in frames 1 to 21; the last pass leaves the
  // flag set, so frame 22 cannot flash either.
  for (const Case& c : {Case{2, 1}, Case{10, 1}, Case{20, 1}, Case{21, 2}, Case{23, 2}}) {
    std::vector<uint32_t> clock(c.secondWindowFrame - 1, 500);
    clock[0] = 492;                     // frame 1 opens the 27 s window
    clock.insert(clock.end(), 3, 601);  // three frames inside 33 s to 33.3 s
    clock.push_back(1038);
    FrameClockRun run{parts_test::Fixture{}};
    run.run(parts::runStoryPart, state().framesShown, clock);
    EXPECT_EQ(state().flashes, c.flashes) << c.secondWindowFrame;
  }
}

TEST(StoryPart, RecoveryPassesFadeBackAndHoldTheFlicker) {
  struct Case {
    uint8_t entry1Red;  // target of entry 1's red, from the glow palette
    uint32_t passes;
  };
  for (const Case& c : {Case{0, 21}, Case{1, 22}, Case{2, 22}, Case{3, 21}, Case{31, 21}}) {
    parts_test::Fixture fixture;
    fixture.glowEntry1Red = c.entry1Red;
    std::map<uint32_t, Seen> seen;
    FrameClockRun run(fixture);
    std::vector<uint32_t> clock = {492};
    clock.insert(clock.end(), 40, 500);
    clock.push_back(1038);
    run.run(parts::runStoryPart, state().framesShown, clock, recordInto(seen, false));
    EXPECT_EQ(state().flashes, 1u);
    EXPECT_EQ(state().recoveryPasses, c.passes) << int{c.entry1Red};
    // The flash shows 60 in its own frame and 3 less in each further one.
    for (uint32_t k = 1; k <= 21; ++k) EXPECT_EQ(seen[k].shown.dac[0][1], 63 - 3 * k) << k;
    EXPECT_EQ(seen[c.passes].shown.dac[1][0], c.entry1Red);
    EXPECT_EQ(seen[c.passes + 1].shown.dac[1][0], c.entry1Red);
    // The flicker holds while the flash recovers and runs on afterwards. The last pass that
    // lowers a component (the 21st) leaves the flag set, so frame 22 still holds it.
    for (uint32_t k = 1; k <= 22; ++k) EXPECT_EQ(seen[k].flickerCounter, 0) << k;
    EXPECT_EQ(seen[23].flickerCounter, 1);
    EXPECT_EQ(seen[24].flickerCounter, 2);
  }
}

TEST(StoryPart, FlickerCyclesOverSixFrames) {
  std::map<uint32_t, Seen> seen;
  FrameClockRun run{parts_test::Fixture{}};
  std::vector<uint32_t> clock(14, 100);
  clock.push_back(1038);
  run.run(parts::runStoryPart, state().framesShown, clock, recordInto(seen, false));
  using E = std::array<uint8_t, 3>;
  const E violet{2, 0, 8}, black{0, 0, 0};
  const int brightest[] = {107, 108, 108, 109, 109, 109, 107, 108, 108, 109, 109, 109};
  for (uint32_t k = 1; k <= 12; ++k) {
    for (int entry = 107; entry <= 109; ++entry)
      EXPECT_EQ(seen[k].shown.dac[entry], entry == brightest[k - 1] ? violet : black)
          << "frame " << k << " entry " << entry;
  }
}

TEST(StoryPart, MergeKeyNeverMatchesTheFourthNoiseColour) {
  std::map<uint32_t, Seen> seen;
  FrameClockRun run{parts_test::Fixture{}};
  std::vector<uint32_t> clock(200, 100);
  clock.push_back(1038);
  run.run(parts::runStoryPart, state().framesShown, clock, recordInto(seen, false));
  std::set<uint8_t> keys;
  for (const auto& [n, s] : seen) keys.insert(s.mergeKey);
  EXPECT_EQ(keys, (std::set<uint8_t>{106, 107, 108}));
}

TEST(StoryPart, MergeNoisePage) {
  struct Case {
    uint8_t source, destination, key, expected;
  };
  for (const Case& c : {Case{107, 0, 106, 107},  // empty pixels take the noise
                        Case{106, 50, 106, 47},  // the key darkens what lies over it
                        Case{107, 50, 106, 50},  // other noise leaves it
                        Case{109, 50, 108, 50},  // 109 is never a key
                        Case{106, 3, 106, 3},    // 3 and below stay
                        Case{106, 4, 106, 1}, Case{106, 255, 106, 252}}) {
    std::vector<uint8_t> source(64000, c.source), destination(64000, c.destination);
    parts::story::mergeNoisePage(source.data(), destination.data(), c.key);
    EXPECT_EQ(destination[0], c.expected);
    EXPECT_EQ(destination[63999], c.expected);
  }
}

TEST(StoryPart, GivesBackItsMemoryAndNoiseDiffersWithTheTimeOfDay) {
  std::vector<uint8_t> first[2];
  for (uint32_t k = 0; k < 2; ++k) {
    FrameClockRun run({}, 1000 + 777 * k);
    std::map<uint32_t, Seen> seen;
    EXPECT_EQ(run.run(parts::runStoryPart, state().framesShown, {0, 1038}, recordInto(seen)), 0);
    EXPECT_EQ(run.freeAfter, run.freeBefore);
    EXPECT_EQ(run.blocksAfter, run.blocksBefore);
    EXPECT_EQ(run.machine->dos().openFiles(), 0);
    first[k] = seen[1].shown.pixels;
  }
  EXPECT_NE(first[0], first[1]);
}

TEST(StoryPart, AMissingFileEndsTheRunWithErrorTwo) {
  for (const char* name : {"puv2.dat", "gask.pcx", "plight.sci"}) {
    FrameClockRun run{parts_test::Fixture{}};
    std::filesystem::remove(run.dir / name);
    EXPECT_EQ(run.run(parts::runStoryPart, state().framesShown, {0, 1038}), 2) << name;
    ASSERT_FALSE(run.console().empty()) << name;
    EXPECT_EQ(run.console().back().rfind("Runtime error 2 at ", 0), 0u) << run.console().back();
  }
}

}  // namespace
