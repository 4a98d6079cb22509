#include "screen/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/assets.hpp"
#include "fixtures.hpp"
#include "pc/vga.hpp"
#include "platform/platform.hpp"
#include "screen/pictures.hpp"
#include "screen/screen.hpp"
#include "support/bound_machine.hpp"

using screen::drawText;
using screen::kSheetWidth;
using screen::TextForm;

namespace {

// A test sheet: in each glyph cell, rows 0 to 25 hold the pixel 253 on even rows and 254 on
// odd rows, with a hole (0) where (row + column + letter) is a multiple of 5; the outermost
// columns are always set so a letter spans its full 16 columns. Rows 26 to 31 are empty.
std::vector<uint8_t> testSheet() {
  std::vector<uint8_t> sheet(screen::kFontSheetBufferBytes, 0);
  for (int g = 0; g < 26; ++g)
    for (int r = 0; r < 26; ++r)
      for (int j = 0; j < 16; ++j) {
        const bool hole = j != 0 && j != 15 && (r + j + g) % 5 == 0;
        sheet[r * kSheetWidth + 16 * g + j] = hole ? 0 : (r % 2 ? 254 : 253);
      }
  return sheet;
}

const std::vector<uint8_t>& sheet() {
  static const auto s = testSheet();
  return s;
}

uint8_t glyph(int g, int r, int j) {
  return sheet()[r * kSheetWidth + 16 * g + j];
}

std::vector<uint8_t> page(uint8_t fill = 0) {
  return std::vector<uint8_t>(screen::kPageBytes, fill);
}

// Columns with any non-zero pixel, and the rows likewise.
std::pair<int, int> columnSpan(const std::vector<uint8_t>& p) {
  int lo = 320, hi = -1;
  for (int k = 0; k < screen::kPageBytes; ++k)
    if (p[k]) lo = std::min(lo, k % 320), hi = std::max(hi, k % 320);
  return {lo, hi};
}
std::pair<int, int> rowSpan(const std::vector<uint8_t>& p) {
  int lo = 200, hi = -1;
  for (int k = 0; k < screen::kPageBytes; ++k)
    if (p[k]) lo = std::min(lo, k / 320), hi = std::max(hi, k / 320);
  return {lo, hi};
}

}  // namespace

TEST(DrawText, LettersSpacesAndCoverage) {
  auto p = page();
  drawText(10, 20, "p l i m", sheet().data(), p.data());
  EXPECT_EQ(columnSpan(p), std::make_pair(11, 10 + 112));
  EXPECT_EQ(rowSpan(p), std::make_pair(21, 20 + 26));  // glyph rows 0 to 25 of 0 to 31
  // Each letter at column x + 16(i - 1) + 1, spaces leave their cells empty.
  const int letters[] = {'p' - 'a', -1, 'l' - 'a', -1, 'i' - 'a', -1, 'm' - 'a'};
  for (int i = 0; i < 7; ++i) {
    for (int r = 0; r < 32; ++r) {
      for (int j = 0; j < 16; ++j) {
        const uint8_t got = p[(21 + r) * 320 + 11 + 16 * i + j];
        ASSERT_EQ(got, letters[i] < 0 ? 0 : glyph(letters[i], r, j)) << i << " " << r << " " << j;
      }
    }
  }
}

TEST(DrawText, CaseSpacesAndCharactersWithoutGlyphs) {
  auto lower = page(), upper = page(), spaces = page(), others = page();
  drawText(0, 0, "quib", sheet().data(), lower.data());
  drawText(0, 0, "QuIB", sheet().data(), upper.data());
  EXPECT_EQ(lower, upper);
  drawText(0, 0, "     ", sheet().data(), spaces.data());
  EXPECT_EQ(spaces, page());
  drawText(0, 0, "1[@`{~", sheet().data(), others.data());
  EXPECT_EQ(others, page());
}

TEST(DrawText, ZeroPixelsAreTransparent) {
  auto p = page(0x33);
  drawText(0, 0, "a", sheet().data(), p.data());
  for (int r = 0; r < 32; ++r)
    for (int j = 0; j < 16; ++j) {
      const uint8_t s = glyph(0, r, j);
      ASSERT_EQ(p[(1 + r) * 320 + 1 + j], s ? s : 0x33) << r << " " << j;
    }
}

TEST(DrawText, OddRowsForm) {
  auto p = page();
  drawText(5, 40, "zt", sheet().data(), p.data(), TextForm::OddRows);
  EXPECT_EQ(rowSpan(p), std::make_pair(41, 40 + 13));  // sheet rows 1..25 odd: k = 1..13
  for (int k = 1; k <= 16; ++k)
    for (int j = 0; j < 16; ++j) {
      ASSERT_EQ(p[(40 + k) * 320 + 6 + j], glyph(25, 2 * k - 1, j)) << k << " " << j;
      ASSERT_EQ(p[(40 + k) * 320 + 22 + j], glyph(19, 2 * k - 1, j)) << k << " " << j;
    }
  // No pixel of an even sheet row (253 in the test sheet) is drawn.
  for (uint8_t v : p) ASSERT_NE(v, 253);
}

TEST(DrawText, ColumnsPastTheRightEdgeRunIntoTheNextRow) {
  auto p = page();
  drawText(1, 100, "aaaaaaaaaaaaaaaaaaab", sheet().data(), p.data());
  // The last letter starts at column 1 + 16 * 19 + 1 = 306: its columns 14 and 15 land in
  // columns 0 and 1 of the following row.
  for (int r = 0; r < 32; ++r) {
    const int row = 101 + r;
    for (int j = 0; j < 14; ++j) ASSERT_EQ(p[row * 320 + 306 + j], glyph(1, r, j));
    ASSERT_EQ(p[(row + 1) * 320 + 0], glyph(1, r, 14)) << r;
    ASSERT_EQ(p[(row + 1) * 320 + 1], glyph(1, r, 15)) << r;
  }
}

TEST(DrawText, NothingOutsideThePage) {
  // The sanitizers and the exact-size page catch any stray write.
  auto p = page();
  drawText(300, 190, "abcd", sheet().data(), p.data());
  drawText(-40, -20, "abcd", sheet().data(), p.data());
  drawText(0, 185, "abcd", sheet().data(), p.data(), TextForm::OddRows);
  // The last byte of the page: row 191 + 8, column 319 = the b's column 2 (it starts at 317).
  EXPECT_EQ(p[199 * 320 + 319], glyph(1, 8, 2));
}

TEST(UnpackFontSheet, TakesTheSheetFromThePackedData) {
  std::vector<uint8_t> all(64000, 0xAA);
  const auto written = static_cast<int>(std::min<uint32_t>(
      screen::kSheetBytes, screen::unpackPicture(assets::packedSheet, assets::kPackedSheetBytes,
                                                 all.data(), 64000, 0xFFFF)));
  testing_support::BoundMachine<> m;
  std::vector<uint8_t> fontSheet(screen::kFontSheetBufferBytes, 0x77), viaOwnScratch = fontSheet;
  std::vector<uint8_t> scratchA(64000), scratchB(64000);
  EXPECT_EQ(m.run([&] {
    screen::unpackFontSheet(fontSheet.data(), scratchA.data(), scratchB.data());
    screen::unpackFontSheet(viaOwnScratch.data());
    demo::endProgram(0);
  }),
            0);
  EXPECT_EQ(m->dos().liveBlocks(), 0);
  // The sheet's bytes as far as the packed data reaches (all of them once the art is in).
  EXPECT_TRUE(std::equal(fontSheet.begin(), fontSheet.begin() + written, all.begin()));
  EXPECT_TRUE(std::equal(fontSheet.begin(), fontSheet.begin() + written, viaOwnScratch.begin()));
  EXPECT_EQ(fontSheet[screen::kSheetBytes], 0x77);  // the rest of the block is left alone
}

TEST(UnpackFontSheet, BuiltInSheetEndsWithTheMarker) {
  std::vector<uint8_t> all(64000, 0xAA);
  EXPECT_EQ(screen::unpackPicture(assets::packedSheet, assets::kPackedSheetBytes, all.data(), 64000,
                                  0xFFFF),
            13'825u);
  EXPECT_EQ(all[13'824], 0x0C);
  for (int k = 0; k < screen::kSheetBytes; ++k) {
    const uint8_t v = all[k];
    ASSERT_TRUE(v == 0 || v >= 253) << k;
  }
}

TEST(SetFontColours, CopiesTheLastEntriesOfTheSheetPalette) {
  testing_support::BoundMachine<> m;
  for (int k = 0; k < 256; ++k) m->vga().setDacEntry(k, {1, 2, 3});
  const auto& dac = m->vga().dac();
  EXPECT_EQ(m.run([] {
    screen::setFontColours();
    demo::endProgram(0);
  }),
            0);
  auto expected = [](int k) {
    const uint8_t* e = assets::sheetPalette + 3 * k;
    return std::array<uint8_t, 3>{uint8_t(e[0] & 63), uint8_t(e[1] & 63), uint8_t(e[2] & 63)};
  };
  EXPECT_EQ(dac[252], (std::array<uint8_t, 3>{1, 2, 3}));
  for (int k = 253; k <= 255; ++k) EXPECT_EQ(dac[k], expected(k)) << k;
  EXPECT_EQ(m.run([] {
    screen::setFontColours(252);
    demo::endProgram(0);
  }),
            0);
  EXPECT_EQ(dac[252], expected(252));
}
