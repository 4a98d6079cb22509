// VGA screen primitives: mode switch, DAC access, retrace waits, page clear, copy, underlay
// and the scaled blit with its combine rules. Every part calls these; variants are
// parameters, not copies.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace screen {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr int kPageBytes = kWidth * kHeight;

// 320 x 200 palette indices, rows top to bottom.
using Page = uint8_t[kPageBytes];
// 256 entries of red, green, blue, 0 to 63 each.
struct Palette {
  std::array<std::array<uint8_t, 3>, 256> entries{};
  std::array<uint8_t, 3>& operator[](int i) { return entries[static_cast<size_t>(i)]; }
  const std::array<uint8_t, 3>& operator[](int i) const { return entries[static_cast<size_t>(i)]; }
};
static_assert(sizeof(Palette) == 768);

void setVideoMode(uint8_t mode);
// Sends the low byte of each value unchanged.
void setDacEntry(uint16_t index, uint16_t red, uint16_t green, uint16_t blue);
void readDacPalette(Palette& palette);

enum class RetraceWait {
  StartOfNext,  // waits while in retrace, then until the next one starts
  InProgress,   // returns as soon as a retrace is in progress (the closing part's form)
};
void waitVerticalRetrace(RetraceWait form = RetraceWait::StartOfNext);

void clearPage(uint8_t* page, uint8_t value);
void copyPage(const uint8_t* source, uint8_t* destination);
void showPage(const uint8_t* page);  // to the screen at A000:0000
void underlayPage(const uint8_t* source, uint8_t* destination);

enum class Combine {
  Level1,  // title light layers: source >= level adds 16
  Level2,
  Level3,
  Saturating,  // object glow: (destination + source) mod 256, at most 15
  Story,       // story glow and frame rule
};
void blitScaled(int x0, int y0, uint16_t width, uint16_t height, uint16_t sourceWidth,
                uint16_t sourceLastRow, const uint8_t* source, uint8_t* destination, Combine rule);

}  // namespace screen
