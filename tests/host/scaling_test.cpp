// The scaler: where the 4:3 picture goes on an output and how large each screen pixel is.
#include "host/player/scaling.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using host::Rect;
using host::Scaling;

struct FitCase {
  int outW, outH;
  Scaling mode;
  Rect picture;
  int intermediateW, intermediateH;
  double pixelW, pixelH;
  bool even;
};

// Graphics screen, 320 x 200.
const FitCase kFits[] = {
    // The default window: the 4:3 area is exact, rows 3.6 tall.
    {960, 720, Scaling::Sharp, {0, 0, 960, 720}, 960, 800, 3, 3.6, true},
    {960, 720, Scaling::Integer, {0, 60, 960, 600}, 960, 600, 3, 3, true},
    {960, 720, Scaling::Nearest, {0, 0, 960, 720}, 960, 720, 3, 3.6, false},
    // Fullscreen at 1080p: the whole 1440 x 1080 with even pixels.
    {1920, 1080, Scaling::Sharp, {240, 0, 1440, 1080}, 1600, 1200, 4.5, 5.4, true},
    {1920, 1080, Scaling::Integer, {320, 40, 1280, 1000}, 1280, 1000, 4, 5, true},
    {1920, 1080, Scaling::Nearest, {240, 0, 1440, 1080}, 1440, 1080, 4.5, 5.4, false},
    // 5 x 6: every mode is plain integer scaling.
    {1600, 1200, Scaling::Sharp, {0, 0, 1600, 1200}, 1600, 1200, 5, 6, true},
    {1600, 1200, Scaling::Integer, {0, 0, 1600, 1200}, 1600, 1200, 5, 6, true},
    {1600, 1200, Scaling::Nearest, {0, 0, 1600, 1200}, 1600, 1200, 5, 6, true},
    // A tall, narrow window: the width decides.
    {500, 700, Scaling::Sharp, {0, 162, 500, 375}, 640, 400, 1.5625, 1.875, true},
    {500, 700, Scaling::Integer, {90, 250, 320, 200}, 320, 200, 1, 1, true},
    {500, 700, Scaling::Nearest, {0, 162, 500, 375}, 500, 375, 1.5625, 1.875, false},
    // The recorder's sizes.
    {1440, 1080, Scaling::Sharp, {0, 0, 1440, 1080}, 1600, 1200, 4.5, 5.4, true},
    {2880, 2160, Scaling::Sharp, {0, 0, 2880, 2160}, 2880, 2200, 9, 10.8, true},
    // Smaller than the screen: integer has no whole factor and shrinks as sharp does.
    {200, 150, Scaling::Integer, {0, 0, 200, 150}, 320, 200, 0.625, 0.75, true},
};

TEST(Scaling, PictureAndPixelSizeForEachWindowAndMode) {
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(std::to_string(c.outW) + "x" + std::to_string(c.outH) + " " +
                 host::scalingName(c.mode));
    host::PictureFit fit = host::fitPicture(c.outW, c.outH, c.mode);
    EXPECT_EQ(fit.picture, c.picture);
    EXPECT_EQ(fit.intermediateW, c.intermediateW);
    EXPECT_EQ(fit.intermediateH, c.intermediateH);
    EXPECT_DOUBLE_EQ(fit.pixelW, c.pixelW);
    EXPECT_DOUBLE_EQ(fit.pixelH, c.pixelH);
    EXPECT_EQ(fit.even, c.even);
  }
}

TEST(Scaling, TheTextScreenIsEnlargedFromItsOwnSize) {
  host::PictureFit fit = host::fitPicture(1920, 1080, Scaling::Sharp, 640, 400);
  EXPECT_EQ(fit.picture, (Rect{240, 0, 1440, 1080}));
  EXPECT_EQ(fit.intermediateW, 1920);
  EXPECT_EQ(fit.intermediateH, 1200);
}

TEST(Scaling, NearestNeighbourGivesUnevenRowsWhereTheFactorIsNotWhole) {
  // 200 rows to 720: 3 and 4 output rows per screen row; to 1080: 5 and 6.
  EXPECT_EQ(host::nearestSpan(200, 720), (host::Span{3, 4}));
  EXPECT_EQ(host::nearestSpan(200, 1080), (host::Span{5, 6}));
  EXPECT_EQ(host::nearestSpan(320, 960), (host::Span{3, 3}));
}

TEST(Scaling, ModeNamesRoundTripAndOthersAreRefused) {
  for (Scaling m : {Scaling::Sharp, Scaling::Integer, Scaling::Nearest})
    EXPECT_EQ(host::parseScaling(host::scalingName(m)), m);
  EXPECT_FALSE(host::parseScaling("bilinear"));
  EXPECT_FALSE(host::parseScaling(""));
}

// Sharp taps along one axis: a pixel's inside is never blended, only the one output sample
// that straddles two screen pixels, and every screen pixel covers the same width.
TEST(Scaling, SharpTapsBlendOnlyAtPixelEdges) {
  // 320 to 1440 through 1600: 4.5 output pixels a screen pixel.
  auto taps = host::sharpTaps(320, 1600, 1440);
  ASSERT_EQ(taps.size(), 1440u);
  std::vector<double> cover(320, 0);
  for (size_t j = 0; j < taps.size(); ++j) {
    const host::Tap& t = taps[j];
    ASSERT_GE(t.first, 0);
    ASSERT_LT(t.second, 320);
    ASSERT_LE(t.second - t.first, 1) << j;
    cover[size_t(t.first)] += (256 - t.weight) / 256.0;
    cover[size_t(t.second)] += t.weight / 256.0;
  }
  for (size_t s = 1; s + 1 < cover.size(); ++s) EXPECT_NEAR(cover[s], 4.5, 0.3) << s;
  // A whole factor is plain integer scaling.
  for (const host::Tap& t : host::sharpTaps(320, 960, 960)) EXPECT_EQ(t.weight, 0);
}

TEST(Scaling, RgbPictureLandsInItsRectangleWithBlackAround) {
  // A 320 x 200 checkerboard of red and green screen pixels into 1920 x 1080 sharp.
  std::vector<uint8_t> src(320 * 200 * 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = &src[size_t(y * 320 + x) * 3];
      bool red = (x + y) % 2 == 0;
      p[0] = red ? 255 : 0;
      p[1] = red ? 0 : 255;
      p[2] = 40;
    }
  const int w = 1920, h = 1080;
  auto fit = host::fitPicture(w, h, Scaling::Sharp);
  std::vector<uint8_t> out(size_t(w) * h * 3, 7);
  host::scaleRgb(src, 320, 200, fit, out, w, h);
  auto at = [&](int x, int y) { return &out[(size_t(y) * w + size_t(x)) * 3]; };
  // Black bars beside the picture, every byte.
  for (int y = 0; y < h; ++y)
    for (int x : {0, 239, 1680, 1919})
      for (int c = 0; c < 3; ++c) ASSERT_EQ(at(x, y)[c], 0) << x << "," << y;
  // Inside a screen pixel the colour is exact; the constant blue channel never changes.
  EXPECT_EQ(at(240 + 1, 1)[0], 255);
  EXPECT_EQ(at(240 + 1, 1)[1], 0);
  EXPECT_EQ(at(240 + 6, 1)[0], 0);
  EXPECT_EQ(at(240 + 6, 1)[1], 255);
  for (int y = 0; y < h; ++y)
    for (int x = 240; x < 1680; ++x) ASSERT_EQ(at(x, y)[2], 40) << x << "," << y;
}

TEST(Scaling, BuffersTooSmallAreRefused) {
  std::vector<uint8_t> src(320 * 200 * 3), out(100);
  auto fit = host::fitPicture(640, 480, Scaling::Sharp);
  EXPECT_THROW(host::scaleRgb(src, 320, 200, fit, out, 640, 480), std::invalid_argument);
}

}  // namespace
