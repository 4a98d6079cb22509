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

TEST(FastForms, SmoothSurfaceEqualsItsPlainForm) {
  // Random surfaces, one with heights of a relief (up to 63), and several smoothings in turn as
  // the melting relief takes them.
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::vector<uint8_t> fast = randomBytes(bump::kSurfaceBytes, seed, seed == 4 ? 63 : 255);
    std::vector<uint8_t> plain = fast;
    for (int pass = 0; pass < 3; ++pass) {
      bump::smoothSurface(fast.data());
      bump::smoothSurfacePlain(plain.data());
      ASSERT_EQ(fast, plain) << "seed " << seed << " pass " << pass;
    }
  }
}

TEST(FastForms, LightReliefEqualsItsPlainForm) {
  std::mt19937 random(5);
  for (uint32_t seed : {7u, 8u, 9u}) {
    const std::vector<uint8_t> heights =
        randomBytes(bump::kSurfaceBytes, seed, seed == 9 ? 63 : 255);
    // The lights of the part's circle (62 to 194 both ways), and some anywhere in the surface.
    for (int k = 0; k < 8; ++k) {
      const int lx =
          k < 4 ? 62 + static_cast<int>(random() % 133) : static_cast<int>(random() % 256);
      const int ly =
          k < 4 ? 62 + static_cast<int>(random() % 133) : static_cast<int>(random() % 256);
      std::vector<uint8_t> fast(bump::kSurfaceBytes, 0xEE), plain(bump::kSurfaceBytes, 0xEE);
      bump::lightRelief(heights.data(), lx, ly, fast.data());
      bump::lightReliefPlain(heights.data(), lx, ly, plain.data());
      ASSERT_EQ(fast, plain) << "seed " << seed << " light " << lx << "," << ly;
    }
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
