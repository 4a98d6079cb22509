// Virtual time of the emulated PC: picoseconds since power-on, as a signed 64-bit count.
// Every periodic source computes the time of its k-th event from k with exact integer
// arithmetic, so nothing drifts however long the machine runs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

using Time = int64_t;  // picoseconds

inline constexpr Time kPicosPerMicro = 1'000'000;
inline constexpr Time kPicosPerMilli = 1'000'000'000;
inline constexpr Time kPicosPerSecond = 1'000'000'000'000;

// Time of event k of a source that runs at rate num/den events per second:
// floor(k * den * 1e12 / num). Computed in 128 bits.
constexpr Time eventTime(int64_t k, int64_t rateNum, int64_t rateDen) {
  return static_cast<Time>(static_cast<__int128>(k) * rateDen * kPicosPerSecond / rateNum);
}

// Index of the first event of such a source at or after time t.
constexpr int64_t firstEventAtOrAfter(Time t, int64_t rateNum, int64_t rateDen) {
  if (t <= 0) return 0;
  __int128 k =
      static_cast<__int128>(t) * rateNum / (static_cast<__int128>(rateDen) * kPicosPerSecond);
  while (eventTime(static_cast<int64_t>(k), rateNum, rateDen) < t) ++k;
  return static_cast<int64_t>(k);
}

}  // namespace pc
