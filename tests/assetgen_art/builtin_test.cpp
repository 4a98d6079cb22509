// The built-in font sheet and portrait: their packed sizes, codes and colours, read back
// through the demo's own decoder, font unpacker and text renderer.
#include <gtest/gtest.h>

#include <set>

#include "art.hpp"
#include "assets/assets.hpp"
#include "screen/pictures.hpp"
#include "screen/text.hpp"

namespace {

using assetgen::Bytes;
using namespace assetgen::art;

// The start of every code in the packed bytes.
std::vector<size_t> codeStarts(const uint8_t* codes, size_t n) {
  std::vector<size_t> starts;
  // A byte of 0xC0 or more takes the next byte with it, so that second byte is skipped even when
  // its own value is 0xC0 or more. The walk must begin on a code, or it could fall out of step.
  for (size_t i = 0; i < n; i += codes[i] >= 0xC0 ? 2 : 1) starts.push_back(i);
  return starts;
}

Bytes unpackAll(const uint8_t* codes, size_t n, uint16_t count = 0xFFFF) {
  Bytes out(70000);
  // The returned length becomes the vector's size. It must not exceed 70000: shrinking keeps the
  // unpacked bytes, while growing would append zeros that the decoder never wrote. The default
  // count of 65535 fits within that room.
  out.resize(screen::unpackPicture(codes, uint32_t(n), out.data(), uint32_t(out.size()), count));
  return out;
}

// GoogleTest builds a new fixture for each test, so every test starts from a freshly unpacked
// sheet.
class FontSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    // Neither buffer may be smaller than kFontScratchBytes, because unpackFontSheet gives that
    // figure to the decoder as the room available.
    Bytes packed(64000), unpacked(64000);
    screen::unpackFontSheet(sheet_, packed.data(), unpacked.data());
  }
  int at(int x, int y) const { return sheet_[y * screen::kSheetWidth + x]; }
  // The sheet fills only the first 13,824 of these 20,480 bytes; the rest stay zero.
  uint8_t sheet_[screen::kFontSheetBufferBytes] = {};
};

TEST_F(FontSheet, PacksToItsExactSizeEndingInTheMarker) {
  static_assert(sizeof(assets::packedSheet) == 4869);
  auto starts = codeStarts(assets::packedSheet, sizeof(assets::packedSheet));
  // This rules out the final 0x0C being the second byte of a two-byte code.
  EXPECT_EQ(starts.back(), sizeof(assets::packedSheet) - 1) << "the last code is one byte";
  EXPECT_EQ(assets::packedSheet[sizeof(assets::packedSheet) - 1], 0x0C);
  Bytes all = unpackAll(assets::packedSheet, sizeof(assets::packedSheet));
  // 432 x 32 = 13,824 pixels plus the marker. A wrong size stops the test here, before the
  // iterator arithmetic below depends on it.
  ASSERT_EQ(all.size(), 13825u);
  EXPECT_EQ(all.back(), 0x0C);
  EXPECT_EQ(Bytes(all.begin(), all.end() - 1), makeFontSheet().pixels) << "matches the generator";
  EXPECT_TRUE(std::equal(all.begin(), all.end() - 1, sheet_)) << "as unpackFontSheet places it";
}

TEST_F(FontSheet, EachLetterUsesItsOwnColours) {
  for (int g = 0; g < 26; ++g) {
    std::set<int> colours;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 16; ++x)
        if (int v = at(16 * g + x, y)) colours.insert(v);
    // Counting from a = 0, letters a to s have g below 19, t is 19, and u to z are 20 to 25.
    // Transparent zeros were never put in the set.
    std::set<int> expected = g < 19    ? std::set<int>{253, 254}
                             : g == 19 ? std::set<int>{253, 254, 255}
                                       : std::set<int>{254, 255};
    EXPECT_EQ(colours, expected) << char('a' + g);
  }
  // Rows 26 to 31 and the cell after z are empty.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < screen::kSheetWidth; ++x)
      if (y >= 26 || x >= 416) {
        ASSERT_EQ(at(x, y), 0) << x << "," << y;
      }
}

TEST_F(FontSheet, StrokesHaveADarkEdgeAndShowInOddRows) {
  for (int g = 0; g < 26; ++g) {
    int oddWhite = 0, evenWhite = 0;
    for (int y = 0; y < 26; ++y) {
      for (int x = 0; x < 16; ++x) {
        int v = at(16 * g + x, y);
        if (v != 253 && v != 255) continue;
        (y % 2 ? oddWhite : evenWhite)++;
        // A stroke never touches the transparent ground, nor its cell's border.
        ASSERT_TRUE(x > 0 && x < 15 && y > 0 && y < 25) << char('a' + g);
        // The assertion above keeps x in 1 to 14 and y in 1 to 24, so all four neighbours lie in
        // the same cell.
        for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
          EXPECT_NE(at(16 * g + x + dx, y + dy), 0) << char('a' + g) << " " << x << "," << y;
      }
    }
    // Strokes are two rows high, so the closing part's half-height letters keep all of them.
    EXPECT_EQ(oddWhite, evenWhite) << char('a' + g);
    // Without a minimum, a blank letter would pass the equality above as 0 = 0.
    EXPECT_GT(oddWhite, 10) << char('a' + g);
  }
}

TEST_F(FontSheet, DrawTextShowsTheLettersInBothForms) {
  // The sheet holds only 0 and 253 to 255, so a background of 7 makes every drawn pixel
  // detectable.
  std::vector<uint8_t> page(64000, 7);
  screen::drawText(102, 90, "p l i m", sheet_, page.data());
  int written = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (page[size_t(y) * 320 + x] != 7) {
        ++written;
        // Seven characters, spaces included, take 7 x 16 = 112 columns from x + 1 = 103. Glyph
        // rows 0 to 25 land on page rows 91 to 116.
        EXPECT_TRUE(y >= 91 && y <= 116 && x >= 103 && x < 103 + 112) << x << "," << y;
      }
  EXPECT_GT(written, 200);
  std::vector<uint8_t> half(64000, 7);
  screen::drawText(1, 130, "food", sheet_, half.data(), screen::TextForm::OddRows);
  // For k = 1, sheet row 1 lands on page row 131; for k = 16, row 31 lands on 146. The first
  // letter, f, is cell 5 and starts at page column 1 + 1 = 2.
  for (int k = 1; k <= 16; ++k)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(half[size_t(130 + k) * 320 + 2 + x] != 7, at(5 * 16 + x, 2 * k - 1) != 0);
}

TEST(SheetPalette, IsBlackButForTheThreeFontColours) {
  static_assert(sizeof(assets::sheetPalette) == 769);
  for (int e = 0; e < 256; ++e) {
    int expected = e == 254 ? 20 : e == 253 || e == 255 ? 63 : 0;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(assets::sheetPalette[3 * e + c], expected) << e;
  }
}

TEST(Portrait, PacksToItsExactSizeWithFiveZerosAndTheMarker) {
  static_assert(sizeof(assets::packedPicture) == 5117);
  const uint8_t* codes = assets::packedPicture;
  auto starts = codeStarts(codes, 5117);
  EXPECT_EQ(starts.back(), 5116u);
  EXPECT_EQ(codes[5116], 0x0C);
  // The closing part's count stops exactly at the picture.
  Bytes picture = unpackAll(codes, 5117, 19040);
  ASSERT_EQ(picture.size(), 19040u);
  EXPECT_EQ(picture, makePortrait().pixels);
  // The object part reads on until the codes run out: five zeros and the marker follow.
  Bytes all = unpackAll(codes, 5117, 32294);
  // 19,040 + 5 + 1 = 19,046, well under the 32,294 requested, so the end of the codes stops the
  // decoder, not the count.
  ASSERT_EQ(all.size(), 19046u);
  EXPECT_EQ(Bytes(all.end() - 6, all.end()), (Bytes{0, 0, 0, 0, 0, 0x0C}));
}

TEST(Portrait, UsesIndicesUpToTwentyFourOnATransparentGround) {
  Image p = makePortrait();
  std::set<int> used(p.pixels.begin(), p.pixels.end());
  // A set is ordered, so its last element is the highest index used.
  EXPECT_EQ(*used.rbegin(), 24);
  EXPECT_GE(used.size(), 16u) << "shaded in many steps";
  // Transparent around the head, and the bust reaching the bottom edge, where the closing
  // scene's screen ends.
  EXPECT_EQ(p.at(0, 0), 0);
  EXPECT_EQ(p.at(135, 0), 0);
  EXPECT_NE(p.at(68, 139), 0);
  EXPECT_NE(p.at(68, 40), 0);
  int opaque = 0;
  for (uint8_t v : p.pixels) opaque += v != 0;
  // Integer bounds: more than 6,346 and fewer than 17,136 of the 19,040 pixels must be opaque.
  EXPECT_GT(opaque, 19040 / 3);
  EXPECT_LT(opaque, 19040 * 9 / 10);
}

TEST(PicturePalette, IsAWarmRampFromNearBlackToWhite) {
  const uint8_t* p = assets::picturePalette;
  EXPECT_EQ((Bytes{p[0], p[1], p[2]}), (Bytes{0, 2, 1}));
  // Entry 24, at byte 3 x 24 = 72, is the highest index the portrait uses.
  EXPECT_EQ((Bytes{p[72], p[73], p[74]}), (Bytes{63, 63, 63}));
  for (int e = 1; e <= 24; ++e) {
    for (int c = 0; c < 3; ++c) EXPECT_GE(p[3 * e + c], p[3 * (e - 1) + c]) << e;
    EXPECT_GE(p[3 * e], p[3 * e + 2]) << "warm: red at least blue, entry " << e;
  }
  // The loop stops at 254 because entry 255, at bytes 765 to 767, is white.
  for (int e = 25; e < 255; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[3 * e + c], 0) << e;
  EXPECT_EQ((Bytes{p[765], p[766], p[767]}), (Bytes{63, 63, 63}));
}

}  // namespace
