// The six-byte real of the program's variables and of "puv.dat", and the rounding rule of every
// real-to-integer conversion. Header only, so the asset generator can use it without the demo.
//
// Layout: byte 0 the exponent e (bias 129; e = 0 means the value 0), bytes 1 to 5 a 39-bit
// fraction f, least significant byte first (bits 0 to 6 of byte 5 are its top bits), bit 7 of
// byte 5 the sign s. Value: (-1)^s * (1 + f / 2^39) * 2^(e - 129).
#pragma once
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine3d {

inline long double decodeReal48(const uint8_t bytes[6]) {
  if (bytes[0] == 0) return 0.0L;
  uint64_t f = 0;
  for (int i = 5; i >= 1; --i) f = (f << 8) | bytes[i];
  const bool negative = (f >> 39) & 1;
  f &= (uint64_t{1} << 39) - 1;
  long double value = std::ldexp(1.0L + std::ldexp(static_cast<long double>(f), -39),
                                 static_cast<int>(bytes[0]) - 129);
  return negative ? -value : value;
}

// Rounds to the nearest six-byte value, ties to even. Returns false (and writes zero bytes) for
// a NaN or a magnitude beyond the format; magnitudes below its smallest power of two become 0.
inline bool encodeReal48(long double value, uint8_t bytes[6]) {
  for (int i = 0; i < 6; ++i) bytes[i] = 0;
  if (std::isnan(value) || std::isinf(value)) return false;
  if (value == 0.0L) return true;
  int k = 0;
  const long double m = std::frexp(std::fabs(value), &k);  // |value| = m * 2^k, m in [0.5, 1)
  int e = k + 128;                                         // 1.xxx * 2^(k - 1)
  long double fraction = std::nearbyint(std::ldexp(2.0L * m - 1.0L, 39));  // ties to even
  uint64_t f = static_cast<uint64_t>(fraction);
  if (f == (uint64_t{1} << 39)) {
    f = 0;
    ++e;
  }
  if (e > 255) return false;
  if (e < 1) return true;
  if (value < 0) f |= uint64_t{1} << 39;
  bytes[0] = static_cast<uint8_t>(e);
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<uint8_t>(f & 0xFF);
    f >>= 8;
  }
  return true;
}

// What a six-byte variable holds after value is stored in it; a magnitude beyond the format
// gives an infinity of its sign.
inline long double roundReal48(long double value) {
  uint8_t bytes[6];
  if (!encodeReal48(value, bytes))
    return std::isnan(value) ? value : std::copysign(HUGE_VALL, value);
  return decodeReal48(bytes);
}

// nearest(x): to the nearest integer, ties to even, into 32 bits. A value that does not fit (or
// a NaN) gives -2^31, the integer the coprocessor stores for an invalid conversion.
inline int32_t nearest32(long double value) {
  // Adding and taking away 1.5 * 2^63 leaves the integer nearest to value, ties to even, for
  // every |value| below 2^62 (the sum's last bit is worth 1); larger values do not fit anyway.
  // Where long double is not the 64-bit-mantissa format, the library rounds.
  if (!(value > -0x1p62L && value < 0x1p62L)) return INT32_MIN;
  long double r;
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    constexpr long double kShift = 0x1.8p63L;
    r = (value + kShift) - kShift;
  } else {
    r = std::nearbyint(value);
  }
  if (!(r >= -2147483648.0L && r <= 2147483647.0L)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

}  // namespace engine3d
