// VGA: video memory, the DAC and the input status register, with the display timing of the
// 320 x 200 mode (25.175 MHz dot clock, 800 dots x 449 lines a frame, about 70.086 Hz).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/time.hpp"

namespace pc {

class Vga {
 public:
  static constexpr int64_t kDotClock = 25'175'000;  // dots per second
  static constexpr int64_t kDotsPerLine = 800;
  static constexpr int64_t kLinesPerFrame = 449;
  static constexpr int64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
  static constexpr int64_t kRetraceStartLine = 412;  // vertical sync pulse, 2 lines long
  static constexpr int64_t kRetraceLines = 2;

  Vga();

  // Start and end of the vertical retrace of frame k.
  static Time retraceStart(int64_t frame);
  static Time retraceEnd(int64_t frame);
  static bool inRetrace(Time t);
  // The first retrace start or end strictly after t.
  static Time nextEdgeAfter(Time t);
  // Number of the first frame whose retrace starts strictly after t.
  static int64_t nextFrameAfter(Time t);

  uint8_t* memory() { return memory_.data(); }          // A000:0000, 64 KiB
  uint8_t* textMemory() { return text_.data(); }        // B800:0000, 80 x 25 x 2
  using Dac = std::array<std::array<uint8_t, 3>, 256>;  // 6-bit components
  const Dac& dac() const { return dac_; }
  // Sets one entry directly, as a state the program finds at start (tests); the program itself
  // writes the DAC through its ports.
  void setDacEntry(int index, const std::array<uint8_t, 3>& entry) {
    dac_[static_cast<size_t>(index)] = entry;
  }

  // Port side: 3C7h, 3C8h, 3C9h and 3DAh.
  bool claims(uint16_t port) const {
    return port == 0x3C7 || port == 0x3C8 || port == 0x3C9 || port == 0x3DA;
  }
  uint8_t in(uint16_t port, Time now);
  void out(uint16_t port, uint8_t value);

  // The last value read from 3DAh (for the polling rule).
  int lastStatus() const { return lastStatus_; }
  void setLastStatus(int s) { lastStatus_ = s; }

  void loadDefaultPalette(uint8_t mode);

 private:
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> text_;
  Dac dac_{};
  uint8_t writeIndex_ = 0, writeComponent_ = 0;
  uint8_t readIndex_ = 0, readComponent_ = 0;
  std::array<uint8_t, 3> pending_{};
  int lastStatus_ = -1;
};

}  // namespace pc
