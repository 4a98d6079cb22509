// The text screen as a VGA draws it: one character in a screen of blanks, its 9 x 16 cell
// read back as a picture ('#' the foreground colour, '.' the background), for characters, the
// ninth column, the cursor and blinking; and the pixel-aspect tag of the saved pictures.
#include "host/player/screen_image.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Cell = std::array<const char*, 16>;

// One row of the table: a character cell to draw and the dots expected back. drawOne builds the
// screen from ch, attr, cursorHere and frame; the test then compares its result with cell, and
// what labels any failure.
struct TextCase {
  const char* what;
  // In attr the low four bits are the foreground and bits 4 to 6 the background. Bit 7 makes the
  // character blink, so 87h is colour 7 on 0, blinking.
  uint8_t ch, attr;
  bool cursorHere;  // the BIOS left the cursor on this cell
  // The phase of both blinks follows from this number: the cursor changes every 16 retraces, a
  // blinking character every 32. At 32 the cursor is lit again while the character has just gone
  // dark.
  int64_t frame;    // retrace the screen is drawn on
  Cell cell;
};

constexpr Cell kBlank = {".........", ".........", ".........", ".........",
                         ".........", ".........", ".........", ".........",
                         ".........", ".........", ".........", ".........",
                         ".........", ".........", ".........", "........."};

// Dots are compared as foreground or background, so a row needs an attr whose two colours differ;
// with equal ones every dot would read back as '#'. The blink rows sit on the edges of a phase
// (15, 16 and 32 for the cursor, 31 and 32 for a character), where an error of one retrace shows.
const TextCase kCases[] = {
    {"a capital, ninth column dark",
     'A',
     0x07,
     false,
     0,
     {".........", ".........", "...#.....", "..###....", ".##.##...", "##...##..", "##...##..",
      "#######..", "##...##..", "##...##..", "##...##..", "##...##..", ".........", ".........",
      ".........", "........."}},
    {"a descender reaches row 14",
     'g',
     0x07,
     false,
     0,
     {".........", ".........", ".........", ".........", ".........", ".###.##..", "##..##...",
      "##..##...", "##..##...", "##..##...", "##..##...", ".#####...", "....##...", "##..##...",
      ".####....", "........."}},
    {"a horizontal line (C4h) repeats its eighth column",
     0xC4,
     0x07,
     false,
     0,
     {".........", ".........", ".........", ".........", ".........", ".........", ".........",
      "#########", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", "........."}},
    {"a double corner (C9h) joins to the right only",
     0xC9,
     0x07,
     false,
     0,
     {".........", ".........", ".........", ".........", ".........", ".........", "..#######",
      "..#......", "..#.#####", "..#.#....", "..#.#....", "..#.#....", "..#.#....", "..#.#....",
      "..#.#....", "..#.#...."}},
    {"a line ending on the left (B4h) keeps its ninth column dark",
     0xB4,
     0x07,
     false,
     0,
     {"...#.....", "...#.....", "...#.....", "...#.....", "...#.....", "...#.....", "...#.....",
      "####.....", "...#.....", "...#.....", "...#.....", "...#.....", "...#.....", "...#.....",
      "...#.....", "...#....."}},
    {"the dark shade (B2h) is outside C0h to DFh: ninth column dark",
     0xB2,
     0x07,
     false,
     0,
     {".###.###.", "##.###.#.", ".###.###.", "##.###.#.", ".###.###.", "##.###.#.", ".###.###.",
      "##.###.#.", ".###.###.", "##.###.#.", ".###.###.", "##.###.#.", ".###.###.", "##.###.#.",
      ".###.###.", "##.###.#."}},
    {"the full block (DBh) fills all nine",
     0xDB,
     0x07,
     false,
     0,
     {"#########", "#########", "#########", "#########", "#########", "#########", "#########",
      "#########", "#########", "#########", "#########", "#########", "#########", "#########",
      "#########", "#########"}},
    {"the cursor underlines lines 13 and 14 across all nine dots",
     ' ',
     0x07,
     true,
     0,
     {".........", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", ".........", ".........", ".........", ".........", ".........", "#########",
      "#########", "........."}},
    {"the cursor is drawn over the character in its colour",
     '_',
     0x0E,
     true,
     15,
     {".........", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", ".........", ".........", ".........", ".........", ".........", "#########",
      "#########", "........."}},
    {"the cursor is dark from the 16th retrace", ' ', 0x07, true, 16, kBlank},
    {"and lit again from the 32nd",
     ' ',
     0x07,
     true,
     32,
     {".........", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", ".........", ".........", ".........", ".........", ".........", "#########",
      "#########", "........."}},
    {"a blinking character shows for 32 retraces",
     '-',
     0x87,
     false,
     31,
     {".........", ".........", ".........", ".........", ".........", ".........", ".........",
      "#######..", ".........", ".........", ".........", ".........", ".........", ".........",
      ".........", "........."}},
    {"then is hidden for 32", '-', 0x87, false, 32, kBlank},
    {"a character never drawn is blank", 0x80, 0x07, false, 0, kBlank},
};

// Draws a screen of blank cells in attribute 07h with one character at (row, col) and returns
// its cell as text, checking that every other pixel is the background 0.
std::vector<std::string> drawOne(const TextCase& c, int row, int col) {
  std::vector<uint8_t> text(80 * 25 * 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    text[i] = ' ';
    text[i + 1] = 0x07;
  }
  // Each cell is two bytes, the character and then its attribute. Row 3, column 7 is cell 247,
  // bytes 494 and 495; row 24, column 79 takes the last two of the 4000.
  text[size_t(row * 80 + col) * 2] = c.ch;
  text[size_t(row * 80 + col) * 2 + 1] = c.attr;
  // FFh is no text colour, so a pixel the drawing leaves untouched fails the checks below, inside
  // the cell as well as outside it.
  std::vector<uint8_t> pixels(size_t(host::kTextWidth) * host::kTextHeight, 0xFF);
  // Row and column -1 stand for no cursor on the screen.
  host::drawTextScreen(text.data(), c.cursorHere ? row : -1, c.cursorHere ? col : -1, c.frame,
                       pixels.data());
  // The mask 07h drops the blink bit: 87h shifted right by four is 8, which masked gives
  // background 0.
  const uint8_t fg = c.attr & 0x0F, bg = (c.attr >> 4) & 0x07;
  std::vector<std::string> cell;
  // Going line by line, left to right, is what lets the cell's text be built by appending.
  for (int y = 0; y < host::kTextHeight; ++y)
    for (int x = 0; x < host::kTextWidth; ++x) {
      const uint8_t p = pixels[size_t(y) * host::kTextWidth + size_t(x)];
      // Position within the cell under test. For row 3, column 7 the cell starts at pixel 63, 48,
      // so x 63 to 71 and y 48 to 63 give cx 0 to 8 and cy 0 to 15.
      const int cy = y - row * 16, cx = x - col * 9;
      // Outside, each cell is a space in attribute 07h, whose background is 0. A ninth column or
      // cursor spilling into a neighbour is caught here.
      if (cy < 0 || cy >= 16 || cx < 0 || cx >= 9) {
        EXPECT_EQ(p, 0) << c.what << ": pixel " << x << ", " << y << " outside the cell";
        continue;
      }
      // Column 0 comes first on each of the cell's lines, so the new string exists before back()
      // is used.
      if (cx == 0) cell.emplace_back();
      // Needed because the text below has two signs: a wrong colour would otherwise pass as
      // background.
      EXPECT_TRUE(p == fg || p == bg) << c.what << ": colour " << int(p);
      cell.back() += p == fg ? '#' : '.';
    }
  return cell;
}

TEST(TextScreen, DrawsNineBySixteenCellsAsAVgaDoes) {
  for (const TextCase& c : kCases) {
    // Once in a middle cell, once in the bottom right corner.
    for (auto [row, col] : {std::pair{3, 7}, std::pair{24, 79}}) {
      const std::vector<std::string> got = drawOne(c, row, col);
      // Stops the test before the loop indexes a missing line.
      ASSERT_EQ(got.size(), 16u) << c.what;
      for (int y = 0; y < 16; ++y)
        EXPECT_EQ(got[size_t(y)], c.cell[size_t(y)]) << c.what << ", line " << y;
    }
  }
}

TEST(TextScreen, AttributesGiveForegroundAndBackground) {
  std::vector<uint8_t> text(80 * 25 * 2, 0);
  text[0] = 0xDB;
  text[1] = 0x1E;  // yellow on blue
  text[2] = ' ';
  // The shifted attribute is 15, and masking off the blink bit leaves 7.
  text[3] = 0xF0;  // background 7 (bit 7 is blink, not a brighter background)
  std::vector<uint8_t> pixels(size_t(host::kTextWidth) * host::kTextHeight);
  host::drawTextScreen(text.data(), -1, -1, 0, pixels.data());
  // DBh fills its whole cell, so the first dot has the foreground of 1Eh, 14.
  EXPECT_EQ(pixels[0], 14);
  // Cells are nine dots wide, so pixel 9 is the first dot of the second cell; a space shows its
  // background there.
  EXPECT_EQ(pixels[9], 7);
}

TEST(ScreenImage, TextModeFramesAre720By400AndGraphicsStay320By200) {
  // 320 x 200 pixels of one byte, and 80 x 25 cells of two.
  std::vector<uint8_t> video(64000, 5), text(4000, 0);
  // The frame keeps a pointer to this palette. All black will do, as the test looks at sizes and
  // not at colours.
  static const std::array<std::array<uint8_t, 3>, 256> dac{};
  pc::Frame f;
  f.pixels = video.data();
  f.text = text.data();
  f.dac = &dac;
  // One image serves both modes, so the second call must also replace what the first left: 288000
  // pixels of text shrink to 64000 of graphics.
  host::ScreenImage image;
  for (uint8_t mode : {0x03, 0x13}) {
    f.mode = mode;
    host::screenImage(f, image);
    const bool isText = mode == 0x03;
    EXPECT_EQ(image.text, isText);
    EXPECT_EQ(image.width, isText ? 720 : 320);
    EXPECT_EQ(image.height, isText ? 400 : 200);
    EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height));
  }
}

// For a picture w by h shown at 4:3 the densities across and down are as 3w to 4h, in lowest
// terms. 720 x 400 gives 2160 to 1600, which is 27 to 20; 320 x 200 gives 960 to 800, which is 6
// to 5. The narrower a pixel, the more of them fit in a unit, so the pair is the pixel's width and
// height swapped.
TEST(PngAspect, TagsEveryPictureSizeToShowAtFourByThree) {
  struct {
    int w, h;
    host::PixelsPerUnit ppu;
  } const cases[] = {
      {320, 200, {6, 5}},    // pixels 5 wide for 6 tall
      {720, 400, {27, 20}},  // text dots 20 wide for 27 tall
      {1600, 1200, {1, 1}},  // square
      {640, 400, {6, 5}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::fourByThreeDensity(c.w, c.h), c.ppu) << c.w << " x " << c.h;
}

}  // namespace
