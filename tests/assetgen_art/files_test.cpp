// The data files as the parts read them on the emulated PC: the wall texture and its
// palettes, the glow, the light and the relief.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "art.hpp"
#include "art_fixture.hpp"
#include "screen/pictures.hpp"

namespace {

using assetgen::Bytes;
using namespace assetgen::art;
using art_tests::OnTheMachine;

// How much neighbouring pixels differ across the picture's wrap-around seams, against the
// largest such difference between any two neighbouring columns (or rows) inside it: a
// picture that tiles seamlessly shows no more change at its seams than within.
void expectSeamless(const Image& p, const char* what) {
  auto columnStep = [&](int x0, int x1) {
    double sum = 0;
    for (int y = 0; y < p.height; ++y) sum += std::abs(p.at(x0, y) - p.at(x1, y));
    return sum / p.height;
  };
  auto rowStep = [&](int y0, int y1) {
    double sum = 0;
    for (int x = 0; x < p.width; ++x) sum += std::abs(p.at(x, y0) - p.at(x, y1));
    return sum / p.width;
  };
  double insideX = 0, insideY = 0;
  for (int x = 0; x + 1 < p.width; ++x) insideX = std::max(insideX, columnStep(x, x + 1));
  for (int y = 0; y + 1 < p.height; ++y) insideY = std::max(insideY, rowStep(y, y + 1));
  EXPECT_LE(columnStep(p.width - 1, 0), insideX) << what;
  EXPECT_LE(rowStep(p.height - 1, 0), insideY) << what;
}

double brightness(const std::array<uint8_t, 3>& c) {
  return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

TEST_F(OnTheMachine, WallTextureLoadsFromThePcxFile) {
  Bytes packed(64000), picture(64000), pcxPalette(768);
  std::vector<uint8_t> texture(screen::kTextureBytes);
  uint32_t bodyBytes = 0;
  ASSERT_EQ(run([&] {
              demo::File file;
              bodyBytes = screen::readPcxBody(file, "gask.pcx", packed.data());
              screen::readPcxPalette(file, pcxPalette.data());
              demo::closeFile(file);
              screen::unpackPicture(packed.data(), bodyBytes, picture.data(), 64000, 8192);
              screen::tileTexture(picture.data(), texture.data());
            }),
            0);
  EXPECT_EQ(packed[bodyBytes - 1], 0x0C);
  Image wall = makeWallTexture();
  EXPECT_TRUE(std::equal(wall.pixels.begin(), wall.pixels.end(), picture.begin()));
  // Colours 1 to 15 only: the greetings part multiplies them by 16, and 16 would become 0.
  std::set<int> colours(wall.pixels.begin(), wall.pixels.end());
  EXPECT_EQ(*colours.begin(), kRampDark);
  EXPECT_EQ(*colours.rbegin(), kRampLight);
  EXPECT_EQ(texture[70 * 256 + 130], wall.at(2, 6));
  expectSeamless(wall, "gask.pcx");
  // The story part writes this palette to the DAC as it stands: entry 106, its noise
  // colour, is dark and within the DAC's 6 bits.
  for (int c = 0; c < 3; ++c) EXPECT_LE(pcxPalette[3 * 106 + c], 15);
  EXPECT_GT(pcxPalette[3 * 106 + 2], 0);
  // Colours 1 to 16 of the tunnel wall are 8-bit values, not all dark.
  int bright = 0;
  for (int e = 1; e <= 16; ++e) bright = std::max<int>(bright, pcxPalette[3 * e + 1]);
  EXPECT_GT(bright, 128);
}

// The rows are the head's light: the head's mapping picks a row by how much light a vertex
// gets, so the rows must brighten steadily from the first to row kRampRows - 1; the rows after
// fall back, so that the picture tiles down the page.
TEST(WallTexture, RowsRampFromDarkToLightAndBack) {
  Image wall = makeWallTexture();
  auto rowMean = [&](int y) {
    double sum = 0;
    for (int x = 0; x < wall.width; ++x) sum += wall.at(x, y);
    return sum / wall.width;
  };
  EXPECT_LT(rowMean(0), kRampDark + 1.0);
  EXPECT_GT(rowMean(kRampRows - 1), kRampLight - 1.0);
  for (int y = 0; y + 2 < kRampRows; y += 2) EXPECT_GT(rowMean(y + 2), rowMean(y)) << y;
  EXPECT_GT(rowMean(kRampRows), rowMean(2 * kRampRows - 2) + 6) << "and falling after";
  // Within a row of the rising half the pattern stays faint: a vertex's row is its shade.
  for (int y = 0; y < kRampRows; ++y)
    for (int x = 0; x < wall.width; ++x) EXPECT_LE(std::abs(wall.at(x, y) - rowMean(y)), 1.5);
}

TEST_F(OnTheMachine, TrailPaletteHalvesIntoDimmerCopies) {
  screen::Palette p;
  ASSERT_EQ(run([&] { screen::readPalFile("gask2b.pal", p); }), 0);
  EXPECT_EQ(p[0], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_GE(brightness(p[240]), 55) << "the brightest texture colour is bright";
  for (int k = 1; k < 128; ++k) {
    for (int c = 0; c < 3; ++c) EXPECT_LE(p[k][c], p[2 * k][c]) << k;
    if (brightness(p[2 * k]) >= 12) {
      double ratio = brightness(p[k]) / brightness(p[2 * k]);
      EXPECT_GT(ratio, 0.25) << k;
      EXPECT_LT(ratio, 0.8) << k;
    }
  }
}

TEST_F(OnTheMachine, GlowFileHoldsItsPaletteAndSprite) {
  Bytes palette(768), sprite(256), alone(256);
  screen::TailPiece pieces[] = {{palette.data(), 768}, {sprite.data(), 256}};
  ASSERT_EQ(run([&] {
              screen::readFileTail("plight.sci", pieces);
              screen::readFileTail("plight.sci", 256, alone.data());
            }),
            0);
  EXPECT_EQ(sprite, alone);
  EXPECT_EQ(sprite, makeGlowSprite().pixels);
  // A round glow: strongest in the middle, nothing in the corners, the same turned over.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(sprite[y * 16 + x], sprite[(15 - y) * 16 + (15 - x)]);
      EXPECT_EQ(sprite[y * 16 + x], sprite[x * 16 + y]);
      EXPECT_LE(sprite[y * 16 + x], 15);
      if (std::hypot(x - 7.5, y - 7.5) < 6.5) {
        EXPECT_GT(sprite[y * 16 + x], 0) << x << "," << y;
      }
    }
  EXPECT_EQ(sprite[0], 0);
  EXPECT_EQ(sprite[7 * 16 + 7], *std::max_element(sprite.begin(), sprite.end()));
  // Black at 0, brightening through the glow and the head's colours to white at 32, all
  // within the DAC's 6 bits.
  EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 3), (Bytes{0, 0, 0}));
  for (int e = 1; e <= 48; ++e)
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(palette[3 * e + c], 63);
      EXPECT_GE(palette[3 * e + c], palette[3 * (e - 1) + c]) << e;
    }
  EXPECT_EQ(Bytes(palette.begin() + 96, palette.begin() + 99), (Bytes{63, 63, 63}));
}

TEST_F(OnTheMachine, LightHasThreeNestedShapes) {
  Bytes light(2500);
  ASSERT_EQ(run([&] { screen::readFileTail("gljus.sci", 2500, light.data()); }), 0);
  EXPECT_EQ(light, makeLight().pixels);
  int count[4] = {};
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      int v = light[y * 50 + x];
      ASSERT_LE(v, 3);
      ++count[v];
      if (x == 0 || y == 0 || x == 49 || y == 49) {
        EXPECT_EQ(v, 0) << "the shapes fit inside";
      }
      EXPECT_EQ(v, light[(49 - y) * 50 + (49 - x)]) << "centred";
    }
  // Each level inside the one before, each smaller.
  EXPECT_GT(count[1], count[2]);
  EXPECT_GT(count[2], count[3]);
  EXPECT_GT(count[3], 50);
  for (int y = 1; y < 49; ++y)
    for (int x = 1; x < 49; ++x) {
      int v = light[y * 50 + x];
      for (int d : {-1, 1, -50, 50}) EXPECT_GE(light[y * 50 + x + d], v - 1) << x << "," << y;
    }
}

TEST_F(OnTheMachine, ReliefTilesAndHasDepth) {
  Bytes relief(4096);
  ASSERT_EQ(run([&] { screen::readFileTail("bmap.sci", 4096, relief.data()); }), 0);
  Image r = makeRelief();
  EXPECT_EQ(relief, r.pixels);
  expectSeamless(r, "bmap.sci");
  auto [lo, hi] = std::minmax_element(relief.begin(), relief.end());
  EXPECT_GE(*hi - *lo, 120);
}

TEST(DataFiles, AreExactlyAsLongAsTheirReaders) {
  using art_tests::readData;
  EXPECT_EQ(readData("plight.sci").size(), 1024u);
  EXPECT_EQ(readData("gljus.sci").size(), 2500u);
  EXPECT_EQ(readData("bmap.sci").size(), 4096u);
  EXPECT_EQ(readData("gask2b.pal").size(), 768u);
  EXPECT_EQ(readData("ppoints.dat").size(), 48u);
  EXPECT_EQ(readData("pfaces.dat").size(), 72u);
  EXPECT_EQ(readData("puv.dat").size(), 96u);
  EXPECT_EQ(readData("puv2.dat").size(), 1412u);
  Bytes pcx = readData("gask.pcx");
  ASSERT_GT(pcx.size(), 896u);
  EXPECT_LE(pcx.size() - 896, 64000u) << "body and marker fit the reader's buffer";
}

}  // namespace
