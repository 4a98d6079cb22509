// What the engine's fast forms share: the switch for the plain build, the vector types of the
// fast loops, and the two operations that take the processor's own instructions.
//
// Every routine with a fast form has its plain form beside it, named ...Plain (nearest32 for
// nearestFast), which the tests hold it against. PLIM_PLAIN builds the plain forms in place of
// the fast ones: to time what the fast forms save and to test the plain forms on their own.
//
// The vector types are the compiler's own vector extension (GCC and Clang), which gives SSE2 or
// AVX code on x86-64 and NEON on ARM from the same source. Every loop that works on several
// values at once uses them.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine3d/real48.hpp"

namespace engine3d {

#if defined(PLIM_PLAIN)
inline constexpr bool kPlainBuild = true;
#else
inline constexpr bool kPlainBuild = false;
#endif

using U8x8 = uint8_t __attribute__((vector_size(8)));
using I16x8 = int16_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using I16x16 = int16_t __attribute__((vector_size(32)));
using U16x16 = uint16_t __attribute__((vector_size(32)));
using I32x4 = int32_t __attribute__((vector_size(16)));
using I32x8 = int32_t __attribute__((vector_size(32)));
using I32x16 = int32_t __attribute__((vector_size(64)));
using F32x8 = float __attribute__((vector_size(32)));
using F32x16 = float __attribute__((vector_size(64)));

// Vectors from and to memory of any alignment.
template <class V>
inline V loadLanes(const void* from) {
  V v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
template <class V>
inline void storeLanes(void* to, const V& v) {
  std::memcpy(to, &v, sizeof v);
}

// Bit 4c + k set where lane k of comparison result c is set (results hold 0 or -1 in every
// lane). SSE2 narrows and gathers the lanes in three instructions; the compiler makes slow code
// of the same in vector types (it made the face sort half again as slow).
inline uint32_t laneBitsPlain(const I32x4& r0, const I32x4& r1, const I32x4& r2, const I32x4& r3) {
  const I32x4 results[4] = {r0, r1, r2, r3};
  uint32_t bits = 0;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(results[c][k] & 1) << (4 * c + k);
  return bits;
}
inline uint32_t laneBits(const I32x4& r0, const I32x4& r1, const I32x4& r2, const I32x4& r3) {
#if defined(__SSE2__)
  if constexpr (kPlainBuild) return laneBitsPlain(r0, r1, r2, r3);
  const __m128i low = _mm_packs_epi32(reinterpret_cast<__m128i>(r0), reinterpret_cast<__m128i>(r1));
  const __m128i high =
      _mm_packs_epi32(reinterpret_cast<__m128i>(r2), reinterpret_cast<__m128i>(r3));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
  return laneBitsPlain(r0, r1, r2, r3);
#endif
}

// nearest32 in one coprocessor store (the fast form; nearest32 is its plain one): FIST rounds
// by the rounding mode, to nearest with ties to even as in every program here, and stores the
// invalid integer -2^31 for what does not fit (or a NaN), which is what nearest32 gives. It saves
// the projection of the head's 353 vertices some 5 us a frame, a tenth of it.
inline int32_t nearestFast(long double value) {
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (!kPlainBuild && std::numeric_limits<long double>::digits == 64) {
    int32_t result;
    asm("fistl %0" : "=m"(result) : "t"(value));
    return result;
  }
#endif
  return nearest32(value);
}

}  // namespace engine3d
