// What the monitor shows for a frame of the emulated PC, as an indexed picture with the DAC as
// palette: the 320 x 200 graphics screen, or the text screen as a VGA draws it, 80 x 25 cells
// of 9 x 16 dots (720 x 400) in plim's own 8 x 16 character set. Both fill a 4:3 screen: a
// graphics pixel is 5 wide for every 6 tall, a text dot 20 wide for every 27 tall.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/machine.hpp"

namespace host {

struct ScreenImage {
  int width = 320, height = 200;
  std::vector<uint8_t> pixels;
  std::array<std::array<uint8_t, 3>, 256> palette{};  // 6-bit components
  bool text = false;
};

void screenImage(const pc::Frame& frame, ScreenImage& image);

// The text screen's geometry and timing, as a VGA's mode 3 has them.
inline constexpr int kTextColumns = 80, kTextRows = 25;
inline constexpr int kCellWidth = 9, kCellHeight = 16;
inline constexpr int kTextWidth = kTextColumns * kCellWidth;       // 720
inline constexpr int kTextHeight = kTextRows * kCellHeight;        // 400
inline constexpr int kCursorFirstLine = 13, kCursorLastLine = 14;  // the BIOS's underline
// The VGA's blink counter: the cursor changes every 16 retraces, blinking characters (attribute
// bit 7) every 32; both start lit.
inline constexpr int kCursorBlinkFrames = 16, kCharacterBlinkFrames = 32;

// Draws 80 x 25 character/attribute pairs into `pixels` (kTextWidth x kTextHeight colour
// indices, attribute bits 0-3 the foreground, 4-6 the background, 7 blink) with the cursor at
// (cursorRow, cursorColumn) (none when the row is outside the screen), as shown on retrace
// `frame`.
void drawTextScreen(const uint8_t* text, int cursorRow, int cursorColumn, int64_t frame,
                    uint8_t* pixels);

// 8-bit value of a 6-bit DAC component.
constexpr uint8_t dacTo8(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The pixel aspect (as PNG's pHYs tag gives it: pixels per unit across and down) of a picture of
// this size that fills a 4:3 screen: 6:5 for 320 x 200 (pixels 5 wide for 6 tall), 27:20 for the
// 720 x 400 text screen, 1:1 for 1600 x 1200.
struct PixelsPerUnit {
  uint32_t x = 1, y = 1;
  bool operator==(const PixelsPerUnit&) const = default;
};
PixelsPerUnit fourByThreeDensity(int width, int height);

// A copy of a frame that outlives the machine's call (for other threads and later writing).
struct FrameCopy {
  int64_t index = 0;
  pc::Time time = 0;
  uint8_t mode = 3;
  std::vector<uint8_t> pixels, text;
  std::array<std::array<uint8_t, 3>, 256> dac{};
  int cursorRow = 0, cursorColumn = 0;

  void assign(const pc::Frame& f);
  pc::Frame view() const;
};

// After the program has ended the front ends go on showing the screen as it left it (the
// closing line on the text screen, as a DOS prompt would show it) for this long.
inline constexpr int kEndScreenMilliseconds = 1500;

}  // namespace host
