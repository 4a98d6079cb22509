// The closing part: the zoom tables, the blobs, the smoke's zoom and blur, the borders, the
// words on their ticks, the end and Esc.
#include "parts/closing_part.hpp"

#include <gtest/gtest.h>

#include "assets/assets.hpp"
#include "part_run.hpp"
#include "pc/pit_pic.hpp"
#include "screen/pictures.hpp"

namespace {

using namespace parts::closing;
using parts_test::RetraceClockRun;

// A round blob: the pixels within 6 of the sprite's middle.
std::string roundSprite() {
  // Rows and columns 1 to 13 hold the disc, because 6 squared is 36: (7, 1) gives 0 + 36 and is
  // set, (1, 1) gives 72 and is not. Set bytes are 1 and the rest 0, which is what drawBlob tells
  // apart.
  std::string sprite;
  for (int r = 0; r < 16; ++r)
    for (int s = 0; s < 16; ++s)
      sprite += static_cast<char>((r - 7) * (r - 7) + (s - 7) * (s - 7) <= 36 ? 1 : 0);
  return sprite;
}

// The 256 sprite bytes go last, behind 768 bytes of 11h. Those are all nonzero, so if the part
// took its sprite from them, the empty-sprite test below would see blobs.
void writeSprite(const RetraceClockRun& run, const std::string& sprite = roundSprite()) {
  run.writeFile("plight.sci", parts_test::sciFile(std::string(768, '\x11') + sprite, 40));
}

TEST(ClosingZoom, TablesMapTheMiddleOfTheSmokeOntoTheScreen) {
  ZoomTables t{};
  buildZoomTables(t);
  // The 320 screen columns spread over source columns 25 to 294 only, so some sources come twice,
  // as 28 does here for x = 3 and x = 4. Column 160 and row 100 map to themselves, which keeps the
  // zoom centred.
  const uint16_t first[] = {25, 26, 27, 28, 28, 29};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(t.column[x], first[x]) << x;
  EXPECT_EQ(t.column[160], 160);
  EXPECT_EQ(t.column[319], 294);
  // Row entries are already multiplied by 320, so row[y] + column[x] is a ready offset into the
  // page.
  EXPECT_EQ(t.row[0], 25 * 320);
  EXPECT_EQ(t.row[100], 100 * 320);
  EXPECT_EQ(t.row[199], 174 * 320);
}

TEST(ClosingZoom, EachSourcePixelCoversTwoScreenPixelsOneColumnToTheRight) {
  ZoomTables t{};
  buildZoomTables(t);
  // Horizontal neighbours differ by 7 modulo 251, so a source read one column off gives a
  // different value and the check fails.
  std::vector<uint8_t> feedback(64000), zoom(64000, 0);
  for (int k = 0; k < 64000; ++k)
    feedback[static_cast<size_t>(k)] = static_cast<uint8_t>(k * 7 % 251);
  zoomSmoke(feedback.data(), t, zoom.data());
  EXPECT_EQ(zoom[0], 0);  // column 0 of row 0 is never written
  for (int y = 0; y < 200; ++y)
    for (int j = 0; j < 320; j += 2) {
      // Only the even entries of the column table are used. For y = 0, j = 0 the source is row 25,
      // column 25, and it lands on columns 1 and 2.
      const uint8_t v = feedback[t.row[y] + t.column[j]];
      ASSERT_EQ(zoom[static_cast<size_t>(320 * y + j + 1)], v) << y << "," << j;
      // The very last pair, y = 199 and j = 318, would put its second byte at offset 64,000, one
      // past the page.
      if (320 * y + j + 2 < 64000) {
        ASSERT_EQ(zoom[static_cast<size_t>(320 * y + j + 2)], v);
      }
    }
  // The last pair of a row runs onto column 0 of the next.
  EXPECT_EQ(zoom[320 * 51], feedback[t.row[50] + t.column[318]]);
}

TEST(ClosingBlobs, FrameOneAndTheEllipse) {
  // Positions are on a larger scale than the screen. The numbers here fit a third of the position,
  // rounded down, plus 92 columns and 53 rows: (125, 76) gives 41 + 92 = 133 and 25 + 53 = 78, and
  // (80, 141) gives 118 and 100.
  BlobPosition a{}, b{};
  blobPositions(1, a, b);
  EXPECT_EQ(a.x, 125);
  EXPECT_EQ(a.y, 76);
  EXPECT_EQ(b.x, 80);
  EXPECT_EQ(b.y, 141);
  // A sprite with only its top-left pixel set shows where each blob is drawn from.
  std::vector<uint8_t> sprite(256, 0), page(64000, 0);
  sprite[0] = 9;
  drawBlob(sprite.data(), a, page.data());
  drawBlob(sprite.data(), b, page.data());
  EXPECT_EQ(page[78 * 320 + 133], kBlobColour);
  EXPECT_EQ(page[100 * 320 + 118], kBlobColour);
  EXPECT_EQ(parts_test::countAtLeast(page, 1), 2);
  // Over many frames the blobs stay within columns 112 to 180 and rows 78 to 119.
  std::vector<uint8_t> full(256, 1);
  std::vector<uint8_t> trace(64000, 0);
  // The position limits and the screen box belong together: x = 220 gives column 73 + 92 = 165,
  // and the sprite's 16 columns then end at 180; y = 155 gives row 104, ending at 119. Change one
  // range and the other has to follow.
  for (uint16_t n = 1; n < 2000; ++n) {
    blobPositions(n, a, b);
    for (BlobPosition p : {a, b}) {
      ASSERT_GE(p.x, 60);
      ASSERT_LE(p.x, 220);
      ASSERT_GE(p.y, 75);
      ASSERT_LE(p.y, 155);
      drawBlob(full.data(), p, trace.data());
    }
  }
  // Equal counts for the whole page and for the box mean that no blob pixel fell outside the box.
  EXPECT_EQ(parts_test::countAtLeast(trace, 1),
            parts_test::countAtLeast(trace, 1, 78, 119, 112, 180));
}

TEST(ClosingSmoke, BlursFromFourNeighboursInMemoryOrder) {
  // The result goes to a second page, so every pixel is worked out from untouched neighbours. The
  // EEh fill makes any byte the blur fails to write show up in the final count.
  std::vector<uint8_t> zoom(64000, 0), display(64000, 0xEE);
  zoom[50 * 320 + 100] = 100;
  zoom[319] = 100;    // the end of row 0: its right neighbour in memory is row 1, column 0
  zoom[63999] = 100;  // the page's last byte: nothing beyond it
  smoothSmoke(zoom.data(), display.data());
  // A pixel is not its own neighbour, so the bright one goes dark: its four neighbours are 0, and
  // the step down by 1 stops at 0. Each pixel beside it gets 100 / 4 - 1 = 24.
  EXPECT_EQ(display[50 * 320 + 100], 0);
  for (int k : {50 * 320 + 99, 50 * 320 + 101, 49 * 320 + 100, 51 * 320 + 100})
    EXPECT_EQ(display[static_cast<size_t>(k)], 24) << k;
  EXPECT_EQ(display[320], 24);  // row 1, column 0, beside 319 in memory
  EXPECT_EQ(display[318], 24);
  EXPECT_EQ(display[639], 24);  // below 319
  EXPECT_EQ(display[63998], 24);
  EXPECT_EQ(display[63679], 24);
  // Four pixels around the middle one, three around 319, which has no row above, and two around
  // 63,999, which has neither a right neighbour nor a row below.
  EXPECT_EQ(parts_test::countAtLeast(display, 1), 9);
}

TEST(ClosingBorders, TwoLeftColumnsTwoTopRowsAndTheBottomRow) {
  std::vector<uint8_t> page(64000, 5);
  blackBorders(page.data());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool border = y <= 1 || y == 199 || x <= 1;
      ASSERT_EQ(page[static_cast<size_t>(y * 320 + x)], border ? 0 : 5) << x << "," << y;
    }
}

// Every frame that the part drew: from the third retrace on (the mode set and first frame
// come before).
std::vector<const parts_test::Shown*> drawnFrames(const RetraceClockRun& run) {
  // The pointers lead into run.shown, so the run must outlive the list and must not be run again
  // while it is in use.
  std::vector<const parts_test::Shown*> all;
  for (size_t i = 3; i < run.shown.size(); ++i) all.push_back(&run.shown[i]);
  return all;
}

bool bordersBlack(const parts_test::Shown& s) {
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if ((y <= 1 || y == 199 || x <= 1) && s.pixels[static_cast<size_t>(y * 320 + x)] != 0)
        return false;
  return true;
}

// Colours 253 and up count as text. The row and column limits are inclusive, and the defaults take
// in the whole page.
int textPixels(const parts_test::Shown& s, int row0 = 0, int row1 = 199, int col0 = 0,
               int col1 = 319) {
  return parts_test::countAtLeast(s.pixels, 253, row0, row1, col0, col1);
}

// Entries 252 to 255 are left out on purpose: the words drawn in the top colours have to stay
// visible while everything else is black.
bool blackedOut(const parts_test::Dac& dac) {
  for (int e = 0; e <= 251; ++e)
    if (dac[static_cast<size_t>(e)] != std::array<uint8_t, 3>{0, 0, 0}) return false;
  return true;
}

TEST(ClosingPart, WordsAndBlackoutOnTheirTicksEndAt2275) {
  RetraceClockRun run;
  // Each change is held for six retraces on its last old tick and again on its first new one, such
  // as 2,092 and 2,093, so a change that comes one tick early or late is caught.
  run.clock = {{2001, 6}, {2002, 6}, {2092, 6}, {2093, 6}, {2147, 6}, {2148, 6},
               {2202, 6}, {2203, 6}, {2256, 6}, {2257, 6}, {2274, 6}, {2275, 1}};
  writeSprite(run);
  uint16_t framesAtEnd = 0;
  run.onRetrace = [&](pc::Machine&, int) {
    // The count is taken only the first time the clock reads 2,275. Without the test for 0, later
    // retraces would overwrite it and hide a frame drawn after the end.
    if (timer::timerState().clockTicks == 2275 && framesAtEnd == 0) framesAtEnd = framesDrawn();
  };
  ASSERT_EQ(run.run(parts::runClosingPart), 0);

  for (const parts_test::Shown* s : drawnFrames(run)) ASSERT_TRUE(bordersBlack(*s)) << s->ticks;

  // Palette entries take three bytes each, so bytes 72 to 74 are entry 24.
  const std::array<uint8_t, 3> blobColour = {assets::picturePalette[72], assets::picturePalette[73],
                                             assets::picturePalette[74]};
  for (const parts_test::Shown* s : run.shownAt(2001)) {
    EXPECT_EQ(textPixels(*s), 0);
    EXPECT_EQ(s->dac[24], blobColour);
    EXPECT_EQ(s->dac[0], (std::array<uint8_t, 3>{0, 0, 0}));
  }
  // "i am hungry" at (3, 4): rows 5 to 20, columns 4 to 179.
  for (uint32_t t : {2002u, 2092u}) {
    const auto frames = run.shownAt(t);
    ASSERT_FALSE(frames.empty()) << t;
    for (const parts_test::Shown* s : frames) {
      EXPECT_GT(textPixels(*s, 5, 20, 4, 179), 0) << t;
      // The whole page has no more text pixels than the box, so nothing is written outside it.
      EXPECT_EQ(textPixels(*s), textPixels(*s, 5, 20, 4, 179)) << t;
      EXPECT_EQ(s->dac[24], blobColour) << t;
    }
  }
  for (uint32_t t : {2093u, 2147u, 2257u, 2274u}) {
    const auto frames = run.shownAt(t);
    ASSERT_FALSE(frames.empty()) << t;
    for (const parts_test::Shown* s : frames) {
      EXPECT_EQ(textPixels(*s), 0) << t;
      EXPECT_TRUE(blackedOut(s->dac)) << t;
    }
  }
  // The epitaphs: three lines in rows 131 to 186; the first ends on "food overdose", the
  // second on "us", which reaches column 33 only.
  for (uint32_t t : {2148u, 2202u, 2203u, 2256u}) {
    const auto frames = run.shownAt(t);
    ASSERT_FALSE(frames.empty()) << t;
    const bool first = t < 2203;
    for (const parts_test::Shown* s : frames) {
      EXPECT_TRUE(blackedOut(s->dac)) << t;
      EXPECT_EQ(textPixels(*s), textPixels(*s, 131, 186, 2, 273)) << t;
      EXPECT_GT(textPixels(*s, 131, 146), 0) << t;
      // Only the first epitaph's last line reaches column 40 or beyond, so text there tells the
      // two apart, and the switch must fall exactly on 2,203.
      EXPECT_EQ(textPixels(*s, 171, 186, 40, 319) > 0, first) << t;
      EXPECT_GT(textPixels(*s, 171, 186, 2, 33), 0) << t;
    }
  }

  ASSERT_GT(framesAtEnd, 0);
  // No frame may be drawn once the clock has reached 2,275.
  EXPECT_EQ(framesDrawn(), framesAtEnd);
  // The DAC is left as the last frame had it.
  EXPECT_EQ(run.machine->vga().dac(), run.shown.back().dac);
  EXPECT_EQ(run.freeAfter, run.freeBefore);
  EXPECT_EQ(run.blocksAfter, run.blocksBefore);
  EXPECT_TRUE(run.exists("plight.sci"));
}

// Runs the part from 1,800 ticks with a key event at retrace 20; the clock reaches the end
// at retrace 60. Gives the frames drawn at the event and at the end.
std::pair<uint16_t, uint16_t> runWithKey(std::function<void(pc::Keyboard&)> event) {
  RetraceClockRun run;
  // These runs compare frame counts alone, so the shown pictures are not kept.
  run.keepShown = false;
  run.clock = {{1800, 60}, {2275, 1}};
  writeSprite(run);
  uint16_t atEvent = 0;
  run.onRetrace = [&](pc::Machine& m, int retrace) {
    if (retrace == 20) {
      event(m.keyboard());
      atEvent = framesDrawn();
    }
  };
  EXPECT_EQ(run.run(parts::runClosingPart), 0);
  return {atEvent, framesDrawn()};
}

TEST(ClosingPart, EscHeldEndsThePartAtTheEndOfTheFrame) {
  auto [atPress, atEnd] = runWithKey([](pc::Keyboard& k) { k.press(kEscMake); });
  ASSERT_GT(atPress, 0);
  // The frame under way at the press is already counted, so equal counts mean that it was finished
  // and no other was begun.
  EXPECT_EQ(atEnd, atPress);

  // Held from the start: one frame.
  RetraceClockRun run;
  run.keepShown = false;
  // The script never gets to 2,275, so Esc has to end this run. A count of 1 rather than 0 shows
  // that the key is looked at after a frame, not before the first.
  run.clock = {{1800, 1}};
  writeSprite(run);
  run.beforePart = [](pc::Machine& m) { m.keyboard().press(kEscMake); };
  ASSERT_EQ(run.run(parts::runClosingPart), 0);
  EXPECT_EQ(framesDrawn(), 1);
  EXPECT_EQ(run.blocksAfter, run.blocksBefore);
}

TEST(ClosingPart, EscReleasedOrAnotherKeyDoesNotEndIt) {
  struct Case {
    const char* name;
    std::function<void(pc::Keyboard&)> event;
  };
  const Case cases[] = {
      {"Esc pressed and released (81h)",
       [](pc::Keyboard& k) {
         k.press(kEscMake);
         k.release(kEscMake);
       }},
      {"Enter held", [](pc::Keyboard& k) { k.press(0x1C); }},
      {"space released", [](pc::Keyboard& k) { k.release(0x39); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [atEvent, atEnd] = runWithKey(c.event);
    ASSERT_GT(atEvent, 0);
    // Forty retraces lie between the event and the end; asking for 30 more frames leaves some
    // slack and still rules out an early stop.
    EXPECT_GE(atEnd, atEvent + 30);
  }
}

TEST(ClosingPart, AnEmptySpriteDrawsNoBlobsOnlyThePortrait) {
  std::vector<uint8_t> portrait(kPortraitBytes + 64, 0);
  screen::unpackPicture(assets::packedPicture, assets::kPackedPictureBytes, portrait.data(),
                        static_cast<uint32_t>(portrait.size()), kPortraitBytes);
  // With no blobs the smoke stays at 0 throughout, so the expected page is black apart from the
  // portrait, whose top-left corner is at column 175, row 60.
  std::vector<uint8_t> expected(64000, 0);
  for (int py = 0; py < kPortraitHeight; ++py)
    for (int px = 0; px < kPortraitWidth; ++px)
      expected[static_cast<size_t>((60 + py) * 320 + 175 + px)] =
          portrait[static_cast<size_t>(py * kPortraitWidth + px)];
  // The bottom border wins over the portrait wherever the two meet in row 199.
  for (int x = 0; x < 320; ++x) expected[static_cast<size_t>(199 * 320 + x)] = 0;

  auto run = [](const std::string& sprite) {
    auto r = std::make_unique<RetraceClockRun>();
    r->clock = {{1800, 40}, {2275, 1}};
    writeSprite(*r, sprite);
    EXPECT_EQ(r->run(parts::runClosingPart), 0);
    return r;
  };
  const auto empty = run(std::string(256, '\0'));
  const auto frames = drawnFrames(*empty);
  // Guards the loop below, which would pass without checking anything if no frames had been kept.
  ASSERT_GT(frames.size(), 20u);
  for (const parts_test::Shown* s : frames) ASSERT_EQ(s->pixels, expected) << s->ticks;

  // With a blob the smoke shows beside the portrait.
  const auto round = run(roundSprite());
  const auto withBlobs = drawnFrames(*round);
  ASSERT_GT(withBlobs.size(), 20u);
  EXPECT_NE(withBlobs.back()->pixels, expected);
  // The box stops at column 174, just left of the portrait, so any pixel counted here comes from
  // the smoke.
  EXPECT_GT(parts_test::countAtLeast(withBlobs.back()->pixels, 1, 60, 140, 100, 174), 0);
}

TEST(ClosingPart, AMissingOrShortSpriteFileEndsTheProgram) {
  struct Case {
    const char* name;
    std::function<void(RetraceClockRun&)> spoil;
    int error;
  };
  const Case cases[] = {
      {"no sprite file", [](RetraceClockRun& r) { std::filesystem::remove(r.dir / "plight.sci"); },
       2},
      {"255 bytes", [](RetraceClockRun& r) { r.writeFile("plight.sci", std::string(255, '\1')); },
       100},
      {"exactly 256 bytes", [](RetraceClockRun& r) { r.writeFile("plight.sci", roundSprite()); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RetraceClockRun run;
    // The clock starts past the end tick, so the run with a good file finishes quickly.
    run.clock = {{2276, 1}};
    writeSprite(run);
    // Spoiling comes after the good file is written, since it removes or replaces that file.
    c.spoil(run);
    run.run(parts::runClosingPart);
    if (c.error == 0) {
      EXPECT_EQ(run.exitCode, 0);
    } else {
      EXPECT_TRUE(run.endedWithFatal(c.error)) << run.exitCode;
    }
  }
  // 204,800 bytes hold three 64,000-byte pages and little more, too few for the part. The sprite
  // file is good here, so the error can only come from the heap.
  RetraceClockRun small(200 * 1024);
  small.clock = {{2276, 1}};
  writeSprite(small);
  small.run(parts::runClosingPart);
  EXPECT_TRUE(small.endedWithFatal(203));
}

}  // namespace
