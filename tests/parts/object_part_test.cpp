// The object part on the emulated PC with a scripted clock.
#include "parts/object_part.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "part_run.hpp"
#include "parts/common.hpp"
#include "pc/bios.hpp"

namespace {

using parts::object::state;
using parts_test::FrameClockRun;

TEST(ObjectPart, EndsFrom164TicksAndLeavesEveryEntryWhite) {
  // The clock after each frame: 163 asks for another frame, 164 ends the part.
  struct Case {
    std::vector<uint32_t> clock;
    uint32_t frames;
  };
  for (const Case& c : {Case{{0, 163, 163, 163, 164}, 4}, Case{{163, 164}, 1},
                        Case{{0, 100, 163, 165}, 3}, Case{{164}, 1}}) {
    FrameClockRun run{parts_test::Fixture{}};
    EXPECT_EQ(run.run(parts::runObjectPart, state().framesShown, c.clock), 0);
    EXPECT_EQ(state().framesShown, c.frames);
    EXPECT_EQ(run.machine->bios().videoMode(), 0x13);
    // Entries 0 to 254 are written white; 255 keeps the built-in palette's white.
    for (int i = 0; i < 255; ++i) {
      EXPECT_EQ(run.dac()[i], (std::array<uint8_t, 3>{63, 63, 63})) << "entry " << i;
    }
    const uint8_t* builtIn255 = assets::picturePalette + 3 * 255;
    EXPECT_EQ(run.dac()[255],
              (std::array<uint8_t, 3>{builtIn255[0], builtIn255[1], builtIn255[2]}));
  }
}

TEST(ObjectPart, BuiltInPaletteEndsInWhite) {
  const uint8_t* e = assets::picturePalette + 3 * 255;
  EXPECT_EQ(e[0], 63);
  EXPECT_EQ(e[1], 63);
  EXPECT_EQ(e[2], 63);
}

TEST(ObjectPart, GivesBackAllItsMemory) {
  FrameClockRun run{parts_test::Fixture{}};
  EXPECT_EQ(run.run(parts::runObjectPart, state().framesShown, {0, 10, 20, 200}), 0);
  EXPECT_EQ(run.freeAfter, run.freeBefore);
  EXPECT_EQ(run.blocksAfter, run.blocksBefore);
  EXPECT_EQ(state().glowBlobs, nullptr);
  EXPECT_EQ(run.machine->dos().openFiles(), 0);
}

TEST(ObjectPart, FirstFramesValues) {
  struct Seen {
    std::vector<std::pair<int, int>> corners;
    int16_t angleY, swirlAngle;
    long double zoom, spread;
  };
  std::map<uint32_t, Seen> seen;
  FrameClockRun run{parts_test::Fixture{}};
  run.run(parts::runObjectPart, state().framesShown, {0, 0, 0, 200},
          [&](uint32_t n, const pc::Frame&) {
            Seen s{{},
                   state().engine.view.angleY,
                   state().swirlAngle,
                   state().engine.view.zoom,
                   state().spread};
            for (int i = 0; i < parts::object::kGlowBlobCount; ++i)
              s.corners.emplace_back(state().glowBlobs[i].x + 142, state().glowBlobs[i].y + 93);
            seen[n] = s;
          });
  ASSERT_EQ(seen.size(), 3u);
  const std::vector<std::pair<int, int>> firstCorners = {
      {142, 93}, {142, 93}, {142, 93}, {142, 93}, {142, 93}, {142, 93}, {142, 93}, {142, 93},
      {142, 93}, {144, 93}, {141, 93}, {148, 93}, {144, 93}, {136, 93}, {143, 93}};
  EXPECT_EQ(seen[1].corners, firstCorners);
  // The first frame turns the mesh by angleY 1 and then steps it to 3; the second uses 3.
  EXPECT_EQ(seen[1].angleY, 3);
  EXPECT_EQ(seen[2].angleY, 5);
  EXPECT_EQ(seen[1].swirlAngle, -357);
  EXPECT_EQ(seen[2].swirlAngle, -354);
  EXPECT_EQ(seen[1].zoom, parts::storeReal(0.01L));
  EXPECT_EQ(seen[1].spread, parts::storeReal(0.0015L));
  EXPECT_GT(seen[2].zoom, seen[1].zoom);
}

TEST(ObjectPart, SpinGrowthAndFlickerFollowTheFrames) {
  std::map<uint32_t, int16_t> swirl;
  std::map<uint32_t, long double> zoom;
  std::map<uint32_t, parts_test::Dac> dac;
  std::map<uint32_t, int16_t> angleY;
  FrameClockRun run{parts_test::Fixture{}};
  // Enough frames for the growth to stop; the clock never reaches the end before that.
  run.run(
      parts::runObjectPart, state().framesShown, 0,
      [](uint32_t n) { return n < 480 ? 100u : 164u; },
      [&](uint32_t n, const pc::Frame& f) {
        swirl[n] = state().swirlAngle;
        zoom[n] = state().engine.view.zoom;
        angleY[n] = state().engine.view.angleY;
        dac[n] = *f.dac;
      });
  ASSERT_EQ(state().framesShown, 480u);
  // swirlAngle: -357 ... 360, then -360: a cycle of 241 frames.
  EXPECT_EQ(swirl[240], 360);
  EXPECT_EQ(swirl[241], -360);
  EXPECT_EQ(swirl[242], -357);
  // angleY runs through the odd numbers and never reaches 0.
  for (const auto& [n, a] : angleY) ASSERT_TRUE(a % 2 == 1 && a > 0 && a < 360) << n << " " << a;
  // Growth: zoom after k updates is what the frame k + 1 uses.
  EXPECT_NEAR(static_cast<double>(zoom[101]), 0.013, 0.001);
  EXPECT_NEAR(static_cast<double>(zoom[301]), 0.030, 0.001);
  EXPECT_NEAR(static_cast<double>(zoom[401]), 0.086, 0.002);
  EXPECT_NEAR(static_cast<double>(zoom[441]), 0.33, 0.02);
  EXPECT_NEAR(static_cast<double>(zoom[450]), 0.841, 0.002);
  EXPECT_EQ(zoom[470], zoom[450]);
  // The bright noise colour moves from 127 to 128 to 129 after 9, 10 and 11 frames.
  const std::array<uint8_t, 3> bright{3, 0, 9}, dim{0, 0, 2}, black{0, 0, 0};
  struct Step {
    uint32_t frame;
    std::array<uint8_t, 3> e127, e128, e129;
  };
  for (const Step& s :
       {Step{1, bright, dim, black}, Step{9, bright, dim, black}, Step{10, black, bright, dim},
        Step{19, black, bright, dim}, Step{20, dim, black, bright}, Step{30, dim, black, bright},
        Step{31, bright, dim, black}, Step{40, black, bright, dim}}) {
    EXPECT_EQ(dac[s.frame][127], s.e127) << s.frame;
    EXPECT_EQ(dac[s.frame][128], s.e128) << s.frame;
    EXPECT_EQ(dac[s.frame][129], s.e129) << s.frame;
    EXPECT_EQ(dac[s.frame][126], black) << s.frame;
  }
}

TEST(ObjectPart, NoiseAndGlowFillTheFirstFrame) {
  parts_test::Shown first;
  FrameClockRun run{parts_test::Fixture{}};
  run.run(parts::runObjectPart, state().framesShown, {0, 200}, [&](uint32_t n, const pc::Frame& f) {
    if (n == 1) first = FrameClockRun::capture(f);
  });
  // Away from the middle only noise colours show; no pixel is left 0.
  EXPECT_EQ(first.count(0, 0, 319, 80, 126, 129), 320 * 81);
  EXPECT_EQ(first.count(0, 0, 319, 199, 0, 0), 0);
  // All four noise colours occur.
  for (uint8_t c = 126; c <= 129; ++c) EXPECT_GT(first.count(0, 0, 319, 80, c, c), 5000);
  // Glow at the cluster's corner: the sprite value 1 of every spot that covers it.
  EXPECT_GE(first.pixels[93 * 320 + 142], 1);
  EXPECT_LE(first.pixels[93 * 320 + 142], 15);
}

TEST(ObjectPart, NoiseDiffersWithTheTimeOfDay) {
  std::vector<uint8_t> frames[2];
  const uint32_t times[2] = {100, 9999};
  for (int k = 0; k < 2; ++k) {
    FrameClockRun run({}, times[k]);
    run.run(parts::runObjectPart, state().framesShown, {0, 200},
            [&](uint32_t n, const pc::Frame& f) {
              if (n == 1) frames[k] = FrameClockRun::capture(f).pixels;
            });
  }
  EXPECT_NE(frames[0], frames[1]);
}

TEST(ObjectPart, AMissingFileEndsTheRunWithErrorTwo) {
  for (const char* name : {"plight.sci", "ppoints.dat", "pfaces.dat", "puv.dat"}) {
    FrameClockRun run{parts_test::Fixture{}};
    std::filesystem::remove(run.dir / name);
    EXPECT_EQ(run.run(parts::runObjectPart, state().framesShown, {0, 200}), 2) << name;
    ASSERT_FALSE(run.console().empty()) << name;
    EXPECT_EQ(run.console().back().rfind("Runtime error 2 at ", 0), 0u) << run.console().back();
  }
}

TEST(ObjectPart, AShortGlowFileEndsTheRunWithErrorHundred) {
  FrameClockRun run{parts_test::Fixture{}};
  run.dir.write("plight.sci", std::string(1023, '\1'));
  EXPECT_EQ(run.run(parts::runObjectPart, state().framesShown, {0, 200}), 100);
}

}  // namespace
