// The bump-map part: the relief's tiling and smoothing, the light, the tunnel band, and the
// whole part under a scripted clock.
#include "parts/bump_map_part.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "part_run.hpp"
#include "tables/tables.hpp"

namespace {

using namespace parts::bump;
using parts_test::RetraceClockRun;

// A relief with slopes both ways, values 0 to 63.
uint8_t reliefAt(int s, int r) {
  return static_cast<uint8_t>((s * 5 + r * 3 + (s * r) % 7) % 64);
}

std::string reliefFile(size_t prefix) {
  std::string tail;
  for (int r = 0; r < 64; ++r)
    for (int s = 0; s < 64; ++s) tail += static_cast<char>(reliefAt(s, r));
  return parts_test::sciFile(tail, prefix);
}

void writeDataFiles(const RetraceClockRun& run, size_t reliefPrefix = 333) {
  std::string angle(tables::kTableBytes, '\0'), distance(tables::kTableBytes, '\0');
  tables::fillBumpTables(reinterpret_cast<uint8_t*>(angle.data()),
                         reinterpret_cast<uint8_t*>(distance.data()));
  run.writeFile("brattwur.st1", angle);
  run.writeFile("brattwur.st2", distance);
  run.writeFile("bmap.sci", reliefFile(reliefPrefix));
}

// The target palette, from the sine form of the ramp.
parts_test::Dac targetPalette() {
  parts_test::Dac t{};
  for (int e = 0; e < 128; ++e) {
    const long double v = (e / 2.0L) * std::sin(e * std::numbers::pi_v<long double> / 255.0L);
    const uint8_t level = static_cast<uint8_t>(std::nearbyint(v));
    t[static_cast<size_t>(e)] = {level, level, level};
  }
  t[128] = {63, 63, 63};
  t[253] = {63, 63, 63};
  t[254] = {10, 10, 10};
  t[255] = {63, 63, 63};
  return t;
}

TEST(BumpMapRamp, StaysDarkLongerThanAStraightLine) {
  EXPECT_EQ(rampLevel(0), 0);
  EXPECT_EQ(rampLevel(10), 1);
  EXPECT_EQ(rampLevel(64), 23);
  EXPECT_EQ(rampLevel(100), 47);
  EXPECT_EQ(rampLevel(127), 63);
  const parts_test::Dac target = targetPalette();
  for (int e = 0; e < 128; ++e) EXPECT_EQ(rampLevel(e), target[static_cast<size_t>(e)][0]) << e;
}

TEST(BumpMapRelief, TilesFourByFourOneRowDownAndOneByteLeft) {
  uint8_t relief[kReliefBytes];
  for (int r = 0; r < 64; ++r)
    for (int s = 0; s < 64; ++s) relief[r * 64 + s] = reliefAt(s, r);
  std::vector<uint8_t> map(kSurfaceBytes, 0xEE);
  tileRelief(relief, map.data());
  for (uint32_t a = 0; a < kSurfaceBytes; ++a) {
    const uint32_t s = (a + 1) % 64;
    const uint32_t r = ((((a + 1) / 256) + 63) % 64);  // (x - 1) mod 64 for x >= 0
    ASSERT_EQ(map[a], relief[r * 64 + s]) << a;
  }
}

TEST(BumpMapSmoothing, WorksInPlaceInAddressOrder) {
  // One raised byte at address 1. In place, byte 2 already sees byte 1 lowered, and byte
  // 257 sees the new byte 1 above it; from an untouched copy both would come out 49.
  std::vector<uint8_t> s(kSurfaceBytes, 0);
  s[1] = 200;
  smoothSurface(s.data());
  EXPECT_EQ(s[0], 49);    // (200 on its right) / 4 - 1
  EXPECT_EQ(s[1], 0);     // its own old value is not one of its neighbours
  EXPECT_EQ(s[2], 0);     // left neighbour already 0
  EXPECT_EQ(s[256], 11);  // (49 above) / 4 - 1
  EXPECT_EQ(s[257], 0);   // the byte above is already 0
  // k = 65,532 is the last pair; the last two bytes keep their values, and their old values
  // feed the pairs before and after the wrap.
  std::vector<uint8_t> t(kSurfaceBytes, 0);
  t[65534] = 40;
  t[65535] = 80;
  smoothSurface(t.data());
  EXPECT_EQ(t[65534], 40);
  EXPECT_EQ(t[65535], 80);
  EXPECT_EQ(t[65533], 9);  // (40 on its right) / 4 - 1
  EXPECT_EQ(t[0], 19);     // (80 on its left, across the wrap) / 4 - 1
}

TEST(BumpMapSmoothing, LowersAFlatSurfaceAndStopsAtZero) {
  std::vector<uint8_t> s(kSurfaceBytes, 1);
  smoothSurface(s.data());
  EXPECT_EQ(s[1000], 0);
  smoothSurface(s.data());
  for (uint32_t a = 0; a < 65534; ++a) ASSERT_EQ(s[a], 0) << a;
}

// The counters that light address a: row 0 as y = 256, column 0 as x = 256 of the row above.
void countersOf(uint32_t a, int& x, int& y) {
  x = static_cast<int>(a % 256);
  y = static_cast<int>(a / 256);
  if (x == 0) {
    x = 256;
    --y;
  }
  if (y <= 0) y += 256;
}

TEST(BumpMapLight, AFlatReliefGivesADiamondAroundTheLight) {
  std::vector<uint8_t> flat(kSurfaceBytes, 37), bump(kSurfaceBytes, 0xEE);
  lightRelief(flat.data(), 128, 128, bump.data());
  EXPECT_EQ(bump[256 * 128 + 128], 128);
  EXPECT_EQ(bump[256 * 1 + 1], 1);
  for (auto [lx, ly] : {std::pair{128, 128}, {62, 194}, {200, 30}, {194, 128}}) {
    lightRelief(flat.data(), lx, ly, bump.data());
    for (uint32_t a = 0; a < kSurfaceBytes; ++a) {
      int x, y;
      countersOf(a, x, y);
      const int expected =
          128 - (std::min(std::abs(x - lx), 128) + std::min(std::abs(y - ly), 128)) / 2;
      ASSERT_EQ(bump[a], expected) << "light " << lx << "," << ly << " address " << a;
    }
  }
}

TEST(BumpMapLight, SlopesBendTheDistances) {
  std::vector<uint8_t> map(kSurfaceBytes, 0), bump(kSurfaceBytes, 0);
  map[256 * 50 + 61] = 10;
  lightRelief(map.data(), 128, 128, bump.data());
  // Left of the raised byte hx = 10: dx = |60 - 128 - 10| = 78, dy = 78.
  EXPECT_EQ(bump[256 * 50 + 60], 128 - (78 + 78) / 2);
  // Right of it hx = -10: dx = |62 - 128 + 10| = 56, dy = 78.
  EXPECT_EQ(bump[256 * 50 + 62], 128 - (56 + 78) / 2);
  // Above it hy = 10: dy = |49 - 128 - 10| = 89, dx = 67.
  EXPECT_EQ(bump[256 * 49 + 61], 128 - (67 + 89) / 2);
}

TEST(BumpMapTunnel, TableBytesAddressTheTexture) {
  EXPECT_EQ(tunnelTextureAddress(200, 10, 1), 3112);  // row 12, column 40
  EXPECT_EQ(tunnelTextureAddress(255, 0, 0), 351);    // the angle carries into the next row
  EXPECT_EQ(tunnelTextureAddress(0, 255, 300), static_cast<uint16_t>(555 * 256 + 96));

  std::vector<uint8_t> angle(64000, 200), distance(64000, 10), bump(kSurfaceBytes, 5);
  bump[3112] = 99;
  std::vector<uint8_t> page(64000, 0x77);
  drawTunnelBand(angle.data(), distance.data(), bump.data(), 1, kAngleOffset, page.data());
  for (int k = 0; k < 64000; ++k) {
    const int row = k / 320;
    ASSERT_EQ(page[static_cast<size_t>(k)], row >= 30 && row <= 169 ? 99 : 0x77) << k;
  }
}

// One tick per retrace from 1,070 to past the end.
RetraceClockRun scriptedRun() {
  RetraceClockRun run;
  run.clock.clear();
  for (uint32_t t = 1070; t <= 1370; ++t) run.clock.push_back({t, 1});
  return run;
}

TEST(BumpMapPart, FadesInAndOutOnTheClockBetweenBlackBorders) {
  RetraceClockRun run = scriptedRun();
  writeDataFiles(run);
  ASSERT_EQ(run.run(parts::runBumpMapPart), 0);
  ASSERT_FALSE(run.shown.empty());
  const parts_test::Dac target = targetPalette();
  const parts_test::Dac black{};

  std::vector<parts_test::Dac> fadeIn;  // each DAC state of the fade in, in order
  bool bandDrawn = false;
  for (const parts_test::Shown& s : run.shown) {
    // A frame shown at tick T had its palette step at T - 1.
    if (s.ticks <= 1083) {
      EXPECT_EQ(s.dac, black) << "tick " << s.ticks;
    }
    if (s.ticks > 1083 && s.ticks <= 1302 && (fadeIn.empty() || fadeIn.back() != s.dac))
      fadeIn.push_back(s.dac);
    for (int k = 0; k < 64000; ++k) {
      const int row = k / 320;
      if (row < 30 || row > 169) {
        ASSERT_EQ(s.pixels[static_cast<size_t>(k)], 0) << "tick " << s.ticks << " pixel " << k;
      } else if (s.pixels[static_cast<size_t>(k)] != 0) {
        bandDrawn = true;
      }
    }
  }
  EXPECT_TRUE(bandDrawn);
  // One level a frame: the first step lifts everything that has a goal by 1, and the 63rd
  // reaches the target, which then holds until the fade out.
  ASSERT_EQ(fadeIn.size(), 63u);
  EXPECT_EQ(fadeIn[0][128], (std::array<uint8_t, 3>{1, 1, 1}));
  EXPECT_EQ(fadeIn[0][10], (std::array<uint8_t, 3>{1, 1, 1}));
  EXPECT_EQ(fadeIn[0][0], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_NE(fadeIn[61], target);
  EXPECT_EQ(fadeIn[62], target);
  EXPECT_EQ(target[128], (std::array<uint8_t, 3>{63, 63, 63}));

  // The fade out starts with the frame that reads 1,302.
  for (const parts_test::Shown& s : run.shown) {
    if (s.ticks == 1303) {
      EXPECT_EQ(s.dac[128], (std::array<uint8_t, 3>{62, 62, 62}));
    }
    if (s.ticks == 1302) {
      EXPECT_EQ(s.dac, target);
    }
  }

  // Ended after the frame that read 1,365, with a white DAC and every block given back.
  EXPECT_EQ(run.shown.back().ticks, 1365u);
  for (const auto& entry : run.machine->vga().dac())
    EXPECT_EQ(entry, (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(run.freeAfter, run.freeBefore);
  EXPECT_EQ(run.blocksAfter, run.blocksBefore);
  EXPECT_FALSE(run.exists("brattwur.st1"));
  EXPECT_FALSE(run.exists("brattwur.st2"));
  EXPECT_TRUE(run.exists("bmap.sci"));
}

TEST(BumpMapPart, TheReliefMeltsFrom73Seconds) {
  // The same frames under a clock held at 1,328 and at 1,329 ticks: the first frame is drawn
  // before any melting, so both show it alike; from then on only the second relief sinks.
  auto bands = [](uint32_t ticks) {
    RetraceClockRun run;
    run.clock = {{ticks, 8}, {1366, 1}};
    writeDataFiles(run);
    EXPECT_EQ(run.run(parts::runBumpMapPart), 0);
    std::vector<std::vector<uint8_t>> drawn;
    for (const parts_test::Shown& s : run.shown)
      if (parts_test::countAtLeast(s.pixels, 1, 30, 169) > 0) drawn.push_back(s.pixels);
    return drawn;
  };
  const auto held = bands(1328), melting = bands(1329);
  ASSERT_EQ(held.size(), melting.size());
  ASSERT_GE(held.size(), 5u);
  EXPECT_EQ(held[0], melting[0]);
  EXPECT_NE(held[4], melting[4]);
}

struct FatalCase {
  const char* name;
  std::function<void(RetraceClockRun&)> spoil;
  int error;
  std::vector<std::string> left, gone;
};

TEST(BumpMapPart, MissingOrShortFilesEndTheProgram) {
  const std::vector<FatalCase> cases = {
      {"no angle table",
       [](RetraceClockRun& r) { std::filesystem::remove(r.dir / "brattwur.st1"); },
       2,
       {"brattwur.st2", "bmap.sci"},
       {}},
      {"short angle table",
       [](RetraceClockRun& r) { r.writeFile("brattwur.st1", std::string(63999, '\0')); },
       100,
       {"brattwur.st1", "brattwur.st2", "bmap.sci"},
       {}},
      {"no distance table",
       [](RetraceClockRun& r) { std::filesystem::remove(r.dir / "brattwur.st2"); },
       2,
       {"bmap.sci"},
       {"brattwur.st1"}},
      {"no relief",
       [](RetraceClockRun& r) { std::filesystem::remove(r.dir / "bmap.sci"); },
       2,
       {},
       {"brattwur.st1", "brattwur.st2"}},
      {"short relief",
       [](RetraceClockRun& r) { r.writeFile("bmap.sci", std::string(4095, '\1')); },
       100,
       {"bmap.sci"},
       {"brattwur.st1", "brattwur.st2"}},
      {"relief of exactly its size",
       [](RetraceClockRun& r) { r.writeFile("bmap.sci", reliefFile(0)); },
       0,
       {"bmap.sci"},
       {"brattwur.st1", "brattwur.st2"}},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    RetraceClockRun run;
    run.clock = {{1366, 1}};
    writeDataFiles(run);
    c.spoil(run);
    run.run(parts::runBumpMapPart);
    if (c.error == 0) {
      EXPECT_EQ(run.exitCode, 0);
    } else {
      EXPECT_TRUE(run.endedWithFatal(c.error)) << run.exitCode;
    }
    for (const auto& f : c.left) EXPECT_TRUE(run.exists(f)) << f;
    for (const auto& f : c.gone) EXPECT_FALSE(run.exists(f)) << f;
  }
}

TEST(BumpMapPart, AFullHeapEndsTheProgram) {
  RetraceClockRun run(200 * 1024);
  run.clock = {{1366, 1}};
  writeDataFiles(run);
  run.run(parts::runBumpMapPart);
  EXPECT_TRUE(run.endedWithFatal(203));
}

}  // namespace
