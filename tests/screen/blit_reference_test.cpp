// The light-level blits against a plain form that reads the source and the page one pixel at
// a time, as the drawing goes: whole rows, rows cut at the page's ends, rows running on into
// the next, and a source that lies in the page being drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "screen/screen.hpp"

using screen::Combine;

namespace {

void plainBlit(int x0, int y0, int width, int height, int sourceWidth, int sourceLastRow,
               const uint8_t* source, uint8_t* page, int level) {
  const auto stepX = static_cast<uint16_t>(((sourceWidth * 64u) & 0xFFFF) / width * 4u);
  const auto stepY = static_cast<uint16_t>(((sourceLastRow * 64u) & 0xFFFF) / (height - 1u) * 4u);
  uint16_t accY = 0;
  for (int r = 0; r + 1 < height; ++r) {
    accY = static_cast<uint16_t>(accY + stepY);
    const uint8_t* row = source + (accY >> 8) * sourceWidth;
    const int y = y0 + r;
    if (y < 0 || y >= 200) continue;
    uint16_t accX = 0;
    for (int i = 0; i < width; ++i) {
      const long at = long{y} * 320 + x0 + i;
      if (at >= 0 && at < 64000 && row[accX >> 8] >= level)
        page[at] = static_cast<uint8_t>(page[at] + 16);
      accX = static_cast<uint16_t>(accX + stepX);
    }
  }
}

TEST(BlitScaledLevels, EqualThePlainPixelByPixelForm) {
  std::mt19937 random(5);
  std::vector<uint8_t> light(50 * 50);
  for (uint8_t& b : light) b = static_cast<uint8_t>(random() % 5);
  struct Case {
    int x0, y0, size;
  };
  const Case cases[] = {{140, 80, 40},   {57, -1, 205},   {-20, 150, 92},
                        {200, 100, 167}, {-300, 10, 700}, {0, 0, 320}};
  const Combine rules[] = {Combine::Level1, Combine::Level2, Combine::Level3};
  for (const Case& c : cases)
    for (int level = 1; level <= 3; ++level) {
      std::vector<uint8_t> fast(64000), plain(64000);
      for (size_t k = 0; k < fast.size(); ++k) fast[k] = plain[k] = static_cast<uint8_t>(random());
      screen::blitScaled(c.x0, c.y0, c.size, c.size, 50, 49, light.data(), fast.data(),
                         rules[level - 1]);
      plainBlit(c.x0, c.y0, c.size, c.size, 50, 49, light.data(), plain.data(), level);
      ASSERT_EQ(fast, plain) << c.x0 << "," << c.y0 << " size " << c.size << " level " << level;
    }
}

TEST(BlitScaledLevels, ASourceInThePageIsReadAsTheDrawingLeavesIt) {
  std::vector<uint8_t> fast(64000), plain(64000);
  for (size_t k = 0; k < fast.size(); ++k) fast[k] = plain[k] = static_cast<uint8_t>(k % 7);
  // The source is 50 x 50 bytes of the page from row 20; the blit covers it.
  screen::blitScaled(0, 10, 300, 120, 50, 49, fast.data() + 20 * 320, fast.data(), Combine::Level1);
  plainBlit(0, 10, 300, 120, 50, 49, plain.data() + 20 * 320, plain.data(), 1);
  EXPECT_EQ(fast, plain);
}

}  // namespace
