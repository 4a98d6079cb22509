// Arithmetic of the coprocessor's extended format (64-bit mantissa, each result rounded to
// nearest, ties to even) in integers, for machines whose long double is another format
// (WebAssembly's is IEEE quad precision): there the projection works out its three steps with
// these, so that every point lands on the same pixel as on the coprocessor. Only finite values
// far inside the exponent range occur (no infinities, NaNs or subnormals).
#pragma once
#include <cmath>
#include <cstdint>

namespace engine3d::extended {

struct Extended {
  bool negative = false;
  uint64_t mantissa = 0;  // bit 63 set
  int exponent = 0;       // value = mantissa * 2^exponent

  static Extended ofInt(int32_t v) {
    uint64_t m = static_cast<uint64_t>(v < 0 ? -int64_t{v} : int64_t{v});
    int shift = __builtin_clzll(m);
    return {v < 0, m << shift, -shift};
  }
  // Exact for a long double of at most 64 significant bits (the zoom, a six-byte real).
  static Extended of(long double v) {
    int k = 0;
    long double m = std::frexp(std::fabs(v), &k);  // in [0.5, 1)
    return {v < 0, static_cast<uint64_t>(std::ldexp(m, 64)), k - 64};
  }
};

// Rounds a 128-bit magnitude (non-zero) to 64 bits, ties to even; exponent is that of bit 0.
inline Extended roundTo64(bool negative, unsigned __int128 value, int exponent, bool sticky) {
  int bits = 128 - (static_cast<uint64_t>(value >> 64) != 0
                        ? __builtin_clzll(static_cast<uint64_t>(value >> 64))
                        : 64 + __builtin_clzll(static_cast<uint64_t>(value)));
  if (bits <= 64)
    return {negative, static_cast<uint64_t>(value) << (64 - bits), exponent - (64 - bits)};
  int drop = bits - 64;
  unsigned __int128 kept = value >> drop;
  unsigned __int128 rest = value & ((static_cast<unsigned __int128>(1) << drop) - 1);
  unsigned __int128 half = static_cast<unsigned __int128>(1) << (drop - 1);
  // sticky: a non-zero remainder below the bits in value, which breaks a tie upwards.
  if (rest > half || (rest == half && (sticky || (kept & 1)))) ++kept;
  exponent += drop;
  if (kept >> 64) {  // rounding carried into a new top bit
    kept >>= 1;
    ++exponent;
  }
  return {negative, static_cast<uint64_t>(kept), exponent};
}

inline Extended multiply(Extended a, Extended b) {
  unsigned __int128 p = static_cast<unsigned __int128>(a.mantissa) * b.mantissa;
  return roundTo64(a.negative != b.negative, p, a.exponent + b.exponent, false);
}

inline Extended divide(Extended a, Extended b) {
  // a.m * 2^64 / b.m lies in (2^63, 2^65): 64 or 65 quotient bits. Two more bits (guard and a
  // sticky one) come from the remainder, so that roundTo64 always has a bit to round away.
  unsigned __int128 n = static_cast<unsigned __int128>(a.mantissa) << 64;
  unsigned __int128 q = n / b.mantissa;
  unsigned __int128 r = n % b.mantissa;
  unsigned __int128 r2 = r * 2;
  unsigned __int128 guard = r2 >= b.mantissa ? 1 : 0;
  unsigned __int128 left = r2 - guard * b.mantissa;
  // q:guard with the sticky bit for what the remainder leaves.
  unsigned __int128 value = (q << 1) | guard;
  return roundTo64(a.negative != b.negative, value, a.exponent - b.exponent - 65, left != 0);
}

// nearest32 for an Extended: to the nearest integer, ties to even; -2^31 when it does not fit.
inline int32_t nearestOf(Extended x) {
  if (x.exponent >= 0) return INT32_MIN;  // at least 2^63
  int shift = -x.exponent;
  uint64_t whole = shift >= 64 ? 0 : x.mantissa >> shift;
  uint64_t rest = shift >= 64 ? x.mantissa : x.mantissa & ((uint64_t{1} << shift) - 1);
  if (shift > 64) {
    whole = 0;  // below one half
    rest = 0;
  } else {
    uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1))) ++whole;
  }
  if (whole > (x.negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1)) return INT32_MIN;
  return x.negative ? static_cast<int32_t>(-static_cast<int64_t>(whole))
                    : static_cast<int32_t>(whole);
}

// nearest32(((coordinate * (viewDistance / d)) * zoom), each step rounded as the coprocessor
// rounds it; d is not 0, zoom holds at most 64 significant bits.
inline int32_t projectNearest(int16_t coordinate, int16_t viewDistance, int16_t d,
                              long double zoom) {
  if (coordinate == 0 || viewDistance == 0 || zoom == 0) return 0;
  Extended q = divide(Extended::ofInt(viewDistance), Extended::ofInt(d));
  return nearestOf(multiply(multiply(Extended::ofInt(coordinate), q), Extended::of(zoom)));
}

}  // namespace engine3d::extended
