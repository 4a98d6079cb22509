#include "pc/vga.hpp"

namespace pc {

namespace {
// Time of a dot count since power-on.
Time dotTime(int64_t dots) {
  return eventTime(dots, Vga::kDotClock, 1);
}
}  // namespace

Vga::Vga() : memory_(65536, 0), text_(80 * 25 * 2, 0) {
  for (size_t i = 0; i < text_.size(); i += 2) {
    text_[i] = ' ';
    text_[i + 1] = 0x07;
  }
  loadDefaultPalette(3);
}

Time Vga::retraceStart(int64_t frame) {
  return dotTime(frame * kDotsPerFrame + kRetraceStartLine * kDotsPerLine);
}

Time Vga::retraceEnd(int64_t frame) {
  return dotTime(frame * kDotsPerFrame + (kRetraceStartLine + kRetraceLines) * kDotsPerLine);
}

int64_t Vga::nextFrameAfter(Time t) {
  // Frames whose retrace starts before or at t are behind us.
  int64_t k = firstEventAtOrAfter(t < 0 ? 0 : t, kDotClock, kDotsPerFrame);
  if (k > 0) --k;
  while (retraceStart(k) <= t) ++k;
  return k;
}

bool Vga::inRetrace(Time t) {
  int64_t k = nextFrameAfter(t) - 1;
  return k >= 0 && t >= retraceStart(k) && t < retraceEnd(k);
}

Time Vga::nextEdgeAfter(Time t) {
  int64_t k = nextFrameAfter(t);
  if (k > 0 && retraceEnd(k - 1) > t) return retraceEnd(k - 1);
  return retraceStart(k);
}

uint8_t Vga::in(uint16_t port, Time now) {
  switch (port) {
    case 0x3DA:
      // Bit 3: vertical retrace; bit 0 (display disabled) follows it, as blanking covers it.
      return inRetrace(now) ? 0x09 : 0x00;
    case 0x3C9: {
      uint8_t v = dac_[readIndex_][readComponent_];
      if (++readComponent_ == 3) {
        readComponent_ = 0;
        ++readIndex_;
      }
      return v;
    }
    case 0x3C7:
      return 0x00;  // DAC state: the last index was written to the read port
    case 0x3C8:
      return writeIndex_;
    default:
      return 0xFF;
  }
}

void Vga::out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C8:
      writeIndex_ = value;
      writeComponent_ = 0;
      break;
    case 0x3C7:
      readIndex_ = value;
      readComponent_ = 0;
      break;
    case 0x3C9:
      // The DAC keeps 6 bits of each component; an entry changes once all three arrived.
      pending_[writeComponent_] = value & 0x3F;
      if (++writeComponent_ == 3) {
        dac_[writeIndex_] = pending_;
        writeComponent_ = 0;
        ++writeIndex_;
      }
      break;
    default:
      break;
  }
}

void Vga::loadDefaultPalette(uint8_t mode) {
  // The 16 EGA colours come first in both modes.
  static constexpr uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (auto& e : dac_) e = {0, 0, 0};
  for (int i = 0; i < 16; ++i) dac_[i] = {kEga[i][0], kEga[i][1], kEga[i][2]};
  if (mode != 0x13) return;
  // Mode 13h: a grey ramp, then 24-step hue circles at three intensities and three
  // saturations, then eight black entries.
  static constexpr uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                        28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) dac_[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  // Component steps from low to high for each (intensity, saturation) pair.
  static constexpr uint8_t kSteps[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int index = 32;
  for (const auto& s : kSteps) {
    const uint8_t lo = s[0], hi = s[4];
    // Blue, magenta, red, yellow, green, cyan and back: one component moves at a time.
    for (int h = 0; h < 24; ++h) {
      int phase = h / 4, step = h % 4;
      uint8_t up = s[step], down = s[4 - step];
      uint8_t r = lo, g = lo, b = lo;
      switch (phase) {
        case 0:
          r = up;
          g = lo;
          b = hi;
          break;
        case 1:
          r = hi;
          g = lo;
          b = down;
          break;
        case 2:
          r = hi;
          g = up;
          b = lo;
          break;
        case 3:
          r = down;
          g = hi;
          b = lo;
          break;
        case 4:
          r = lo;
          g = hi;
          b = up;
          break;
        default:
          r = lo;
          g = down;
          b = hi;
          break;
      }
      dac_[index++] = {r, g, b};
    }
  }
}

}  // namespace pc
