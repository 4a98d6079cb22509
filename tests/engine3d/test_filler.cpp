// The textured triangle filler: edge walking, spans, the texel rules and the page limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine3d/engine3d.hpp"

namespace engine3d {
namespace {

constexpr uint8_t kUntouched = 0xEE;
constexpr int kGuard = 4096;

// Texel (u, v) holds 1 + (u + 3v) mod 200, never 0 and never kUntouched. The page sits
// between guard bytes that must stay untouched.
struct Canvas {
  std::vector<uint8_t> memory = std::vector<uint8_t>(64000 + 2 * kGuard, kUntouched);
  std::vector<uint8_t> texture = std::vector<uint8_t>(kTextureBytes);
  Filler filler;
  explicit Canvas(TexelRule rule = TexelRule::WriteAll) {
    for (int v = 0; v < 255; ++v)
      for (int u = 0; u < 256; ++u) texture[v * 256 + u] = texel(u, v);
    filler.page = memory.data() + kGuard;
    filler.texture = texture.data();
    filler.rule = rule;
  }
  static uint8_t texel(int u, int v) { return static_cast<uint8_t>(1 + (u + 3 * v) % 200); }
  uint8_t at(int x, int y) const { return filler.page[y * 320 + x]; }
  int touched() const {
    int n = 0;
    for (int i = 0; i < 64000; ++i) n += filler.page[i] != kUntouched;
    return n;
  }
  bool guardsIntact() const {
    for (int i = 0; i < kGuard; ++i)
      if (memory[i] != kUntouched || memory[kGuard + 64000 + i] != kUntouched) return false;
    return true;
  }
  // First and last touched column of a row, or (-1, -1).
  std::pair<int, int> extent(int y) const {
    int first = -1, last = -1;
    for (int x = 0; x < 320; ++x)
      if (at(x, y) != kUntouched) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
};

TEST(Filler, RightTriangleCoversSixtySixPixelsWithItsTexels) {
  Canvas c;
  fillTexturedTriangle(c.filler, 10, 10, 20, 10, 10, 20, 0, 0, 10, 0, 0, 10);
  EXPECT_EQ(c.touched(), 66);
  for (int r = 10; r <= 20; ++r) EXPECT_EQ(c.extent(r), std::make_pair(10, 30 - r)) << r;
  for (int x = 10; x <= 20; ++x) EXPECT_EQ(c.at(x, 10), Canvas::texel(x - 10, 0)) << x;
  EXPECT_EQ(c.at(10, 20), Canvas::texel(0, 10));
}

TEST(Filler, TruncatedStepsEndShortOfTheLowerCorner) {
  Canvas c;
  fillTexturedTriangle(c.filler, 0, 1, 10, 4, 0, 4, 0, 0, 0, 0, 0, 0);
  const int rightEnds[] = {0, 3, 6, 9};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(c.extent(r), std::make_pair(0, rightEnds[r - 1])) << r;
  EXPECT_EQ(c.at(10, 4), kUntouched);
  EXPECT_EQ(c.touched(), 1 + 4 + 7 + 10);
}

TEST(Filler, RowsAboveTheScreenAndRowZero) {
  struct Case {
    int16_t yTop;
    int firstRow;  // -1: nothing drawn
  };
  const Case cases[] = {{-1, -1}, {-100, -1}, {0, 1}, {1, 1}};
  for (const Case& k : cases) {
    Canvas c;
    fillTexturedTriangle(c.filler, 5, k.yTop, 40, 10, 5, 10, 0, 0, 0, 0, 0, 0);
    if (k.firstRow < 0) {
      EXPECT_EQ(c.touched(), 0) << k.yTop;
      continue;
    }
    EXPECT_EQ(c.extent(0).first, -1) << k.yTop;
    EXPECT_EQ(c.extent(k.firstRow).first, 5) << k.yTop;
    EXPECT_EQ(c.extent(10).first, 5) << k.yTop;
    EXPECT_EQ(c.extent(11).first, -1) << k.yTop;
  }
  Canvas high;
  fillTexturedTriangle(high.filler, 5, -30, 40, -10, 5, -20, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(high.touched(), 0);
}

TEST(Filler, ZeroTexelsAreTransparentOnlyInTheObjectVariant) {
  for (TexelRule rule : {TexelRule::WriteAll, TexelRule::ZeroTransparent}) {
    Canvas c(rule);
    std::fill(c.texture.begin(), c.texture.end(), 0);
    c.texture[3 * 256 + 4] = 99;  // one opaque texel, at the corner (4, 3)
    fillTexturedTriangle(c.filler, 10, 10, 20, 10, 10, 20, 4, 3, 0, 0, 0, 0);
    EXPECT_EQ(c.at(10, 10), 99);
    EXPECT_EQ(c.touched(), rule == TexelRule::WriteAll ? 66 : 1);
    if (rule == TexelRule::WriteAll) {
      EXPECT_EQ(c.at(12, 12), 0);
    }
  }
}

TEST(DrawTexturedSpan, StepsTheTextureAcrossTheRow) {
  struct Case {
    int16_t xL, xR;
    uint8_t uL, vL, uR, vR;
    std::vector<std::pair<int, int>> texels;  // (u, v) of each pixel from xL on
  };
  const Case cases[] = {
      {7, 7, 9, 4, 200, 100, {{9, 4}}},          // one pixel: the left end's texel
      {0, 1, 0, 0, 255, 0, {{0, 0}, {255, 0}}},  // the doubled step wraps to -1.0
      {0, 3, 0, 0, 3, 6, {{0, 0}, {1, 2}, {2, 4}, {3, 6}}},
      {0, 2, 0, 0, 1, 0, {{0, 0}, {0, 0}, {1, 0}}},  // 128 / 2 * 2 = 128: half a texel a pixel
      {0, 3, 0, 0, 1, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},  // 42 * 2 = 84: short of 1 at x 3
  };
  for (const Case& k : cases) {
    Canvas c;
    drawTexturedSpan(c.filler, k.xL, k.xR, 50, k.uL, k.vL, k.uR, k.vR);
    for (size_t i = 0; i < k.texels.size(); ++i)
      EXPECT_EQ(c.at(k.xL + int(i), 50), Canvas::texel(k.texels[i].first, k.texels[i].second))
          << k.xL << ".." << k.xR << " pixel " << i;
    EXPECT_EQ(c.touched(), int(k.texels.size()));
  }
  Canvas c;
  drawTexturedSpan(c.filler, 10, 5, 50, 0, 0, 0, 0);  // right of left: nothing
  drawTexturedSpan(c.filler, 10, 20, 0, 0, 0, 0, 0);  // rows 0 and 200 are never drawn
  drawTexturedSpan(c.filler, 10, 20, 200, 0, 0, 0, 0);
  EXPECT_EQ(c.touched(), 0);
}

TEST(DrawTexturedSpan, TextureRow255ReadsAsZero) {
  Canvas c;
  drawTexturedSpan(c.filler, 0, 0, 5, 17, 255, 17, 255);
  EXPECT_EQ(c.at(0, 5), 0);
  Canvas t(TexelRule::ZeroTransparent);
  drawTexturedSpan(t.filler, 0, 0, 5, 17, 255, 17, 255);
  EXPECT_EQ(t.at(0, 5), kUntouched);
}

TEST(Filler, CornersOutsideTheScreenStayInsideThePage) {
  // Columns come out as 0 to 511: a span past column 319 runs on into the next row, and stops
  // at the end of the page.
  Canvas c;
  fillTexturedTriangle(c.filler, 300, 190, 500, 190, 300, 400, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(c.guardsIntact());
  EXPECT_EQ(c.at(319, 190), Canvas::texel(0, 0));
  EXPECT_EQ(c.at(0, 191), Canvas::texel(0, 0));  // column 320 of row 190
  EXPECT_EQ(c.at(319, 199), Canvas::texel(0, 0));

  // Negative columns read as large unsigned ones; wide edges wrap their 16-bit steps.
  struct Case {
    int16_t xA, yA, xB, yB, xC, yC;
  };
  const Case cases[] = {{-50, 10, 30, 10, -50, 60},
                        {-32768, 0, 32767, 199, 0, 32767},
                        {0, 199, 32767, 199, 0, 200},
                        {100, 150, -300, 250, 600, 32000},
                        {319, 0, 0, 199, 319, 199}};
  for (const Case& k : cases) {
    Canvas w;
    fillTexturedTriangle(w.filler, k.xA, k.yA, k.xB, k.yB, k.xC, k.yC, 255, 254, 0, 255, 128, 255);
    EXPECT_TRUE(w.guardsIntact()) << k.xA << "," << k.yA;
  }
  std::mt19937 random(11);
  Canvas r;
  for (int i = 0; i < 20000; ++i) {
    auto coordinate = [&] { return static_cast<int16_t>(random()); };
    auto small = [&] { return static_cast<int16_t>(int(random() % 1200) - 400); };
    auto pick = [&] { return i % 2 ? coordinate() : small(); };
    fillTexturedTriangle(r.filler, pick(), pick(), pick(), pick(), pick(), pick(),
                         uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random()),
                         uint8_t(random()), uint8_t(random()));
  }
  EXPECT_TRUE(r.guardsIntact());
}

TEST(Filler, DrawsEveryByteAsTheEdgeTablesDo) {
  // Overlapping triangles on one page, so that the order of the rows' writes shows too: small
  // ones like a mesh's, ones reaching past the right edge, the last rows and texture row 255,
  // shared corners and flat edges.
  std::mt19937 random(5);
  for (TexelRule rule : {TexelRule::WriteAll, TexelRule::ZeroTransparent}) {
    Canvas fast(rule), tables(rule);
    for (int v = 0; v < 255; ++v)
      for (int u = 0; u < 256; u += 7) fast.texture[v * 256 + u] = tables.texture[v * 256 + u] = 0;
    for (int i = 0; i < 30000; ++i) {
      const int spread = i % 3 == 0 ? 600 : 40;
      const int16_t x0 = static_cast<int16_t>(random() % 480);
      const int16_t y0 = static_cast<int16_t>(int(random() % 230) - 10);
      auto near = [&](int16_t c) {
        return static_cast<int16_t>(c + int(random() % spread) - spread / 2);
      };
      int16_t x[3] = {x0, near(x0), near(x0)};
      int16_t y[3] = {y0, near(y0), near(y0)};
      if (i % 7 == 0) y[1] = y[0];  // a flat edge
      if (i % 11 == 0) x[2] = x[1];
      if (i % 13 == 0) y[2] = static_cast<int16_t>(199 + random() % 3);
      uint8_t t[6];
      for (uint8_t& b : t) b = static_cast<uint8_t>(random() % 5 == 0 ? 255 : random());
      if (i % 5 == 0) t[1] = t[3] = t[5] = 255;
      // Positive coordinates only reach the tables here; corners above row 0 are the
      // early-out tested above.
      for (int16_t& r : y) r = std::max<int16_t>(r, 0);
      fillTexturedTriangle(fast.filler, x[0], y[0], x[1], y[1], x[2], y[2], t[0], t[1], t[2], t[3],
                           t[4], t[5]);
      fillTexturedTrianglePlain(tables.filler, x[0], y[0], x[1], y[1], x[2], y[2], t[0], t[1], t[2],
                                t[3], t[4], t[5]);
      if (i % 1000 == 999) {
        ASSERT_EQ(fast.memory, tables.memory) << "after triangle " << i;
      }
    }
    EXPECT_EQ(fast.memory, tables.memory);
  }
}

TEST(Filler, ListDrawsEveryByteAsThePlainFormDoes) {
  // A mesh's worth of triangles in one list, some named more than once, some out of order:
  // the fast form plans a triangle's rows while it draws those of the one before.
  std::mt19937 random(17);
  for (TexelRule rule : {TexelRule::WriteAll, TexelRule::ZeroTransparent}) {
    for (int trial = 0; trial < 20; ++trial) {
      Canvas fast(rule), plain(rule);
      for (int i = 0; i < kTextureBytes; i += 5) fast.texture[i] = plain.texture[i] = 0;
      std::vector<FillerTriangle> triangles(300 + random() % 500);
      for (FillerTriangle& t : triangles) {
        const int x0 = static_cast<int>(random() % 330), y0 = static_cast<int>(random() % 205);
        const int spread = random() % 4 == 0 ? 200 : 24;
        for (FillerCorner& c : t.corner) {
          c.x = static_cast<int16_t>(x0 + static_cast<int>(random() % spread) - spread / 2);
          c.y = static_cast<int16_t>(
              std::max(0, y0 + static_cast<int>(random() % spread) - spread / 2));
          c.u = static_cast<uint8_t>(random());
          c.v = static_cast<uint8_t>(random() % 8 == 0 ? 255 : random());
        }
      }
      std::vector<uint16_t> indices(triangles.size() + random() % 100);
      for (uint16_t& k : indices) k = static_cast<uint16_t>(random() % triangles.size());
      const int count = static_cast<int>(indices.size());
      fillTexturedTriangles(fast.filler, triangles.data(), indices.data(), count);
      fillTexturedTrianglesPlain(plain.filler, triangles.data(), indices.data(), count);
      ASSERT_EQ(fast.memory, plain.memory) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace engine3d
