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

void resetCommonState() {
  randomSeed = 0;
}

}  // namespace parts
