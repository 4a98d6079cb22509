// The bump-map part's surface loops, fast and plain; see bump_map_loops.hpp.
#include "parts/bump_map_loops.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine3d/fast.hpp"

namespace parts::bump {

namespace {

using engine3d::I16x8;
using engine3d::U8x8;

inline uint8_t at(const uint8_t* surface, uint32_t address) {
  return surface[address & 0xFFFF];
}

inline uint8_t lowered(int sum) {
  return static_cast<uint8_t>(sum / 4 > 0 ? sum / 4 - 1 : 0);
}

// The pair of bytes k and k + 1, both sums taken before either byte is replaced.
inline void smoothPair(uint8_t* surface, uint32_t k) {
  const int s0 =
      at(surface, k - 1) + at(surface, k + 1) + at(surface, k - 256) + at(surface, k + 256);
  const int s1 = at(surface, k) + at(surface, k + 2) + at(surface, k - 255) + at(surface, k + 257);
  surface[k] = lowered(s0);
  surface[k + 1] = lowered(s1);
}

// The lit byte at counters x and y with the slopes hx and hy.
inline uint8_t lit(int x, int y, int lightX, int lightY, int hx, int hy) {
  const int dx = std::min(std::abs(x - lightX - hx), 128);
  const int dy = std::min(std::abs(y - lightY - hy), 128);
  return static_cast<uint8_t>(128 - (dx + dy) / 2);
}

// Eight bytes of a surface row in 16-bit lanes, for the loops that do eight pixels at a time.
inline I16x8 load8(const uint8_t* p) {
  return __builtin_convertvector(engine3d::loadLanes<U8x8>(p), I16x8);
}
inline void store8(uint8_t* p, I16x8 w) {
  engine3d::storeLanes(p, __builtin_convertvector(w, U8x8));
}
const I16x8 kLanes = {0, 1, 2, 3, 4, 5, 6, 7};

}  // namespace

void smoothSurfacePlain(uint8_t* surface) {
  for (uint32_t k = 0; k <= 65532; k += 2) smoothPair(surface, k);
}

void lightReliefPlain(const uint8_t* heightMap, int lightX, int lightY, uint8_t* bumpTexture) {
  // The counters, not the wrapped address, enter the light terms: row 0 is lit as y = 256,
  // column 0 of a row as x = 256 of the row above.
  for (int y = 1; y <= 256; ++y)
    for (int x = 1; x <= 256; ++x) {
      const uint32_t a = static_cast<uint32_t>(256 * y + x);
      const int hx = at(heightMap, a + 1) - at(heightMap, a - 1);
      const int hy = at(heightMap, a + 256) - at(heightMap, a - 256);
      bumpTexture[a & 0xFFFF] = lit(x, y, lightX, lightY, hx, hy);
    }
}

void smoothSurface(uint8_t* surface) {
  if constexpr (engine3d::kPlainBuild) return smoothSurfacePlain(surface);
  // Only the pairs of the first and the last row reach across the surface's ends.
  for (uint32_t k = 0; k < 256; k += 2) smoothPair(surface, k);

  // Rows 1 to 254 a row at a time, eight bytes at once. In the order of the pairs, an odd byte
  // takes bytes of its row and the row below not yet replaced and the row above, done; an
  // even byte takes the same, except that the odd byte before it is already replaced. So a
  // row's odd bytes come first, then its even bytes from them.
  auto lowered8 = [](I16x8 sum) {
    const I16x8 q = sum >> 2;
    return (q > 1 ? q : I16x8{} + 1) - 1;
  };
  const I16x8 oddLane = (kLanes & 1) != 0;
  for (uint32_t y = 1; y <= 254; ++y) {
    uint8_t* row = surface + 256 * y;
    const uint8_t* up = row - 256;
    const uint8_t* down = row + 256;
    // before[x]: byte x - 1 as replaced (its odd value; before[0] is the row above's last).
    uint8_t before[256 + 8];
    before[0] = row[-1];
    for (int x = 0; x < 256; x += 8)
      store8(before + x + 1,
             lowered8(load8(row + x - 1) + load8(row + x + 1) + load8(up + x) + load8(down + x)));
    for (int x = 0; x < 256; x += 8) {
      const I16x8 even =
          lowered8(load8(before + x) + load8(row + x + 1) + load8(up + x) + load8(down + x));
      store8(row + x, oddLane ? load8(before + x + 1) : even);
    }
  }

  for (uint32_t k = 65536 - 256; k <= 65532; k += 2) smoothPair(surface, k);
}

void lightRelief(const uint8_t* __restrict heightMap, int lightX, int lightY,
                 uint8_t* __restrict bumpTexture) {
  if constexpr (engine3d::kPlainBuild)
    return lightReliefPlain(heightMap, lightX, lightY, bumpTexture);
  // Up to row 253 no neighbour lies past the surface's end: there eight pixels at a time (every
  // term lies within +-512).
  auto distance = [](I16x8 d) {
    d = d < 0 ? -d : d;
    return d < 128 ? d : I16x8{} + 128;
  };
  for (int y = 1; y <= 253; ++y) {
    const uint8_t* h = heightMap + 256 * y;
    uint8_t* out = bumpTexture + 256 * y;
    const I16x8 rowTerm = I16x8{} + static_cast<int16_t>(y - lightY);
    for (int x = 1; x <= 256; x += 8) {
      const I16x8 hx = load8(h + x + 1) - load8(h + x - 1);
      const I16x8 hy = load8(h + x + 256) - load8(h + x - 256);
      const I16x8 dx = distance(kLanes + static_cast<int16_t>(x - lightX) - hx);
      const I16x8 dy = distance(rowTerm - hy);
      store8(out + x, 128 - ((dx + dy) >> 1));
    }
  }
  for (int y = 254; y <= 256; ++y) {
    for (int x = 1; x <= 256; ++x) {
      const uint32_t a = static_cast<uint32_t>(256 * y + x);
      const int hx = at(heightMap, a + 1) - at(heightMap, a - 1);
      const int hy = at(heightMap, a + 256) - at(heightMap, a - 256);
      bumpTexture[a & 0xFFFF] = lit(x, y, lightX, lightY, hx, hy);
    }
  }
}

}  // namespace parts::bump
