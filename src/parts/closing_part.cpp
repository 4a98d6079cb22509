// The closing part: two white blobs circle near the middle and leave smoke that swells and
// fades, made by feeding each frame back into the next through a slight zoom and a blur.
// The portrait stands in front at the lower right; "i am hungry" from 110 s, then everything
// but the text colours goes black for two epitaphs. Ends after 125 s, or when Esc is held.
#include "parts/closing_part.hpp"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "assets/assets.hpp"
#include "parts/common.hpp"
#include "platform/platform.hpp"
#include "screen/pictures.hpp"
#include "screen/screen.hpp"
#include "screen/text.hpp"

namespace parts::closing {

namespace {

constexpr std::string_view kSpriteFile = "plight.sci";

// Scene times in seconds.
constexpr long double kHungryAfter = 110.0L;
constexpr long double kBlackoutAfter = 115.0L;
constexpr long double kFirstEpitaphAfter = 118.0L;
constexpr long double kSecondEpitaphAfter = 121.0L;
constexpr long double kSecondEpitaphUntil = 124.0L;
constexpr long double kEndAfter = 125.0L;

// Entries 0 to 251 go black; 252 to 255 are the font's.
constexpr int kLastBlackedOut = 251;

void text(int x, int y, std::string_view line) {
  State& s = state();
  screen::drawText(x, y, line, s.fontSheet, s.displayPage, screen::TextForm::OddRows);
}

void blackOut() {
  for (int e = 0; e <= kLastBlackedOut; ++e) screen::setDacEntry(static_cast<uint16_t>(e), 0, 0, 0);
}

// The picture's palette, entry 0 black, then the font colours 252 to 255.
void setPalette() {
  for (int e = 0; e < 256; ++e) {
    const uint8_t* c = assets::picturePalette + 3 * e;
    screen::setDacEntry(static_cast<uint16_t>(e), c[0], c[1], c[2]);
  }
  screen::setDacEntry(0, 0, 0, 0);
  screen::setFontColours(252);
}

// Text and palette by the scene time; every test reads the clock afresh.
void wordsAndPalette() {
  if (sceneTime() > kHungryAfter && sceneTime() < kBlackoutAfter) text(3, 4, "i am hungry");
  if (sceneTime() > kBlackoutAfter && sceneTime() < kSecondEpitaphAfter) {
    blackOut();
    if (sceneTime() > kFirstEpitaphAfter) {
      text(1, 130, "plim died three");
      text(1, 150, "years later of a");
      text(1, 170, "food overdose");
    }
  }
  if (sceneTime() > kSecondEpitaphAfter && sceneTime() < kSecondEpitaphUntil) {
    blackOut();
    text(1, 130, "his spirit will");
    text(1, 150, "always live among");
    text(1, 170, "us");
  }
}

}  // namespace

void buildZoomTables(ZoomTables& tables) {
  for (int x = 0; x < 320; ++x)
    tables.column[x] =
        static_cast<uint16_t>(nearest(static_cast<long double>(x) / 319.0L * 269.0L + 25.0L));
  for (int y = 0; y < 200; ++y)
    tables.row[y] = static_cast<uint16_t>(
        nearest(static_cast<long double>(y) / 199.0L * 149.0L + 25.0L) * screen::kWidth);
}

void blobPositions(uint16_t n, BlobPosition& first, BlobPosition& second) {
  const long double pi = std::numbers::pi_v<long double>;
  const long double a1 = (static_cast<long double>(n) + 100.0L * pi) / 3.0L;
  const long double a2 = (static_cast<long double>(n) + 100.0L * pi - 2.0L * pi) / 3.0L;
  first.x = static_cast<int16_t>(nearest(std::cos(a1) * 80.0L + 140.0L));
  first.y = static_cast<int16_t>(nearest(std::sin(a1) * 40.0L + 115.0L));
  second.x = static_cast<int16_t>(nearest(std::cos(a2) * 80.0L + 140.0L));
  second.y = static_cast<int16_t>(nearest(std::sin(a2) * 40.0L + 115.0L));
}

void zoomSmoke(const uint8_t* feedbackPage, const ZoomTables& tables, uint8_t* zoomPage) {
  for (int y = 0; y < screen::kHeight; ++y) {
    const uint8_t* source = feedbackPage + tables.row[y];
    uint8_t* out = zoomPage + y * screen::kWidth;
    if (y > 0 && y + 1 < screen::kHeight && tables.row[y] == tables.row[y - 1]) {
      // The source row of the row above: the same bytes, one row further on.
      std::memcpy(out + 1, out + 1 - screen::kWidth, screen::kWidth);
      continue;
    }
    // The last pair's second byte runs onto column 0 of the next row; past the page's last
    // row it is not written.
    const int pairs = y + 1 < screen::kHeight ? screen::kWidth / 2 : screen::kWidth / 2 - 1;
    for (int j = 0; j < 2 * pairs; j += 2) {
      const uint8_t v = source[tables.column[j]];
      out[j + 1] = v;
      out[j + 2] = v;
    }
    if (pairs < screen::kWidth / 2)
      out[screen::kWidth - 1] = source[tables.column[screen::kWidth - 2]];
  }
}

void drawBlob(const uint8_t* glowSprite, BlobPosition at, uint8_t* zoomPage) {
  const int top = at.y / 3 + 53;
  const int left = at.x / 3 + 92;
  for (int r = 0; r < kSpriteSide; ++r)
    for (int s = 0; s < kSpriteSide; ++s) {
      if (glowSprite[r * kSpriteSide + s] == 0) continue;
      const int row = top + r, column = left + s;
      // The blobs' ellipse keeps them well inside; a pixel off the page is dropped.
      if (row < 0 || row >= screen::kHeight || column < 0 || column >= screen::kWidth) continue;
      zoomPage[row * screen::kWidth + column] = kBlobColour;
    }
}

void smoothSmoke(const uint8_t* __restrict zoomPage, uint8_t* __restrict displayPage) {
  constexpr int kWidth = screen::kWidth, kLastRow = screen::kPageBytes - kWidth;
  auto smooth = [](int sum) { return static_cast<uint8_t>(sum / 4 > 0 ? sum / 4 - 1 : 0); };
  auto at = [zoomPage](int k) -> int { return k >= 0 && k < screen::kPageBytes ? zoomPage[k] : 0; };
  auto edgeRow = [&](int from) {
    for (int k = from; k < from + kWidth; ++k)
      displayPage[k] = smooth(at(k - 1) + at(k + 1) + at(k - kWidth) + at(k + kWidth));
  };
  // Only the first and the last row have neighbours off the page.
  edgeRow(0);
  // In 16-bit arithmetic (a sum is at most 1,020), which the compiler vectorises eight wide.
  for (int k = kWidth; k < kLastRow; ++k) {
    const auto sum = static_cast<uint16_t>(zoomPage[k - 1] + zoomPage[k + 1] +
                                           zoomPage[k - kWidth] + zoomPage[k + kWidth]);
    const auto quarter = static_cast<uint16_t>(sum >> 2);
    displayPage[k] = static_cast<uint8_t>(quarter > 0 ? quarter - 1 : 0);
  }
  edgeRow(kLastRow);
}

void drawPortrait(const uint8_t* __restrict portrait, uint8_t* __restrict displayPage) {
  for (int py = 0; py < kPortraitHeight; ++py) {
    uint8_t* out = displayPage + (kPortraitRow + py) * screen::kWidth + kPortraitColumn;
    const uint8_t* in = portrait + py * kPortraitWidth;
    for (int px = 0; px < kPortraitWidth; ++px) {
      const uint8_t p = in[px], d = out[px];
      out[px] = p != 0 ? p : d;
    }
  }
}

void blackBorders(uint8_t* displayPage) {
  for (int k = 0; k < 2 * screen::kWidth; ++k) displayPage[k] = 0;
  for (int k = 199 * screen::kWidth; k < screen::kPageBytes; ++k) displayPage[k] = 0;
  for (int y = 0; y < screen::kHeight; ++y) {
    displayPage[y * screen::kWidth] = 0;
    displayPage[y * screen::kWidth + 1] = 0;
  }
}

uint8_t readKeyboardPort() {
  return demo::machine().inb(0x60);
}

uint16_t framesDrawn() {
  return state().n;
}

}  // namespace parts::closing

namespace parts {

void runClosingPart() {
  using namespace closing;
  State& s = state();

  screen::setVideoMode(0x13);
  s.feedbackPage = s.blocks.take(screen::kPageBytes);
  s.zoomPage = s.blocks.take(screen::kPageBytes);
  s.displayPage = s.blocks.take(screen::kPageBytes);
  s.portrait = s.blocks.take(kPortraitBytes);
  s.glowSprite = s.blocks.take(kSpriteBytes);
  s.fontSheet = s.blocks.take(screen::kFontSheetBufferBytes);
  s.zoom = s.blocks.take<ZoomTables>(sizeof(ZoomTables));
  screen::clearPage(s.feedbackPage, 0);
  screen::clearPage(s.zoomPage, 0);
  screen::clearPage(s.displayPage, 0);

  screen::unpackFontSheet(s.fontSheet);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kSheetBytes);
  buildZoomTables(*s.zoom);
  screen::readFileTail(kSpriteFile, kSpriteBytes, s.glowSprite);
  // A run that crosses the portrait's end is cut at the buffer's end.
  screen::unpackPicture(assets::packedPicture, assets::kPackedPictureBytes, s.portrait,
                        kPortraitBytes, kPortraitBytes);
  demo::machine().spend(pc::cost::Work::UnpackedByte, kPortraitBytes);
  setPalette();

  for (;;) {
    ++s.n;
    blobPositions(s.n, s.blob1, s.blob2);
    zoomSmoke(s.feedbackPage, *s.zoom, s.zoomPage);
    drawBlob(s.glowSprite, s.blob1, s.zoomPage);
    drawBlob(s.glowSprite, s.blob2, s.zoomPage);
    smoothSmoke(s.zoomPage, s.displayPage);
    screen::copyPage(s.displayPage, s.feedbackPage);
    drawPortrait(s.portrait, s.displayPage);
    wordsAndPalette();
    blackBorders(s.displayPage);
    screen::showPage(s.displayPage);
    screen::waitVerticalRetrace(screen::RetraceWait::InProgress);
    if (sceneTime() > kEndAfter || readKeyboardPort() == kEscMake) break;
  }

  s.blocks.giveBack();
  s.feedbackPage = s.zoomPage = s.displayPage = s.portrait = s.glowSprite = s.fontSheet = nullptr;
  s.zoom = nullptr;
}

}  // namespace parts
