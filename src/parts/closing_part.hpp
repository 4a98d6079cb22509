// The closing part's own steps, open to tests: two blobs whose smoke is fed back through a
// slight zoom and a blur, the portrait in front, the last words, and Esc.
#pragma once
#include <cstdint>

#include "parts/common.hpp"
#include "platform/state.hpp"
#include "screen/screen.hpp"

namespace parts::closing {

inline constexpr int kPortraitWidth = 136;
inline constexpr int kPortraitHeight = 140;
inline constexpr uint16_t kPortraitBytes = kPortraitWidth * kPortraitHeight;  // 19,040
inline constexpr int kPortraitColumn = 175;
inline constexpr int kPortraitRow = 60;
inline constexpr int kSpriteSide = 16;
inline constexpr uint32_t kSpriteBytes = kSpriteSide * kSpriteSide;
inline constexpr uint8_t kBlobColour = 24;
inline constexpr uint8_t kEscMake = 0x01;

// Source column of the zoom for each screen column, and source row times 320 for each row.
struct ZoomTables {
  uint16_t column[320];
  uint16_t row[200];
};
void buildZoomTables(ZoomTables& tables);

struct BlobPosition {
  int16_t x, y;
};
// The two blobs in frame n (counted from 1).
void blobPositions(uint16_t n, BlobPosition& first, BlobPosition& second);

// The smoke of the last frame through the zoom: each source pixel covers two screen pixels,
// starting one column to the right.
void zoomSmoke(const uint8_t* feedbackPage, const ZoomTables& tables, uint8_t* zoomPage);
// Sets every non-zero sprite pixel of a blob at (x, y) to colour 24.
void drawBlob(const uint8_t* glowSprite, BlobPosition at, uint8_t* zoomPage);
// display[k] = (sum of the four neighbours of zoom[k]) div 4 - 1, at least 0; neighbours
// outside the page count as 0.
void smoothSmoke(const uint8_t* zoomPage, uint8_t* displayPage);
// The portrait's non-zero pixels at columns 175 to 310, rows 60 to 199.
void drawPortrait(const uint8_t* portrait, uint8_t* displayPage);
// Rows 0, 1 and 199 and columns 0 and 1 of every row to 0.
void blackBorders(uint8_t* displayPage);

// One read of the keyboard controller's data port: the last scan code sent.
uint8_t readKeyboardPort();

// Frames drawn so far, for tests.
uint16_t framesDrawn();

// The part's global data.
struct State {
  PartBlocks blocks;
  uint8_t* feedbackPage;
  uint8_t* zoomPage;
  uint8_t* displayPage;
  uint8_t* portrait;
  uint8_t* glowSprite;
  uint8_t* fontSheet;
  ZoomTables* zoom;
  uint16_t n;  // frames drawn
  BlobPosition blob1, blob2;
};
inline State& state() {
  return demo::state<State>();
}

}  // namespace parts::closing

namespace parts {
// The part's step in the show: runs the part from its start to its end.
void runClosingPart();
}  // namespace parts
