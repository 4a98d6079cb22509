// The title part on the emulated PC with a scripted clock.
#include "parts/title_part.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "part_run.hpp"
#include "parts/common.hpp"

namespace {

using parts::title::state;
using parts_test::FrameClockRun;
using parts_test::Shown;

// Text pixels use the font colours 253 to 255; the tunnel and its light stay below 65.
int quibPixels(const Shown& s) {
  return s.count(51, 51, 114, 82, 253);
}
int introducesPixels(const Shown& s) {
  return s.count(66, 123, 225, 142, 253);
}
int titlePixels(const Shown& s) {
  return s.count(103, 91, 214, 110, 253);
}

struct Seen {
  Shown shown;
  long double pulseAngle, travel, lightSize;
};

TEST(TitlePart, ScenesFollowTheClock) {
  std::map<uint32_t, Seen> seen;
  FrameClockRun run{parts_test::Fixture{}};
  // Frame k is drawn with clock[k - 1]; the end test after frame 9 reads 419.
  const std::vector<uint32_t> clock = {0, 254, 255, 291, 292, 345, 346, 347, 418, 419};
  ASSERT_EQ(run.run(parts::runTitlePart, state().framesShown, clock,
                    [&](uint32_t n, const pc::Frame& f) {
                      seen[n] = {FrameClockRun::capture(f), state().pulseAngle, state().travel,
                                 state().lightSize};
                    }),
            0);
  ASSERT_EQ(state().framesShown, 9u);
  ASSERT_EQ(seen.size(), 9u);

  // The first frame: pulseAngle 0.1 and travel 1.4.
  EXPECT_EQ(seen[1].pulseAngle, parts::storeReal(0.1L));
  EXPECT_EQ(seen[1].travel, parts::storeReal(1.4L));

  // Up to 345 ticks the light pulses with the angle; from 346 it swells by 0.75 a frame.
  for (uint32_t n = 1; n <= 6; ++n)
    EXPECT_EQ(seen[n].lightSize, parts::storeReal(-7 * std::cos(seen[n].pulseAngle))) << n;
  EXPECT_EQ(seen[7].lightSize, parts::storeReal(seen[6].lightSize + 0.75L));
  EXPECT_EQ(seen[8].lightSize, parts::storeReal(seen[7].lightSize + 0.75L));

  // Bleaching from 346 ticks: entry 1 is (1, 254, 0) / 4 = (0, 63, 0) in the picture's
  // colours; each component below 62 grows by 1 a frame, the others stay.
  using E = std::array<uint8_t, 3>;
  EXPECT_EQ(seen[6].shown.dac[1], (E{0, 63, 0}));
  EXPECT_EQ(seen[7].shown.dac[1], (E{1, 63, 1}));
  EXPECT_EQ(seen[9].shown.dac[1], (E{3, 63, 3}));
  // The font colours keep their values until the closing flash.
  for (int i = 253; i <= 255; ++i) {
    const uint8_t* font = assets::sheetPalette + 3 * i;
    EXPECT_EQ(seen[9].shown.dac[i], (E{font[0], font[1], font[2]})) << i;
  }

  struct Texts {
    uint32_t frame;
    bool quib, introduces, title;
  };
  for (const Texts& t :
       {Texts{1, false, false, false}, Texts{2, false, false, false}, Texts{3, true, false, false},
        Texts{4, true, false, false}, Texts{5, true, true, false}, Texts{6, true, true, false},
        Texts{7, false, false, true}, Texts{9, false, false, true}}) {
    const Shown& s = seen[t.frame].shown;
    EXPECT_EQ(quibPixels(s) > 0, t.quib) << "frame " << t.frame;
    EXPECT_EQ(introducesPixels(s) > 0, t.introduces) << "frame " << t.frame;
    EXPECT_EQ(titlePixels(s) > 0, t.title) << "frame " << t.frame;
  }
}

TEST(TitlePart, BleachingTakesEveryComponentTo62AndNoFurther) {
  // Bleaching from the first frame for 70 frames, more than the 62 steps from 0; then the end.
  std::map<uint32_t, Shown> seen;
  FrameClockRun run{parts_test::Fixture{}};
  ASSERT_EQ(run.run(
                parts::runTitlePart, state().framesShown, 346,
                [](uint32_t n) { return n < 70 ? 400u : 419u; },
                [&](uint32_t n, const pc::Frame& f) {
                  if (n == 1 || n == 70) seen[n] = FrameClockRun::capture(f);
                }),
            0);
  ASSERT_EQ(seen.size(), 2u);
  using E = std::array<uint8_t, 3>;
  EXPECT_EQ(seen[70].dac[1], (E{62, 63, 62}));  // (0, 63, 0) at the start
  // A component at 63 stays there; every other one of entries 0 to 252 ends at 62.
  int fromBelow = 0, wrong = 0;
  std::string first;
  for (int i = 0; i <= 252; ++i)
    for (int c = 0; c < 3; ++c) {
      const bool white = seen[1].dac[i][c] == 63;
      const int expected = white ? 63 : 62, got = seen[70].dac[i][c];
      fromBelow += !white;
      if (got != expected && wrong++ == 0)
        first = "entry " + std::to_string(i) + " component " + std::to_string(c) + ": " +
                std::to_string(got) + " instead of " + std::to_string(expected);
    }
  EXPECT_EQ(wrong, 0) << "the first: " << first;
  EXPECT_GT(fromBelow, 100);
}

TEST(TitlePart, TunnelSamplesTheTiledPictureThroughTheTable) {
  Shown first;
  FrameClockRun run{parts_test::Fixture{}};
  std::vector<uint8_t> table(tables::kTableBytes);
  tables::fillTunnelTable(table.data());
  run.run(parts::runTitlePart, state().framesShown, {0, 500}, [&](uint32_t n, const pc::Frame& f) {
    if (n == 1) first = FrameClockRun::capture(f);
  });
  // travel 1.4 gives v = 1, cos(0.1) * 10 gives u = 10.
  const uint16_t offset = 1 * 257 + 10;
  auto picture = [](uint16_t o) {  // the fixture's picture, repeated over 256 x 256
    const int row = (o >> 8) % 64, column = (o & 255) % 128;
    return static_cast<uint8_t>(1 + (column / 8 + row / 4) % 16);
  };
  auto entry = [&](uint32_t m) {
    return m < 32000 ? static_cast<uint16_t>(table[2 * m] | table[2 * m + 1] << 8) : uint16_t{0};
  };
  // Rows clear of the light: the top 30 and, turned about the centre, the bottom 30.
  for (uint32_t m = 0; m < 30 * 320; ++m) {
    const uint16_t e = entry(m + 4);
    ASSERT_EQ(first.pixels[m], picture(static_cast<uint16_t>(e + offset))) << m;
    ASSERT_EQ(first.pixels[63999 - m], picture(static_cast<uint16_t>(e + offset + 128))) << m;
  }
  // The four pixels past the table's end read entry 0 in both halves.
  for (uint32_t m = 31996; m < 32000; ++m) {
    EXPECT_EQ(first.pixels[m], picture(offset));
    EXPECT_EQ(first.pixels[63999 - m], picture(offset + 128));
  }
  // The light adds 16 per layer where it reaches its level: the middle is lit.
  EXPECT_GT(first.pixels[101 * 320 + 160], 16);
}

TEST(TitlePart, ClosingFlashRunsItsPassesInVisibleTime) {
  FrameClockRun run{parts_test::Fixture{}};
  ASSERT_EQ(run.run(parts::runTitlePart, state().framesShown, {0, 419}), 0);
  EXPECT_EQ(state().framesShown, 1u);
  EXPECT_EQ(state().flashPasses, 63u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(run.dac()[i], (std::array<uint8_t, 3>{0, 0, 0})) << i;
  // 63 passes of 256 entries, four port accesses each, at 1 us an access: about 64.5 ms, so
  // the display shows the fade on several retraces.
  int fading = 0;
  pc::Time lastWait = 0;
  for (const auto& r : run.retraces) {
    if (r.waited) lastWait = r.time;
    if (!r.waited && r.time > lastWait && r.dac[0][1] > 0 && r.dac[0][1] < 63) ++fading;
  }
  EXPECT_GE(fading, 3);
  EXPECT_LE(fading, 5);
}

TEST(TitlePart, DeletesTheScratchTableAndGivesBackItsMemory) {
  FrameClockRun run{parts_test::Fixture{}};
  ASSERT_TRUE(std::filesystem::exists(run.dir / "saurkrau.t"));
  EXPECT_EQ(run.run(parts::runTitlePart, state().framesShown, {300, 500}), 0);
  EXPECT_FALSE(std::filesystem::exists(run.dir / "saurkrau.t"));
  EXPECT_EQ(run.freeAfter, run.freeBefore);
  EXPECT_EQ(run.blocksAfter, run.blocksBefore);
  EXPECT_EQ(run.machine->dos().openFiles(), 0);
}

TEST(TitlePart, AMissingFileEndsTheRunWithErrorTwo) {
  for (const char* name : {"saurkrau.t", "gask.pcx", "gljus.sci"}) {
    FrameClockRun run{parts_test::Fixture{}};
    std::filesystem::remove(run.dir / name);
    EXPECT_EQ(run.run(parts::runTitlePart, state().framesShown, {0, 500}), 2) << name;
    ASSERT_FALSE(run.console().empty()) << name;
    EXPECT_EQ(run.console().back().rfind("Runtime error 2 at ", 0), 0u) << run.console().back();
  }
}

}  // namespace
