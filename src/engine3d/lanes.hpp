// The vector types of the fast loops: the compiler's own vector extension (GCC and Clang), which
// gives SSE2 or AVX code on x86-64 and NEON on ARM from the same source. Every loop that works
// on several values at once uses these types; laneBits below is the one operation that takes
// the processor's own instructions, since the compiler makes slow code of it.
//
// PLIM_PLAIN builds the plain form of every routine that has a fast one (the forms in the same
// sources named ...Plain), to time what the fast forms save and to run the tests without them.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine3d {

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
// lane), in the plain form and in the processor's own where it has one: SSE2 narrows and
// gathers the lanes in a few instructions, where the plain form takes some thirty.
inline uint32_t laneBitsPlain(const I32x4& r0, const I32x4& r1, const I32x4& r2, const I32x4& r3) {
  const I32x4 results[4] = {r0, r1, r2, r3};
  uint32_t bits = 0;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(results[c][k] & 1) << (4 * c + k);
  return bits;
}
inline uint32_t laneBits(const I32x4& r0, const I32x4& r1, const I32x4& r2, const I32x4& r3) {
#if defined(__SSE2__)
  const __m128i low = _mm_packs_epi32(reinterpret_cast<__m128i>(r0), reinterpret_cast<__m128i>(r1));
  const __m128i high = _mm_packs_epi32(reinterpret_cast<__m128i>(r2), reinterpret_cast<__m128i>(r3));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
  return laneBitsPlain(r0, r1, r2, r3);
#endif
}

}  // namespace engine3d
