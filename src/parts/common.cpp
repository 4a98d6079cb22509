/*
 * Draws random numbers, rounds glow coordinates and keeps track of a part's heap blocks. Seeding
 * and drawing share one seed, so a draw depends on the draws made since the last seeding. Each
 * block is recorded with its size when taken, because releasing it needs both.
 */
#include "parts/common.hpp"

#include "platform/platform.hpp"

namespace parts {

void seedRandomFromTimeOfDay() {
  const pc::TimeOfDay now = demo::timeOfDay();
  const uint32_t low = uint32_t{now.hours} * 256 + now.minutes;
  const uint32_t high = uint32_t{now.seconds} * 256 + now.hundredths;
  commonState().randomSeed = (high << 16) | low;
}

uint16_t random(uint16_t n) {
  uint32_t& seed = commonState().randomSeed;
  seed = seed * 134775813u + 1u;
  // Scales the seed, as a fraction of 2^32, by n: seed 0x80000000 with n = 10 gives 5. With n = 0
  // the result is 0.
  return static_cast<uint16_t>((uint64_t{seed} * n) >> 32);
}

int16_t glowValue(const GlowTerm& term, long double C, long double S, long double spread) {
  long double value = 0;
  switch (term.trig) {
    case Trig::Cos:
      value = C;
      break;
    case Trig::Sin:
      value = S;
      break;
    case Trig::CosPlus2:
      value = C + 2;
      break;
    case Trig::SinPlus2:
      value = S + 2;
      break;
  }
  // A negative factor is the negated trig value times the factor: negation is exact.
  value = value * term.factor;
  if (term.timesSpread) value = value * spread;
  value = value + term.constant;
  return static_cast<int16_t>(nearest(value));
}

void* PartBlocks::takeBlock(uint32_t bytes, demo::Where w) {
  if (count_ == static_cast<int>(blocks_.size())) demo::fatalError(demo::kHeapOverflow, w);
  void* block = demo::allocate(bytes, w);
  blocks_[static_cast<size_t>(count_++)] = {block, bytes};
  return block;
}

void PartBlocks::giveBack(demo::Where w) {
  while (count_ > 0) {
    // The count drops with each block, so a second call releases nothing.
    const Block& b = blocks_[static_cast<size_t>(--count_)];
    demo::release(b.address, b.bytes, w);
  }
}

}  // namespace parts
