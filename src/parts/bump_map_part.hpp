// The bump-map part's own steps, open to tests: a relief lit by a circling light and wrapped
// onto the tunnel wall through the angle and distance tables.
#pragma once
#include <cstdint>

#include "parts/bump_map_loops.hpp"
#include "parts/common.hpp"
#include "platform/state.hpp"
#include "screen/screen.hpp"

namespace parts::bump {

// heightMap and bumpTexture: 256 x 256 bytes, byte (x, y) at 256 * y + x; every address
// wraps at 65,536, so the surface wraps both ways.
inline constexpr uint32_t kSurfaceBytes = 65536;
// The relief picture: the last 4,096 bytes of "bmap.sci", 64 x 64, rows top to bottom.
inline constexpr int kReliefSide = 64;
inline constexpr uint32_t kReliefBytes = kReliefSide * kReliefSide;
// The tunnel fills screen rows 30 to 169.
inline constexpr int kBandFirstRow = 30;
inline constexpr int kBandLastRow = 169;
inline constexpr uint16_t kAngleOffset = 96;  // uOffset

// Repeats the 64 x 64 relief 4 x 4 over the height map, one row down and one byte to the
// left: heightMap[a] = relief((a + 1) mod 64, ((a + 1) div 256 - 1) mod 64).
void tileRelief(const uint8_t* relief, uint8_t* heightMap);

// The texture address that the tunnel pixel with these table bytes reads.
constexpr uint16_t tunnelTextureAddress(uint8_t angle, uint8_t distance, uint16_t vOffset,
                                        uint16_t uOffset = kAngleOffset) {
  return static_cast<uint16_t>((uint32_t{distance} + vOffset) * 256u + angle + uOffset);
}

// Fills screen rows 30 to 169 of the page from the texture through the two tables.
void drawTunnelBand(const uint8_t* angleTable, const uint8_t* distanceTable,
                    const uint8_t* bumpTexture, uint16_t vOffset, uint16_t uOffset, uint8_t* page);

// The grey ramp of the target palette for entries 0 to 127.
uint8_t rampLevel(int entry);

// The part's global data.
struct State {
  PartBlocks blocks;
  uint8_t* workPage;
  uint8_t* heightMap;
  uint8_t* bumpTexture;
  uint8_t* angleTable;
  uint8_t* distanceTable;
  uint8_t relief[kReliefBytes];
  screen::Palette targetPalette;
  screen::Palette workingPalette;
  uint16_t n;  // the light counter
  int16_t lightX, lightY;
  long double travel;
  uint16_t vOffset, uOffset;
};
inline State& state() {
  return demo::state<State>();
}

}  // namespace parts::bump

namespace parts {
// The part's step in the show: runs the part from its start to its end.
void runBumpMapPart();
}  // namespace parts
