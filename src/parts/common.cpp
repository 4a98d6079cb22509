#include "parts/common.hpp"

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
