// What the monitor shows for a frame of the emulated PC, as an indexed picture: the 320 x 200
// graphics screen with the DAC as palette, or the 80 x 25 text screen drawn at 640 x 400 with
// plim's own console font. Both fill a 4:3 screen, with pixels 5 wide for every 6 tall.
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

// 8-bit value of a 6-bit DAC component.
constexpr uint8_t dacTo8(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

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
