#include "parts/common.hpp"

#include <cmath>

#include "demo/platform.hpp"

namespace parts {

uint32_t randomSeed = 0;

void seedRandomFromTimeOfDay() {
  const pc::TimeOfDay now = demo::timeOfDay();
  const uint32_t low = uint32_t{now.hours} * 256 + now.minutes;
  const uint32_t high = uint32_t{now.seconds} * 256 + now.hundredths;
  randomSeed = (high << 16) | low;
}

uint16_t random(uint16_t n) {
  randomSeed = randomSeed * 134775813u + 1u;
  return static_cast<uint16_t>((uint64_t{randomSeed} * n) >> 32);
}

int32_t nearest(long double x) {
  // The default rounding mode rounds ties to even.
  return static_cast<int32_t>(std::llrint(x));
}

long double storeReal(long double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  int exponent = 0;
  const long double fraction = std::frexp(x, &exponent);  // 0.5 <= |fraction| < 1
  const long double kept = std::nearbyint(std::ldexp(fraction, 40));
  const long double stored = std::ldexp(kept, exponent - 40);
  // Exponent byte 1 is the smallest: 2^(1 - 129) is the least normal magnitude.
  return std::fabs(stored) < std::ldexp(1.0L, -128) ? 0.0L : stored;
}

void* PartBlocks::takeBlock(uint32_t bytes, demo::Where w) {
  if (count_ == static_cast<int>(blocks_.size())) demo::fatalError(demo::kHeapOverflow, w);
  void* block = demo::allocate(bytes, w);
  blocks_[static_cast<size_t>(count_++)] = {block, bytes};
  return block;
}

void PartBlocks::giveBack(demo::Where w) {
  while (count_ > 0) {
    const Block& b = blocks_[static_cast<size_t>(--count_)];
    demo::release(b.address, b.bytes, w);
  }
}

void resetCommonState() {
  randomSeed = 0;
}

}  // namespace parts
