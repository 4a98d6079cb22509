#include "screen/screen.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pc/bios.hpp"
#include "platform/platform.hpp"

namespace screen {

void setVideoMode(uint8_t mode) {
  demo::machine().bios().setVideoMode(mode);
}

void setDacEntry(uint16_t index, uint16_t red, uint16_t green, uint16_t blue) {
  auto& m = demo::machine();
  m.outb(0x3C8, static_cast<uint8_t>(index));
  m.outb(0x3C9, static_cast<uint8_t>(red));
  m.outb(0x3C9, static_cast<uint8_t>(green));
  m.outb(0x3C9, static_cast<uint8_t>(blue));
}

void readDacPalette(Palette& palette) {
  auto& m = demo::machine();
  for (int i = 0; i < 256; ++i) {
    m.outb(0x3C7, static_cast<uint8_t>(i));
    palette[i][0] = m.inb(0x3C9);
    palette[i][1] = m.inb(0x3C9);
    palette[i][2] = m.inb(0x3C9);
  }
}

void waitVerticalRetrace(RetraceWait form) {
  auto& m = demo::machine();
  if (form == RetraceWait::StartOfNext) {
    while (m.inb(0x3DA) & 0x08) {
    }
  }
  while (!(m.inb(0x3DA) & 0x08)) {
  }
}

void clearPage(uint8_t* page, uint8_t value) {
  std::memset(page, value, kPageBytes);
}

void copyPage(const uint8_t* source, uint8_t* destination) {
  std::memcpy(destination, source, kPageBytes);
}

void showPage(const uint8_t* page) {
  demo::machine().copyToVideoMemory(page, 0, kPageBytes);
}

void underlayPage(const uint8_t* __restrict source, uint8_t* __restrict destination) {
  // Every byte is written, with itself where it is not 0: a select the compiler vectorises.
  for (int i = 0; i < kPageBytes; ++i) {
    const uint8_t s = source[i], d = destination[i];
    destination[i] = d == 0 ? s : d;
  }
}

namespace {

template <Combine rule>
inline uint8_t combine(uint8_t d, uint8_t s) {
  // The light levels add 16 where the source reaches them, without a branch.
  if constexpr (rule == Combine::Level1) return uint8_t(d + 16 * (s >= 1));
  if constexpr (rule == Combine::Level2) return uint8_t(d + 16 * (s >= 2));
  if constexpr (rule == Combine::Level3) return uint8_t(d + 16 * (s >= 3));
  if constexpr (rule == Combine::Saturating) {
    uint8_t sum = uint8_t(d + s);
    return sum > 15 ? uint8_t(15) : sum;
  }
  if constexpr (rule == Combine::Story) {
    if (d < 128) {
      if (s < 32) {
        uint8_t sum = uint8_t(d + s);
        return sum < 32 ? sum : uint8_t(32);
      }
      return d;
    }
    if (s == 0) return d;
    if (s <= 3) return d <= 192 ? uint8_t(d + 64) : d;
    return uint8_t(2 * s);
  }
  return d;
}

// The light levels only add 16 or 0 to a page byte: the amounts that one source row gives can
// be worked out once for all the page rows that fall on it, and added 16 bytes at a time.
template <Combine rule>
constexpr bool kAddsLevels =
    rule == Combine::Level1 || rule == Combine::Level2 || rule == Combine::Level3;
constexpr int kMaxAmounts = 1024;

void addAmounts(uint8_t* out, const uint8_t* amounts, int count) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    Bytes d, a;
    std::memcpy(&d, out + i, sizeof d);
    std::memcpy(&a, amounts + i, sizeof a);
    d += a;
    std::memcpy(out + i, &d, sizeof d);
  }
  for (; i < count; ++i) out[i] = static_cast<uint8_t>(out[i] + amounts[i]);
}

template <Combine rule>
void blit(int x0, int y0, uint16_t width, uint16_t height, uint16_t sourceWidth,
          uint16_t sourceLastRow, const uint8_t* source, uint8_t* destination) {
  // 8.8 fixed-point steps in 16-bit unsigned arithmetic.
  const uint16_t stepX = static_cast<uint16_t>(((sourceWidth * 64u) & 0xFFFF) / width * 4u);
  const uint16_t stepY =
      static_cast<uint16_t>(((sourceLastRow * 64u) & 0xFFFF) / (height - 1u) * 4u);
  // Amounts are kept only for rows drawn whole, and not when the source bytes that the steps
  // can reach (rows and columns 0 to 255) lie in the page (the drawing would change them).
  uint8_t amounts[kMaxAmounts];
  int amountsRow = -1;
  const auto sourceAt = reinterpret_cast<uintptr_t>(source);
  const auto pageAt = reinterpret_cast<uintptr_t>(destination);
  const bool keepAmounts =
      kAddsLevels<rule> && width <= kMaxAmounts &&
      (sourceAt + uintptr_t{256} * sourceWidth + 256 <= pageAt || pageAt + kPageBytes <= sourceAt);
  uint16_t accY = 0;
  for (int r = 0; r + 1 < height; ++r) {
    accY = static_cast<uint16_t>(accY + stepY);
    const int sourceRow = accY >> 8;
    const uint8_t* row = source + sourceRow * sourceWidth;
    int y = y0 + r;
    if (y < 0 || y >= kHeight) continue;  // rows outside the page are dropped
    // Columns off the side run on into the neighbouring row; bytes before the page's start
    // or past its end are dropped.
    const long start = long{y} * kWidth + x0;
    const long first = std::max(0L, -start);
    const long last = std::min(long{width}, kPageBytes - start);
    if (keepAmounts && first == 0 && last == width) {
      if (sourceRow != amountsRow) {
        uint16_t accX = 0;
        for (int i = 0; i < width; ++i) {
          amounts[i] = combine<rule>(0, row[accX >> 8]);
          accX = static_cast<uint16_t>(accX + stepX);
        }
        amountsRow = sourceRow;
      }
      addAmounts(destination + start, amounts, width);
      continue;
    }
    uint16_t accX = static_cast<uint16_t>(first * stepX);
    for (long i = first; i < last; ++i) {
      destination[start + i] = combine<rule>(destination[start + i], row[accX >> 8]);
      accX = static_cast<uint16_t>(accX + stepX);
    }
  }
}

}  // namespace

void blitScaled(int x0, int y0, uint16_t width, uint16_t height, uint16_t sourceWidth,
                uint16_t sourceLastRow, const uint8_t* source, uint8_t* destination, Combine rule) {
  if (width < 1 || height < 2) return;
  using Blit = void (*)(int, int, uint16_t, uint16_t, uint16_t, uint16_t, const uint8_t*, uint8_t*);
  Blit blitWith = blit<Combine::Story>;
  switch (rule) {
    case Combine::Level1:
      blitWith = blit<Combine::Level1>;
      break;
    case Combine::Level2:
      blitWith = blit<Combine::Level2>;
      break;
    case Combine::Level3:
      blitWith = blit<Combine::Level3>;
      break;
    case Combine::Saturating:
      blitWith = blit<Combine::Saturating>;
      break;
    case Combine::Story:
      blitWith = blit<Combine::Story>;
      break;
  }
  blitWith(x0, y0, width, height, sourceWidth, sourceLastRow, source, destination);
}

}  // namespace screen
