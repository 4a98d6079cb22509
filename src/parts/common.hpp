// Helpers that every demo part shares: the random generator with its 32-bit seed, scene time
// from the demo clock, and rounding to the nearest whole number.
#pragma once
#include <array>
#include <cstdint>

#include "engine3d/real48.hpp"
#include "platform/platform.hpp"
#include "platform/state.hpp"
#include "timer/timer.hpp"

namespace parts {

// Global state of the helpers.
struct CommonState {
  // The generator's seed. Zero when the program starts; each part seeds it where it needs to.
  uint32_t randomSeed = 0;
};
inline CommonState& commonState() {
  return demo::state<CommonState>();
}

// Seeds from the time of day: hours * 256 + minutes in the low 16 bits, seconds * 256 +
// hundredths in the high 16 bits.
void seedRandomFromTimeOfDay();

// A whole number from 0 to n - 1: seed = seed * 134775813 + 1 (mod 2^32), then the high 32
// bits of seed * n.
uint16_t random(uint16_t n);

// Seconds per clock tick: the extended-precision value just above 1/18.2. The nearest one
// lies below 1/18.2 and makes 728 ticks come out as exactly 40 s; this one puts every exact
// multiple of 18.2 that a scene starts on (728 = 40 s, 910 = 50 s) a hair after the second,
// so "after 40 s" already holds at 728 ticks.
inline constexpr long double kSecondsPerTick = 0xe.10e10e10e10e10fp-8L;

// Scene time in seconds for a clock reading, in extended precision.
inline long double sceneSeconds(uint32_t ticks) {
  return static_cast<long double>(ticks) * kSecondsPerTick;
}

// Scene time now: the demo clock read afresh.
inline long double sceneTime() {
  return sceneSeconds(timer::readClockTicks());
}

// Rounds to the nearest whole number, ties to even (the engine's one rounding rule).
inline int32_t nearest(long double x) {
  return engine3d::nearest32(x);
}

// The value a real variable holds once stored: the six-byte real format keeps a 40-bit
// significand (rounded to nearest, ties to even) and flushes magnitudes below 2^-128 to 0.
// The parts compute in extended precision and store their real variables through this.
inline long double storeReal(long double x) {
  return engine3d::roundReal48(x);
}

// One coordinate of a glow spot, formed in extended precision in this order: the cosine or
// sine of the part's swirl angle (or that plus 2), times the signed factor, times the spread
// when the term has it, plus the constant; then rounded to the nearest whole number.
enum class Trig : uint8_t { Cos, Sin, CosPlus2, SinPlus2 };
struct GlowTerm {
  Trig trig;
  long double factor;
  long double constant = 0;
  bool timesSpread = false;
};
int16_t glowValue(const GlowTerm& term, long double C, long double S, long double spread = 1);

// The memory blocks a part takes from the DOS heap when it starts. giveBack returns every
// one, block by block with its own size, last taken first.
class PartBlocks {
 public:
  template <typename T = uint8_t>
  T* take(uint32_t bytes, demo::Where w = demo::Where::current()) {
    return static_cast<T*>(takeBlock(bytes, w));
  }
  void giveBack(demo::Where w = demo::Where::current());
  int count() const { return count_; }

 private:
  void* takeBlock(uint32_t bytes, demo::Where w);
  struct Block {
    void* address;
    uint32_t bytes;
  };
  std::array<Block, 32> blocks_{};
  int count_ = 0;
};

}  // namespace parts
