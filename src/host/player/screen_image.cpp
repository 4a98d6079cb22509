#include "host/player/screen_image.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "assets/assets.hpp"

namespace host {

namespace {

bool textMode(uint8_t mode) {
  return mode <= 3 || mode == 7;
}

}  // namespace

void drawTextScreen(const uint8_t* text, int cursorRow, int cursorColumn, int64_t frame,
                    uint8_t* pixels) {
  const bool cursorLit = (frame / kCursorBlinkFrames) % 2 == 0;
  const bool blinkLit = (frame / kCharacterBlinkFrames) % 2 == 0;
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      const uint8_t ch = text[(row * kTextColumns + col) * 2];
      const uint8_t attr = text[(row * kTextColumns + col) * 2 + 1];
      const uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      const bool shown = blinkLit || (attr & 0x80) == 0;
      const bool cursor = cursorLit && row == cursorRow && col == cursorColumn;
      // The line-drawing characters C0h to DFh repeat their eighth column in the ninth, so
      // their lines join the next cell; every other character has a dark ninth column.
      const bool joins = ch >= 0xC0 && ch <= 0xDF;
      const uint8_t* glyph = assets::consoleFont + ch * kCellHeight;
      for (int y = 0; y < kCellHeight; ++y) {
        uint8_t* line = pixels + (row * kCellHeight + y) * kTextWidth + col * kCellWidth;
        const unsigned bits = shown ? glyph[y] : 0u;
        const unsigned dots = (bits << 1) | (joins ? bits & 1u : 0u);  // nine dots, bit 8 left
        const bool underline = cursor && y >= kCursorFirstLine && y <= kCursorLastLine;
        for (int x = 0; x < kCellWidth; ++x)
          line[x] = (underline || ((dots >> (kCellWidth - 1 - x)) & 1u) != 0) ? fg : bg;
      }
    }
  }
}

void screenImage(const pc::Frame& frame, ScreenImage& image) {
  image.palette = *frame.dac;
  image.text = textMode(frame.mode);
  if (!image.text) {
    image.width = 320;
    image.height = 200;
    image.pixels.assign(frame.pixels, frame.pixels + 64000);
    return;
  }
  image.width = kTextWidth;
  image.height = kTextHeight;
  image.pixels.resize(size_t(kTextWidth) * kTextHeight);
  drawTextScreen(frame.text, frame.cursorRow, frame.cursorColumn, frame.index, image.pixels.data());
}

PixelsPerUnit fourByThreeDensity(int width, int height) {
  // A pixel's width over its height is (4 / width) / (3 / height); the tag gives pixels per
  // unit, the inverse: 3 * width across for 4 * height down, in lowest terms.
  const uint32_t x = 3u * uint32_t(std::max(width, 1)), y = 4u * uint32_t(std::max(height, 1));
  const uint32_t g = std::gcd(x, y);
  return {x / g, y / g};
}

void FrameCopy::assign(const pc::Frame& f) {
  index = f.index;
  time = f.time;
  mode = f.mode;
  pixels.assign(f.pixels, f.pixels + 64000);
  text.assign(f.text, f.text + 4000);
  dac = *f.dac;
  cursorRow = f.cursorRow;
  cursorColumn = f.cursorColumn;
}

pc::Frame FrameCopy::view() const {
  pc::Frame f;
  f.index = index;
  f.time = time;
  f.mode = mode;
  f.pixels = pixels.data();
  f.dac = &dac;
  f.text = text.data();
  f.cursorRow = cursorRow;
  f.cursorColumn = cursorColumn;
  return f;
}

}  // namespace host
