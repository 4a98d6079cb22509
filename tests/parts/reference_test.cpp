// The bump-map and closing steps against plain one-byte-at-a-time forms of what their headers
// state, on random surfaces and pages: the fast forms must give every byte the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "parts/bump_map_part.hpp"
#include "parts/closing_part.hpp"

namespace {

using namespace parts;

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, int top = 255) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % (top + 1));
  return bytes;
}

uint8_t lowered(int sum) {
  return static_cast<uint8_t>(sum / 4 > 0 ? sum / 4 - 1 : 0);
}

TEST(FastForms, SmoothSurfaceEqualsThePairsInAddressOrder) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::vector<uint8_t> fast = randomBytes(bump::kSurfaceBytes, seed), plain = fast;
    auto at = [&](uint32_t a) -> int { return plain[a & 0xFFFF]; };
    for (uint32_t k = 0; k <= 65532; k += 2) {
      const int s0 = at(k - 1) + at(k + 1) + at(k - 256) + at(k + 256);
      const int s1 = at(k) + at(k + 2) + at(k - 255) + at(k + 257);
      plain[k] = lowered(s0);
      plain[k + 1] = lowered(s1);
    }
    bump::smoothSurface(fast.data());
    ASSERT_EQ(fast, plain) << "seed " << seed;
  }
}

TEST(FastForms, LightReliefEqualsTheLightTermsOfEveryCounter) {
  const std::vector<uint8_t> heights = randomBytes(bump::kSurfaceBytes, 7);
  for (auto [lx, ly] : {std::pair{62, 62}, {128, 128}, {194, 77}, {100, 194}}) {
    std::vector<uint8_t> fast(bump::kSurfaceBytes, 0xEE), plain(bump::kSurfaceBytes, 0xEE);
    auto at = [&](uint32_t a) -> int { return heights[a & 0xFFFF]; };
    for (int y = 1; y <= 256; ++y)
      for (int x = 1; x <= 256; ++x) {
        const uint32_t a = static_cast<uint32_t>(256 * y + x);
        const int dx = std::min(std::abs(x - lx - (at(a + 1) - at(a - 1))), 128);
        const int dy = std::min(std::abs(y - ly - (at(a + 256) - at(a - 256))), 128);
        plain[a & 0xFFFF] = static_cast<uint8_t>(128 - (dx + dy) / 2);
      }
    bump::lightRelief(heights.data(), lx, ly, fast.data());
    ASSERT_EQ(fast, plain) << "light " << lx << "," << ly;
  }
}

TEST(FastForms, SmokeBlurAndZoomEqualTheirPlainForms) {
  const std::vector<uint8_t> page = randomBytes(64000, 11);
  std::vector<uint8_t> fast(64000, 0xEE), plain(64000, 0xEE);
  auto at = [&](int k) -> int { return k >= 0 && k < 64000 ? page[k] : 0; };
  for (int k = 0; k < 64000; ++k)
    plain[k] = lowered(at(k - 1) + at(k + 1) + at(k - 320) + at(k + 320));
  closing::smoothSmoke(page.data(), fast.data());
  EXPECT_EQ(fast, plain);

  closing::ZoomTables tables;
  closing::buildZoomTables(tables);
  std::fill(fast.begin(), fast.end(), 0xEE);
  std::fill(plain.begin(), plain.end(), 0xEE);
  for (int y = 0; y < 200; ++y)
    for (int j = 0; j < 320; j += 2) {
      const uint8_t v = page[tables.row[y] + tables.column[j]];
      plain[y * 320 + j + 1] = v;
      if (y * 320 + j + 2 < 64000) plain[y * 320 + j + 2] = v;
    }
  closing::zoomSmoke(page.data(), tables, fast.data());
  EXPECT_EQ(fast, plain);
}

}  // namespace
