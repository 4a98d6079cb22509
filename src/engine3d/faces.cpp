// Painter's order: depth keys, the recursive quicksort, the back-face test, and the filler for
// every face that turns towards the viewer.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

// PLIM_PORTABLE builds the plain C++ path, which other processors take, on x86-64 too
// (for its test).
#if defined(__SSE2__) && !defined(PLIM_PORTABLE)
#define FACES_SORT_SSE2 1
#include <emmintrin.h>
#endif
#if defined(FACES_SORT_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FACES_SORT_VEX 1  // a second build of the sort, chosen at run time
#endif

#include "engine3d/engine3d.hpp"

namespace engine3d {

namespace {
inline int16_t wrap(int32_t value) {
  return static_cast<int16_t>(value);
}
}  // namespace

namespace {

// ---- The face sort -------------------------------------------------------------------------
//
// sortFaces is the recursive quicksort over positions L..R with the key at (L + R) / 2 as the
// pivot: i runs up past keys below the pivot, j down past keys above it, the two are swapped
// and stepped while i <= j, then L..j and i..R are sorted. Here it runs over words that hold a
// key and its face number (a swap moves both), and each partition is worked out from two bit
// masks in place of the two scans, which spares a mispredicted branch at the end of each scan.
//
// Within one partition the scans only read positions that no swap has written yet, except at
// the crossing. So the k-th stop of i is the k-th position from the left whose key is at least
// the pivot in the range as it was, and the k-th stop of j the k-th from the right whose key
// is at most the pivot; pair k is swapped while its left position is not past its right one.
// After the last swap, at a <= b: if b - a <= 1 the loop ends with i = a + 1 and j = b - 1;
// otherwise the next stops meet the swapped items at a and b, so i = min(next left stop, b)
// and j = max(next right stop, a), and i > j ends the loop. The first pair never crosses: both
// scans stop at the pivot at the latest.
//
// After a partition the two parts are sorted independently, in any order. The parts wait in
// lists by size, and the lists are emptied largest sizes first, so that each loop below runs
// one kind of partition. Ranges of 3 to 5 items are finished by a table that holds the
// outcome of the whole recursion for every order of their keys, ranges of 2 by one comparison.

// A key and its face number in one word, the key in the signed upper half: comparing words
// with the bounds of a pivot compares the keys.
inline int32_t packed(int16_t key, uint16_t face) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(key)) << 16 | face);
}
inline int32_t keyOf(int32_t item) {
  return item >> 16;
}

// Items the masks may read past the last one (their bits are cleared or do no harm).
constexpr int kPadItems = 64;

// ge: bit k set when item k of 16 has a key at or above the pivot. ler: bit k set when item
// 15 - k has a key at or below it (reversed, so that the scan from the right also counts
// trailing zeros).
struct Masks16 {
  uint32_t ge, ler;
};

// Every item is at least below and at most above exactly when its key equals the pivot.
struct PivotBounds {
  int32_t below, above;
};

inline Masks16 masks16(const int32_t* items, PivotBounds p) {
#if defined(FACES_SORT_SSE2)
  const __m128i below = _mm_set1_epi32(p.below), above = _mm_set1_epi32(p.above);
  const __m128i* v = reinterpret_cast<const __m128i*>(items);
  const __m128i x0 = _mm_loadu_si128(v), x1 = _mm_loadu_si128(v + 1);
  const __m128i x2 = _mm_loadu_si128(v + 2), x3 = _mm_loadu_si128(v + 3);
  const __m128i lt =
      _mm_packs_epi16(_mm_packs_epi32(_mm_cmpgt_epi32(below, x0), _mm_cmpgt_epi32(below, x1)),
                      _mm_packs_epi32(_mm_cmpgt_epi32(below, x2), _mm_cmpgt_epi32(below, x3)));
  auto gtReversed = [above](__m128i x) {
    return _mm_shuffle_epi32(_mm_cmpgt_epi32(x, above), _MM_SHUFFLE(0, 1, 2, 3));
  };
  const __m128i gt = _mm_packs_epi16(_mm_packs_epi32(gtReversed(x3), gtReversed(x2)),
                                     _mm_packs_epi32(gtReversed(x1), gtReversed(x0)));
  return {~static_cast<uint32_t>(_mm_movemask_epi8(lt)) & 0xFFFF,
          ~static_cast<uint32_t>(_mm_movemask_epi8(gt)) & 0xFFFF};
#else
  uint32_t ge = 0, ler = 0;
  for (int k = 0; k < 16; ++k) {
    ge |= static_cast<uint32_t>(items[k] >= p.below) << k;
    ler |= static_cast<uint32_t>(items[k] <= p.above) << (15 - k);
  }
  return {ge, ler};
#endif
}

inline PivotBounds pivotBounds(const int32_t* a, int n) {
  const uint32_t key = static_cast<uint32_t>(keyOf(a[(n - 1) >> 1]));
  const int32_t below = static_cast<int32_t>(key << 16);
  return {below, below | 0xFFFF};
}

// The end of a partition of n items at a from the last pair of stops (x from the left, y from
// the right, y - x <= 1) and the pair before it (px, py): swaps the last pair when it meets
// and gives the first position of the right part (i) and the last of the left part (j).
inline void finishPartition(int32_t* a, int x, int y, int px, int py, int& i, int& j) {
  const int meet = -static_cast<int>(x <= y);
  const int xs = x & meet, ys = y & meet;  // a pair that crossed swaps item 0 with itself
  const int32_t vx = a[xs], vy = a[ys];
  a[xs] = vy;
  a[ys] = vx;
  const int iCrossed = x < py ? x : py, jCrossed = y > px ? y : px;
  i = iCrossed + ((x + 1 - iCrossed) & meet);
  j = jCrossed + ((y - 1 - jCrossed) & meet);
}

// A range of n items (n < 64) whose masks fit one word, read from chunks of 16 items.
struct WordRange {
  int32_t* a;
  int n;
  uint64_t ge;         // bit 63 and bits n and up stand for items past the last
  uint64_t fromRight;  // bit q: item n - 1 - q; bits n and up for items before the first
};

template <int Chunks>
[[gnu::always_inline]] inline WordRange wordRange(int32_t* a, int n) {
  const PivotBounds p = pivotBounds(a, n);
  uint64_t ge = 0, ler = 0;
  for (int c = 0; c < Chunks; ++c) {
    const Masks16 m = masks16(a + 16 * c, p);
    ge |= uint64_t{m.ge} << (16 * c);
    ler |= uint64_t{m.ler} << (16 * (Chunks - 1 - c));
  }
  return {a, n, ge | uint64_t{1} << 63, ler >> (16 * Chunks - n) | ~uint64_t{0} << n};
}

// Swaps the items at a pair of stops, which becomes the pair before the next.
[[gnu::always_inline]] inline void swapStops(int32_t* a, ptrdiff_t x, ptrdiff_t y, ptrdiff_t& px,
                                             ptrdiff_t& py) {
  const int32_t vx = a[x], vy = a[y];
  a[x] = vy;
  a[y] = vx;
  px = x;
  py = y;
}

inline void partitionWord(const WordRange& r, int& i, int& j) {
  int32_t* const a = r.a;
  const int n = r.n;
  const ptrdiff_t last = n - 1;
  uint64_t ge = r.ge, e = r.fromRight;
  ptrdiff_t x, y, px = 0, py = 0;
  for (;;) {
    x = __builtin_ctzll(ge);
    y = last - __builtin_ctzll(e);
    if (y - x <= 1) break;
    swapStops(a, x, y, px, py);
    ge &= ge - 1;
    e &= e - 1;
  }
  finishPartition(a, static_cast<int>(x), static_cast<int>(y), static_cast<int>(px),
                  static_cast<int>(py), i, j);
}

// Partitions any number of items; ge and ler hold n / 64 + 2 words.
[[gnu::always_inline]] inline void partitionWide(int32_t* a, int n, uint64_t* ge, uint64_t* ler,
                                                 int& i, int& j) {
  const PivotBounds p = pivotBounds(a, n);
  const int words = (n + 63) >> 6;
  // Bit t of ler[w]: item top - (64 w + t).
  const int top = 64 * words - 1;
  for (int w = 0; w < words; ++w) {
    uint64_t g = 0, e = 0;
    for (int c = 0; c < 4; ++c) {
      const Masks16 m = masks16(a + 64 * w + 16 * c, p);
      g |= uint64_t{m.ge} << (16 * c);
      e |= uint64_t{m.ler} << (16 * (3 - c));
    }
    ge[w] = g;
    ler[words - 1 - w] = e;
  }
  ler[0] &= ~uint64_t{0} << (top + 1 - n);  // items past the last
  ge[words] = 1;                            // one past the last word
  ler[words] = 1;                           // the item before the first
  const uint64_t* gw = ge;
  const uint64_t* ew = ler;
  uint64_t g = *gw, e = *ew;
  ptrdiff_t baseX = 0, baseY = top, x, y, px = 0, py = 0;
  for (;;) {
    while (g == 0) g = *++gw, baseX += 64;
    while (e == 0) e = *++ew, baseY -= 64;
    x = baseX + __builtin_ctzll(g);
    y = baseY - __builtin_ctzll(e);
    if (y - x <= 1) break;
    swapStops(a, x, y, px, py);
    g &= g - 1;
    e &= e - 1;
  }
  finishPartition(a, static_cast<int>(x), static_cast<int>(y), static_cast<int>(px),
                  static_cast<int>(py), i, j);
}

// The steps on up to five ranks, tracking where each item came from, for the tables.
constexpr void tinySteps(int* keys, int* from, int L, int R) {
  int i = L, j = R;
  const int pivot = keys[(L + R) / 2];
  do {
    while (keys[i] < pivot) ++i;
    while (pivot < keys[j]) --j;
    if (i <= j) {
      std::swap(keys[i], keys[j]);
      std::swap(from[i], from[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (L < j) tinySteps(keys, from, L, j);
  if (i < R) tinySteps(keys, from, i, R);
}

// For 3 to 5 items, indexed by the sum of rank(k) * N^k, where rank(k) counts the keys below
// key k: the item each position takes, in 3 bits each from bit 0 up.
template <int N>
struct TinyTable {
  static constexpr int kEntries = N == 3 ? 27 : N == 4 ? 256 : 3125;
  std::array<uint16_t, kEntries> from{};
  constexpr TinyTable() {
    for (int index = 0; index < kEntries; ++index) {
      int keys[N] = {}, source[N] = {};
      for (int k = 0, rest = index; k < N; ++k, rest /= N) {
        keys[k] = rest % N;
        source[k] = k;
      }
      tinySteps(keys, source, 0, N - 1);
      for (int k = 0; k < N; ++k)
        from[index] = static_cast<uint16_t>(from[index] | source[k] << (3 * k));
    }
  }
};
template <int N>
constexpr TinyTable<N> kTinyTable{};

// The table index of N = 3 to 5 items (the fourth item is read, but left out for N = 3).
template <int N>
inline int tinyIndex(const int32_t* a) {
#if defined(FACES_SORT_SSE2)
  const __m128i keys = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), 16);
  // Lane k: minus rank(k) among the first four.
  __m128i minusRanks = _mm_add_epi32(
      _mm_add_epi32(_mm_cmpgt_epi32(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(0, 0, 0, 0))),
                    _mm_cmpgt_epi32(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(1, 1, 1, 1)))),
      _mm_cmpgt_epi32(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(2, 2, 2, 2))));
  if (N >= 4)
    minusRanks = _mm_add_epi32(
        minusRanks, _mm_cmpgt_epi32(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(3, 3, 3, 3))));
  // With five, the fifth key counts in the ranks of the first four, and they in its rank.
  const __m128i fifth = _mm_set1_epi32(N == 5 ? keyOf(a[4]) : 0);
  if (N == 5) minusRanks = _mm_add_epi32(minusRanks, _mm_cmpgt_epi32(keys, fifth));
  // The low halves times -N^k (the high halves are 0 or -1, times 0).
  __m128i scaled =
      _mm_madd_epi16(minusRanks, N == 3   ? _mm_setr_epi16(-1, 0, -3, 0, -9, 0, 0, 0)
                                 : N == 4 ? _mm_setr_epi16(-1, 0, -4, 0, -16, 0, -64, 0)
                                          : _mm_setr_epi16(-1, 0, -5, 0, -25, 0, -125, 0));
  if (N == 5)
    scaled = _mm_add_epi32(
        scaled, _mm_madd_epi16(_mm_cmpgt_epi32(fifth, keys), _mm_set1_epi32(0xFD8F)));  // -625
  const __m128i pairs = _mm_add_epi32(scaled, _mm_shuffle_epi32(scaled, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1))));
#else
  int index = 0;
  for (int k = 0, scale = 1; k < N; ++k, scale *= N) {
    int rank = 0;
    for (int m = 0; m < N; ++m) rank += keyOf(a[m]) < keyOf(a[k]);
    index += rank * scale;
  }
  return index;
#endif
}

template <int N>
inline void sortTiny(int32_t* a) {
  const unsigned from = kTinyTable<N>.from[tinyIndex<N>(a)];
  // Into registers first: a copy through memory would load two items stored apart.
  const int32_t s0 = a[from & 7], s1 = a[from >> 3 & 7], s2 = a[from >> 6 & 7];
  const int32_t s3 = N >= 4 ? a[from >> 9 & 7] : 0, s4 = N >= 5 ? a[from >> 12 & 7] : 0;
  a[0] = s0;
  a[1] = s1;
  a[2] = s2;
  if (N >= 4) a[3] = s3;
  if (N >= 5) a[4] = s4;
}

// Two items are swapped when the second key is at most the first, equal keys too.
inline void sortPair(int32_t* a) {
  const int32_t first = a[0], second = a[1];
  // Without a branch: whether a pair swaps is seldom predicted.
  const int32_t change = (first ^ second) & -static_cast<int32_t>(second <= (first | 0xFFFF));
  a[0] = first ^ change;
  a[1] = second ^ change;
}

// Ranges waiting to be sorted, in lists by size. Sizes 0 and 1 go to a list that never grows.
enum RangeClass { kDone, kTwo, kThree, kFour, kFive, kUpTo16, kUpTo32, kUpTo63, kWide, kClasses };
constexpr int kClassMinimum[kClasses] = {0, 2, 3, 4, 5, 6, 17, 33, 64};

struct Range {
  int first, count;
};

struct RangeLists {
  Range* end[kClasses];

  static constexpr std::array<uint8_t, 65> kClassBySize = [] {
    std::array<uint8_t, 65> bySize{};
    for (int n = 0; n <= 64; ++n)
      for (int c = 0; c < kClasses; ++c)
        if (n >= kClassMinimum[c]) bySize[n] = static_cast<uint8_t>(c);
    return bySize;
  }();

  void push(int first, int count) {
    const int c = kClassBySize[count < 64 ? count : 64];
    *end[c] = {first, count};
    end[c] += count >= 2;
  }
};

// Room in each list when sorting count items. Ranges of one class that wait at once are
// disjoint; the lists of ranges under 64 items are read first in, first out (so that a
// partition seldom waits for the one before it) and keep every range of their class, at most
// one per partition.
constexpr int classSlots(int c, int count) {
  return c == kDone                                     ? 1
         : c == kUpTo16 || c == kUpTo32 || c == kUpTo63 ? count
                                                        : count / kClassMinimum[c] + 1;
}
constexpr int rangeSlots(int count) {
  int slots = 0;
  for (int c = 0; c < kClasses; ++c) slots += classSlots(c, count);
  return slots;
}

// Partitions the ranges of one list in turn, while split may add more at its end. The masks
// of the next range are read before the pairs of the current one are swapped: the ranges are
// disjoint, so those swaps change none of its items, and the masks are ready when the loop
// over the pairs (whose end is seldom predicted) is left.
template <int Chunks, class Split>
[[gnu::always_inline]] inline void partitionInTurn(int32_t* items, const Range* r,
                                                   Range* const& end, Split split) {
  if (r == end) return;
  WordRange current = wordRange<Chunks>(items + r->first, r->count);
  for (;;) {
    const Range* const next = r + 1;
    const bool ahead = next != end;
    WordRange following{};
    if (ahead) following = wordRange<Chunks>(items + next->first, next->count);
    int i, j;
    partitionWord(current, i, j);
    split(*r, i, j);
    r = next;
    if (r == end) return;
    current = ahead ? following : wordRange<Chunks>(items + r->first, r->count);
  }
}

[[gnu::always_inline]] inline void sortRanges(int32_t* items, int count, uint64_t* masks,
                                              Range* slots) {
  Range* begin[kClasses];
  RangeLists lists;
  for (int c = 0; c < kClasses; ++c) {
    begin[c] = lists.end[c] = slots;
    slots += classSlots(c, count);
  }
  lists.push(0, count);
  auto split = [&](Range r, int i, int j) {
    lists.push(r.first, j + 1);
    lists.push(r.first + i, r.count - i);
  };
  uint64_t* const ge = masks;
  uint64_t* const ler = masks + count / 64 + 2;
  while (lists.end[kWide] != begin[kWide]) {
    const Range r = *--lists.end[kWide];
    int i, j;
    partitionWide(items + r.first, r.count, ge, ler, i, j);
    split(r, i, j);
  }
  partitionInTurn<4>(items, begin[kUpTo63], lists.end[kUpTo63], split);
  partitionInTurn<2>(items, begin[kUpTo32], lists.end[kUpTo32], split);
  partitionInTurn<1>(items, begin[kUpTo16], lists.end[kUpTo16], split);
  for (const Range* r = begin[kFive]; r != lists.end[kFive]; ++r) sortTiny<5>(items + r->first);
  for (const Range* r = begin[kFour]; r != lists.end[kFour]; ++r) sortTiny<4>(items + r->first);
  for (const Range* r = begin[kThree]; r != lists.end[kThree]; ++r) sortTiny<3>(items + r->first);
  for (const Range* r = begin[kTwo]; r != lists.end[kTwo]; ++r) sortPair(items + r->first);
}

void sortRangesBaseline(int32_t* items, int count, uint64_t* masks, Range* slots) {
  sortRanges(items, count, masks, slots);
}

#if defined(FACES_SORT_VEX)
// The same code for processors with AVX2 and BMI: the vector instructions in their shorter
// three-operand form and single-instruction bit operations.
__attribute__((target("avx2,bmi"))) void sortRangesVex(int32_t* items, int count, uint64_t* masks,
                                                       Range* slots) {
  sortRanges(items, count, masks, slots);
}
#endif

void sortItems(int32_t* items, int count, uint64_t* masks, Range* slots) {
#if defined(FACES_SORT_VEX)
  static const bool vex = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
  if (vex) return sortRangesVex(items, count, masks, slots);
#endif
  sortRangesBaseline(items, count, masks, slots);
}

}  // namespace

void sortFaces(int16_t* faceKeys, uint16_t* faceOrder, int L, int R) {
  // Positions are 1-based; position p is element p - 1.
  if (L >= R) return;
  const int count = R - L + 1;
  int16_t* const keys = faceKeys + (L - 1);
  uint16_t* const faces = faceOrder + (L - 1);
  constexpr int kLocalItems = 1024;
  int32_t localItems[kLocalItems + kPadItems];
  uint64_t localMasks[2 * (kLocalItems / 64 + 2)];
  Range localSlots[rangeSlots(kLocalItems)];
  std::vector<int32_t> largeItems;
  std::vector<uint64_t> largeMasks;
  std::vector<Range> largeSlots;
  int32_t* items = localItems;
  uint64_t* masks = localMasks;
  Range* slots = localSlots;
  if (count > kLocalItems) {
    largeItems.resize(static_cast<size_t>(count + kPadItems));
    largeMasks.resize(static_cast<size_t>(2 * (count / 64 + 2)));
    largeSlots.resize(static_cast<size_t>(rangeSlots(count)));
    items = largeItems.data();
    masks = largeMasks.data();
    slots = largeSlots.data();
  }
  int p = 0;
#if defined(FACES_SORT_SSE2)
  for (; p + 8 <= count; p += 8) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + p));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(faces + p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(items + p), _mm_unpacklo_epi16(f, k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(items + p + 4), _mm_unpackhi_epi16(f, k));
  }
#endif
  for (; p < count; ++p) items[p] = packed(keys[p], faces[p]);
  std::fill_n(items + count, kPadItems, 0);
  sortItems(items, count, masks, slots);
  p = 0;
#if defined(FACES_SORT_SSE2)
  for (; p + 8 <= count; p += 8) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(items + p));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(items + p + 4));
    const __m128i k = _mm_packs_epi32(_mm_srai_epi32(x0, 16), _mm_srai_epi32(x1, 16));
    // The face numbers sign-extended, so that packing keeps their bits.
    const __m128i f = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(x0, 16), 16),
                                      _mm_srai_epi32(_mm_slli_epi32(x1, 16), 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + p), k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(faces + p), f);
  }
#endif
  for (; p < count; ++p) {
    keys[p] = static_cast<int16_t>(keyOf(items[p]));
    faces[p] = static_cast<uint16_t>(items[p]);
  }
}

int16_t faceOrientation(ScreenPoint A, ScreenPoint B, ScreenPoint C) {
  const int16_t first = wrap(wrap(A.y - C.y) * wrap(B.x - A.x));
  const int16_t second = wrap(wrap(A.x - C.x) * wrap(B.y - A.y));
  return wrap(first - second);
}

void drawMesh(MeshEngine& engine) {
  const Mesh& mesh = engine.mesh;
  const uint16_t n = mesh.faceCount;
  const RotatedVertex* rotated = engine.rotatedVertices;
  // A corner at or behind the eye has no sound projection (the divisor D - z is not positive);
  // such a face is left out.
  const int16_t D = engine.view.viewDistance;
  auto inFront = [D](int16_t z) { return wrap(D - z) > 0; };

  // Each vertex's corner (its place on the screen, texture position and rotated depth), then
  // each face's triangle and whether it is drawn, in face order before the sort: all that a
  // face needs lies in the three words of its corners.
  constexpr int kLocalItems = 1024;
  FillerCorner localCorners[kLocalItems];
  FillerTriangle localTriangles[kLocalItems];
  uint8_t localShown[kLocalItems];
  std::vector<FillerCorner> largeCorners;
  std::vector<FillerTriangle> largeTriangles;
  std::vector<uint8_t> largeShown;
  FillerCorner* corners = localCorners;
  FillerTriangle* triangles = localTriangles;
  uint8_t* shown = localShown;
  const uint16_t vertexCount = mesh.vertexCount;
  if (vertexCount > kLocalItems) {
    largeCorners.resize(vertexCount);
    corners = largeCorners.data();
  }
  if (n > kLocalItems) {
    largeTriangles.resize(n);
    largeShown.resize(n);
    triangles = largeTriangles.data();
    shown = largeShown.data();
  }
  const ScreenPoint* const points = engine.screenPoints;
  const TexCoord* const texCoords = mesh.texCoords;
  for (uint16_t k = 0; k < vertexCount; ++k)
    corners[k] = {points[k].x, points[k].y, static_cast<uint8_t>(texCoords[k].u),
                  static_cast<uint8_t>(texCoords[k].v), rotated[k].z};
  const MeshFace* const faces = mesh.faces;
  int16_t* const faceKeys = engine.faceKeys;
  uint16_t* const faceOrder = engine.faceOrder;
  // Each corner is moved as one word and its fields taken out of it in registers.
  static_assert(sizeof(FillerCorner) == 8 && offsetof(FillerCorner, z) == 6);
  auto word = [corners](uint16_t k) {
    uint64_t w;
    std::memcpy(&w, &corners[k], sizeof w);
    return w;
  };
  auto field = [](uint64_t w, int shift) { return static_cast<int16_t>(w >> shift); };
  for (uint16_t f = 0; f < n; ++f) {
    const MeshFace face = faces[f];
    const uint64_t a = word(face.a), b = word(face.b), c = word(face.c);
    std::memcpy(&triangles[f].corner[0], &a, sizeof a);
    std::memcpy(&triangles[f].corner[1], &b, sizeof b);
    std::memcpy(&triangles[f].corner[2], &c, sizeof c);
    const int16_t za = field(a, 48), zb = field(b, 48), zc = field(c, 48);
    faceKeys[f] = wrap(za + zb + zc);
    faceOrder[f] = static_cast<uint16_t>(f + 1);
    const ScreenPoint A{field(a, 0), field(a, 16)}, B{field(b, 0), field(b, 16)},
        C{field(c, 0), field(c, 16)};
    // All four tests as integers, without a branch.
    shown[f] = static_cast<uint8_t>(int{faceOrientation(A, B, C) < 0} & int{inFront(za)} &
                                    int{inFront(zb)} & int{inFront(zc)});
  }
  if (n > 0) sortFaces(faceKeys, faceOrder, 1, n);

  // The faces to fill, in order, gathered without a branch on the test (the list has room for
  // one more, written and not counted).
  uint16_t localDrawn[kLocalItems + 1];
  std::vector<uint16_t> largeDrawn;
  uint16_t* drawn = localDrawn;
  if (n > kLocalItems) {
    largeDrawn.resize(n + 1u);
    drawn = largeDrawn.data();
  }
  int count = 0;
  for (uint16_t i = 0; i < n; ++i) {
    const uint16_t f = static_cast<uint16_t>(faceOrder[i] - 1);
    drawn[count] = f;
    count += shown[f];
  }
  if (count > 0) fillTexturedTriangles(engine.filler, triangles, drawn, count);
}

}  // namespace engine3d
