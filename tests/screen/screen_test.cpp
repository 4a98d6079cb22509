/*
 * Checks the scaled blit, the DAC access and the vertical retrace wait against values worked out
 * by hand. The blit tests draw into a page in plain memory and compare pixels, first for the
 * sampling, then for the combine rules, then for clipping. The DAC and retrace tests run as
 * programs on a bound machine and also read its clock, since the time a call takes is part of what
 * they expect.
 */
#include "screen/screen.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.hpp"
#include "pc/vga.hpp"
#include "platform/platform.hpp"
#include "support/bound_machine.hpp"

using screen::Combine;

namespace {

std::vector<uint8_t> page(uint8_t fill = 0) {
  return std::vector<uint8_t>(screen::kPageBytes, fill);
}

// A source whose pixel (x, y) is y * width + x, all below 32 so that the story rule on a
// cleared page copies it unchanged (d < 128, s < 32: min(d + s, 32)).
std::vector<uint8_t> numbered(int width, int height) {
  std::vector<uint8_t> s(static_cast<size_t>(width * height));
  // The sampling cases use an 8 x 4 source, 32 pixels with the values 0 to 31 once each, so a
  // wrong row or column gives a wrong value.
  for (int k = 0; k < width * height; ++k) s[k] = static_cast<uint8_t>(k % 32);
  return s;
}

}  // namespace

TEST(BlitScaled, SamplesTheSourceWithFixedPointSteps) {
  struct Case {
    const char* what;
    // sourceLastRow is an index, not a count: 3 means a source of four rows.
    int width, height, sourceWidth, sourceLastRow;
    // Source column and row for destination column c and row r.
    int (*column)(int c);
    int (*row)(int r);
  };
  // Steps are in 1/256 of a source pixel. The row step is added before a row is drawn, so source
  // row 0 is skipped: for height 4 it is 3 * 64 / 3 * 4 = 256, one whole row, and for height 2 it
  // is 768, which leads straight to row 3.
  const Case cases[] = {
      {"same size: the first drawn row is source row 1", 8, 4, 8, 3, [](int c) { return c; },
       [](int r) { return r + 1; }},
      {"height 2 draws one row, the last source row", 8, 2, 8, 3, [](int c) { return c; },
       [](int) { return 3; }},
      {"width 1 draws column 0", 1, 4, 8, 3, [](int) { return 0; }, [](int r) { return r + 1; }},
      {"twice as wide", 16, 4, 8, 3, [](int c) { return c / 2; }, [](int r) { return r + 1; }},
      // 8 * 64 div 5 = 102, times 4 = 408: column (408 c) >> 8.
      {"a step that the division truncates", 5, 4, 8, 3, [](int c) { return 408 * c >> 8; },
       [](int r) { return r + 1; }},
      // 3 * 64 div 6 = 32, times 4 = 128: row (128 (r + 1)) >> 8.
      {"twice as tall", 8, 7, 8, 3, [](int c) { return c; }, [](int r) { return (r + 1) / 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto source = numbered(c.sourceWidth, c.sourceLastRow + 1);
    auto p = page();
    const int x0 = 100, y0 = 50;
    screen::blitScaled(x0, y0, c.width, c.height, c.sourceWidth, c.sourceLastRow, source.data(),
                       p.data(), Combine::Story);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int r = y - y0, col = x - x0;
        // A height of h draws h - 1 rows but a width of w draws all w columns; everything else on
        // the page must stay 0.
        const bool inside = r >= 0 && r < c.height - 1 && col >= 0 && col < c.width;
        const uint8_t want = inside ? source[c.row(r) * c.sourceWidth + c.column(col)] : 0;
        ASSERT_EQ(p[y * 320 + x], want) << x << "," << y;
      }
    }
  }
}

TEST(BlitScaled, CombineRules) {
  struct Case {
    Combine rule;
    uint8_t destination, source, result;
  };
  // Level rules add 16 when the source reaches the level, and the sum wraps: 250 + 16 = 266,
  // stored as 10. Saturating limits the wrapped sum to 15. In the Story rows, destination 200 with
  // source 4 agrees with 200 + 64 = 264, stored as 8, and with source 200 it agrees with 400,
  // stored as 144.
  const Case cases[] = {
      {Combine::Level1, 5, 0, 5},        {Combine::Level1, 5, 1, 21},
      {Combine::Level2, 5, 1, 5},        {Combine::Level2, 250, 2, 10},
      {Combine::Level3, 5, 2, 5},        {Combine::Level3, 5, 255, 21},
      {Combine::Saturating, 3, 4, 7},    {Combine::Saturating, 10, 10, 15},
      {Combine::Saturating, 250, 10, 4},  // the sum wraps before the limit
      {Combine::Story, 10, 5, 15},       {Combine::Story, 30, 20, 32},
      {Combine::Story, 10, 32, 10},      {Combine::Story, 127, 31, 32},
      {Combine::Story, 128, 0, 128},     {Combine::Story, 128, 1, 192},
      {Combine::Story, 192, 3, 0},  // 192 + 64 wraps
      {Combine::Story, 193, 2, 193},     {Combine::Story, 200, 4, 8},
      {Combine::Story, 200, 200, 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << static_cast<int>(c.rule) << " d "
                                    << int(c.destination) << " s " << int(c.source));
    // The whole page holds the destination value, so the neighbours to the right and below show
    // whether more than one pixel was changed. Height 2 is the least that draws a row.
    auto p = page(c.destination);
    // One pixel: width 1, height 2, a 1 x 1 source.
    screen::blitScaled(7, 9, 1, 2, 1, 0, &c.source, p.data(), c.rule);
    EXPECT_EQ(p[9 * 320 + 7], c.result);
    EXPECT_EQ(p[9 * 320 + 8], c.destination);
    EXPECT_EQ(p[10 * 320 + 7], c.destination);
  }
}

TEST(BlitScaled, RowsOutsideThePageAreDropped) {
  const std::vector<uint8_t> source(50 * 50, 3);
  auto p = page();
  // Height 260 from row -30 gives 259 rows, -30 to 228: 30 fall above the page and 29 below. A row
  // folded back onto the page would add 16 twice and leave 32.
  screen::blitScaled(0, -30, 320, 260, 50, 49, source.data(), p.data(), Combine::Level1);
  for (uint8_t v : p) ASSERT_EQ(v, 16);  // every row of the page once, nothing else
}

TEST(Dac, EntriesAreWrittenAndReadInSequence) {
  testing_support::BoundMachine<> m;
  screen::Palette read;
  pc::Time writeCost = 0, readCost = 0;
  EXPECT_EQ(m.run([&] {
    for (int k = 0; k < 256; ++k) screen::setDacEntry(k, k & 63, 63 - (k & 63), k >> 2);
    pc::Time t = demo::machine().now();
    // Index 107h goes out as 7, and the components are 69 and 63 = 5, 63, and 200 and 63 = 8. This
    // overwrites entry 7, which is why the loop below skips it.
    screen::setDacEntry(0x107, 64 + 5, 63, 200);  // low bytes sent, 6 bits kept
    writeCost = demo::machine().now() - t;
    t = demo::machine().now();
    screen::readDacPalette(read);
    readCost = demo::machine().now() - t;
    demo::endProgram(0);
  }),
            0);
  EXPECT_EQ(read[7], (std::array<uint8_t, 3>{5, 63, 8}));
  for (int k = 0; k < 256; ++k) {
    if (k == 7) continue;
    EXPECT_EQ(read[k],
              (std::array<uint8_t, 3>{uint8_t(k & 63), uint8_t(63 - (k & 63)), uint8_t(k >> 2)}))
        << k;
  }
  EXPECT_EQ(read.entries, m->vga().dac());
  // One index and three components per entry.
  EXPECT_EQ(writeCost, 4 * pc::kPicosPerMicro);
  // The index is sent again for each entry. Sending it once and letting the DAC step on by itself
  // would take 1 + 768 = 769 microseconds and fail here.
  EXPECT_EQ(readCost, 256 * 4 * pc::kPicosPerMicro);
}

TEST(WaitVerticalRetrace, InsideAndOutsideARetrace) {
  using pc::Vga;
  struct Case {
    const char* what;
    pc::Time enter;
    screen::RetraceWait form;
    pc::Time returnsAt;
  };
  const pc::Time us = pc::kPicosPerMicro;
  const Case cases[] = {
      {"outside: the next start", Vga::retraceEnd(3) + 100 * us, screen::RetraceWait::StartOfNext,
       Vga::retraceStart(4)},
      {"inside: one refresh later", Vga::retraceStart(4) + 10 * us,
       screen::RetraceWait::StartOfNext, Vga::retraceStart(5)},
      {"in-progress form inside: at once", Vga::retraceStart(4) + 10 * us,
       screen::RetraceWait::InProgress, Vga::retraceStart(4) + 10 * us},
      {"in-progress form outside: the next start", Vga::retraceEnd(3) + 100 * us,
       screen::RetraceWait::InProgress, Vga::retraceStart(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own clock: the last one enters during refresh 3, before the time at
    // which the case ahead of it returns.
    testing_support::BoundMachine<> m;
    pc::Time returned = 0;
    EXPECT_EQ(m.run([&] {
      demo::machine().advanceTo(c.enter);
      screen::waitVerticalRetrace(c.form);
      returned = demo::machine().now();
      demo::endProgram(0);
    }),
              0);
    // The wait may not return early, but polling takes time, so it can notice the start slightly
    // late.
    EXPECT_GE(returned, c.returnsAt);
    EXPECT_LE(returned, c.returnsAt + 3 * us);  // a poll or two
    EXPECT_TRUE(Vga::inRetrace(returned));
  }
}
