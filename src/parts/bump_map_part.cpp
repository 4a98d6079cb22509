// The bump-map part: a tunnel whose wall carries a relief lit by a light circling over it.
// Black until 59.5 s, a fade in, a fade out from 71.5 s, the relief melting flat from 73 s,
// and a white screen after 75 s.
#include "parts/bump_map_part.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "parts/common.hpp"
#include "platform/platform.hpp"
#include "screen/screen.hpp"
#include "tables/tables.hpp"

namespace parts::bump {

namespace {

constexpr std::string_view kReliefFile = "bmap.sci";

// Scene times in seconds.
constexpr long double kFadeInAfter = 59.5L;
constexpr long double kFadeOutAfter = 71.5L;
constexpr long double kMeltAfter = 73.0L;
constexpr long double kEndAfter = 75.0L;

constexpr long double kTravelStep = 1.4L;
constexpr long double kLightRadius = 66.0L;
constexpr long double kLightCentre = 128.0L;

void writeWholeDac(uint8_t level) {
  for (int e = 0; e < 256; ++e) screen::setDacEntry(static_cast<uint16_t>(e), level, level, level);
}

void writeWorkingPalette() {
  for (int e = 0; e < 256; ++e) {
    const auto& c = state().workingPalette[e];
    screen::setDacEntry(static_cast<uint16_t>(e), c[0], c[1], c[2]);
  }
}

// The relief picture: the last 4,096 bytes of the file, one picture row per read.
void readRelief() {
  demo::File f;
  demo::openFile(f, kReliefFile);
  const uint32_t size = demo::fileSize(f);
  // A file shorter than the picture cannot give its 64 rows: a short read.
  if (size < kReliefBytes) demo::fatalError(demo::kDiskReadError);
  demo::seekFile(f, size - kReliefBytes);
  for (int row = 0; row < kReliefSide; ++row)
    demo::readFile(f, state().relief + row * kReliefSide, kReliefSide);
  demo::closeFile(f);
}

// Every entry black, then the grey ramp and the fixed colours; the DAC read back is the goal
// of the fade in.
void setTargetPalette() {
  // Entries 129 to 251 get no colour below, so this pass is what makes them black in the goal.
  writeWholeDac(0);
  for (int e = 0; e < 128; ++e) {
    const uint8_t v = rampLevel(e);
    screen::setDacEntry(static_cast<uint16_t>(e), v, v, v);
  }
  screen::setDacEntry(128, 63, 63, 63);
  screen::setDacEntry(252, 0, 0, 0);
  screen::setDacEntry(253, 63, 63, 63);
  screen::setDacEntry(254, 10, 10, 10);
  screen::setDacEntry(255, 63, 63, 63);
  screen::readDacPalette(state().targetPalette);
}

// Moves each colour component by at most one level per call, so a rise from 0 to 63 takes 63
// frames. Until the fade in starts nothing is written, and the DAC keeps the black set by
// runBumpMapPart.
void paletteStep() {
  State& s = state();
  // The later time is tested first, since a time past 71.5 s also passes the 59.5 s test.
  if (sceneTime() > kFadeOutAfter) {
    for (auto& entry : s.workingPalette.entries)
      for (uint8_t& c : entry)
        if (c > 0) --c;
    writeWorkingPalette();
  } else if (sceneTime() > kFadeInAfter) {
    for (int e = 0; e < 256; ++e)
      for (int c = 0; c < 3; ++c)
        if (s.workingPalette[e][c] < s.targetPalette[e][c]) ++s.workingPalette[e][c];
    writeWorkingPalette();
  }
}

// The angle grows by 1/8 radian a frame, so a full circle takes about 50 frames. In the first
// frame n is 1, which puts the light at (193, 136).
void moveLight() {
  State& s = state();
  ++s.n;
  const long double angle = static_cast<long double>(s.n) / 8.0L;
  s.lightX = static_cast<int16_t>(nearest(std::cos(angle) * kLightRadius + kLightCentre));
  s.lightY = static_cast<int16_t>(nearest(std::sin(angle) * kLightRadius + kLightCentre));
}

}  // namespace

// Half the entry times a sine that climbs to nearly 1 at the top, so middle entries come out
// darker than a straight ramp: entry 64 gives 23 rather than 32, while entry 127 gives 63, the
// DAC's highest level.
uint8_t rampLevel(int entry) {
  const long double half = static_cast<long double>(entry) / 2.0L;
  const long double pi = std::numbers::pi_v<long double>;
  return static_cast<uint8_t>(nearest(half * std::cos(half * pi / 127.5L - pi / 2.0L)));
}

void tileRelief(const uint8_t* relief, uint8_t* heightMap) {
  for (int q = 0; q < 4; ++q)
    for (int m = 0; m < 4; ++m)
      for (int r = 0; r < kReliefSide; ++r)
        for (int s = 0; s < kReliefSide; ++s) {
          // The first byte lands at 255 and the last at 65,790, which wraps to 254, so the 65,536
          // writes hit each address once.
          const uint32_t a = 256u * (64u * q + r + 1) + 64u * m + s - 1;
          heightMap[a & 0xFFFF] = relief[r * kReliefSide + s];
        }
}

// Angle 200 and distance 10 with vOffset 1 and uOffset 96 read address 11 * 256 + 296 = 3,112,
// column 40 of row 12: a column past 255 carries into the next row.
void drawTunnelBand(const uint8_t* angleTable, const uint8_t* distanceTable,
                    const uint8_t* bumpTexture, uint16_t vOffset, uint16_t uOffset, uint8_t* page) {
  for (int k = kBandFirstRow * screen::kWidth; k < (kBandLastRow + 1) * screen::kWidth; ++k)
    page[k] = bumpTexture[tunnelTextureAddress(angleTable[k], distanceTable[k], vOffset, uOffset)];
}

}  // namespace parts::bump

namespace parts {

void runBumpMapPart() {
  using namespace bump;
  State& s = state();

  s.workPage = s.blocks.take(screen::kPageBytes);
  s.heightMap = s.blocks.take(kSurfaceBytes);
  s.bumpTexture = s.blocks.take(kSurfaceBytes);
  s.angleTable = s.blocks.take(tables::kTableBytes);
  s.distanceTable = s.blocks.take(tables::kTableBytes);
  screen::setVideoMode(0x13);

  tables::readScratchTable(tables::kTunnelAngleTableFile, s.angleTable);
  tables::readScratchTable(tables::kTunnelDistanceTableFile, s.distanceTable);

  std::memset(s.heightMap, 0, kSurfaceBytes);
  readRelief();
  tileRelief(s.relief, s.heightMap);
  demo::machine().spend(pc::cost::Work::ReliefByte, kSurfaceBytes);
  smoothSurface(s.heightMap);
  demo::machine().spend(pc::cost::Work::SmoothedByte, kSurfaceBytes);

  s.n = 0;
  s.travel = 0.0L;
  s.uOffset = kAngleOffset;

  setTargetPalette();
  // Screen and working palette start black together, so the fade in counts up from what the DAC
  // holds.
  writeWholeDac(0);
  s.workingPalette = screen::Palette{};

  for (;;) {
    paletteStep();

    s.travel = storeReal(s.travel + kTravelStep);
    screen::clearPage(s.workPage, 0);
    // Travel of 1.4, 2.8 and 4.2 gives offsets 1, 3 and 4. The fraction stays in travel, so the
    // rounding does not build up.
    s.vOffset = static_cast<uint16_t>(nearest(s.travel));

    moveLight();
    lightRelief(s.heightMap, s.lightX, s.lightY, s.bumpTexture);
    drawTunnelBand(s.angleTable, s.distanceTable, s.bumpTexture, s.vOffset, s.uOffset, s.workPage);

    screen::showPage(s.workPage);
    screen::waitVerticalRetrace();

    // Runs after the page is shown, so it alters the next frame. Each pass brings the highest byte
    // down by at least one until the map is all 0; without slopes the light falls on a flat wall.
    if (sceneTime() > kMeltAfter) smoothSurface(s.heightMap);
    if (sceneTime() > kEndAfter) break;
  }

  writeWholeDac(63);
  s.blocks.giveBack();
  s.workPage = s.heightMap = s.bumpTexture = s.angleTable = s.distanceTable = nullptr;
}

}  // namespace parts
