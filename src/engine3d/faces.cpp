// Painter's order: depth keys, the recursive quicksort, the back-face test, and the filler for
// every face that turns towards the viewer.
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine3d/engine3d.hpp"
#include "engine3d/fast.hpp"

namespace engine3d {

void sortFacesPlain(int16_t* faceKeys, uint16_t* faceOrder, int L, int R) {
  // Positions are 1-based; position p is element p - 1.
  int i = L, j = R;
  const int16_t pivot = faceKeys[(L + R) / 2 - 1];
  do {
    while (faceKeys[i - 1] < pivot) ++i;
    while (pivot < faceKeys[j - 1]) --j;
    if (i <= j) {
      std::swap(faceKeys[i - 1], faceKeys[j - 1]);
      std::swap(faceOrder[i - 1], faceOrder[j - 1]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (L < j) sortFacesPlain(faceKeys, faceOrder, L, j);
  if (i < R) sortFacesPlain(faceKeys, faceOrder, i, R);
}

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
// outcome of the whole recursion for every order of their keys (2 items too).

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
  I32x4 x[4];
  for (int c = 0; c < 4; ++c) x[c] = loadLanes<I32x4>(items + 4 * c);
  auto reversed = [](const I32x4& v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); };
  const uint32_t lt = laneBits(x[0] < p.below, x[1] < p.below, x[2] < p.below, x[3] < p.below);
  const uint32_t gtReversed = laneBits(reversed(x[3] > p.above), reversed(x[2] > p.above),
                                       reversed(x[1] > p.above), reversed(x[0] > p.above));
  return {~lt & 0xFFFF, ~gtReversed & 0xFFFF};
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
inline WordRange wordRange(int32_t* a, int n) {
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

// For 2 to 5 items, indexed by the sum of rank(k) * N^k, where rank(k) counts the keys below
// key k: the item each position takes, in 3 bits each from bit 0 up.
template <int N>
struct TinyTable {
  static constexpr int kEntries = N == 2 ? 4 : N == 3 ? 27 : N == 4 ? 256 : 3125;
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

template <int N>
inline void sortTiny(int32_t* a) {
  int index = 0;
  for (int k = 0, scale = 1; k < N; ++k, scale *= N) {
    int rank = 0;
    for (int m = 0; m < N; ++m) rank += keyOf(a[m]) < keyOf(a[k]);
    index += rank * scale;
  }
  const unsigned from = kTinyTable<N>.from[index];
  int32_t sorted[N];
  for (int k = 0; k < N; ++k) sorted[k] = a[from >> (3 * k) & 7];
  std::copy_n(sorted, N, a);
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
// disjoint; the lists of ranges under 64 items are read first in, first out, and keep every
// range of their class, at most one per partition.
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

// Partitions the ranges of one list in turn, while split may add more at its end.
template <int Chunks, class Split>
[[gnu::always_inline]] inline void partitionInTurn(int32_t* items, const Range* r,
                                                   Range* const& end, Split split) {
  for (; r != end; ++r) {
    int i, j;
    partitionWord(wordRange<Chunks>(items + r->first, r->count), i, j);
    split(*r, i, j);
  }
}

void sortItems(int32_t* items, int count, uint64_t* masks, Range* slots) {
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
  for (const Range* r = begin[kTwo]; r != lists.end[kTwo]; ++r) sortTiny<2>(items + r->first);
}

}  // namespace

void sortFaces(int16_t* faceKeys, uint16_t* faceOrder, int L, int R) {
  if constexpr (kPlainBuild) return sortFacesPlain(faceKeys, faceOrder, L, R);
  // Positions are 1-based; position p is element p - 1.
  if (L >= R) return;
  const int count = R - L + 1;
  int16_t* const keys = faceKeys + (L - 1);
  uint16_t* const faces = faceOrder + (L - 1);
  std::vector<int32_t> items(static_cast<size_t>(count + kPadItems));
  std::vector<uint64_t> masks(static_cast<size_t>(2 * (count / 64 + 2)));
  std::vector<Range> slots(static_cast<size_t>(rangeSlots(count)));
  for (int p = 0; p < count; ++p) items[p] = packed(keys[p], faces[p]);
  sortItems(items.data(), count, masks.data(), slots.data());
  for (int p = 0; p < count; ++p) {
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
  if (n == 0) return;
  const RotatedVertex* const rotated = engine.rotatedVertices;
  const ScreenPoint* const points = engine.screenPoints;
  const TexCoord* const texCoords = mesh.texCoords;
  // A corner at or behind the eye has no sound projection (the divisor D - z is not positive);
  // such a face is left out.
  const int16_t D = engine.view.viewDistance;
  auto inFront = [D](int16_t z) { return wrap(D - z) > 0; };

  // Each face's triangle for the filler and whether it is drawn, in face order before the sort.
  std::vector<FillerTriangle> triangles(n);
  std::vector<uint8_t> shown(n);
  auto corner = [&](uint16_t k) {
    return FillerCorner{points[k].x, points[k].y, static_cast<uint8_t>(texCoords[k].u),
                        static_cast<uint8_t>(texCoords[k].v)};
  };
  for (uint16_t f = 0; f < n; ++f) {
    const MeshFace face = mesh.faces[f];
    triangles[f] = {{corner(face.a), corner(face.b), corner(face.c)}};
    const int16_t za = rotated[face.a].z, zb = rotated[face.b].z, zc = rotated[face.c].z;
    engine.faceKeys[f] = wrap(za + zb + zc);
    engine.faceOrder[f] = static_cast<uint16_t>(f + 1);
    // The four tests as integers, without a branch: whether a face is drawn is seldom
    // predicted.
    shown[f] = static_cast<uint8_t>(
        int{faceOrientation(points[face.a], points[face.b], points[face.c]) < 0} &
        int{inFront(za)} & int{inFront(zb)} & int{inFront(zc)});
  }
  sortFaces(engine.faceKeys, engine.faceOrder, 1, n);

  // The faces to fill, in order, gathered without a branch too: every face is written at the
  // end of the list and counted only when it is drawn.
  std::vector<uint16_t> drawn(n);
  int count = 0;
  for (uint16_t i = 0; i < n; ++i) {
    const uint16_t f = static_cast<uint16_t>(engine.faceOrder[i] - 1);
    drawn[count] = f;
    count += shown[f];
  }
  if (count > 0) fillTexturedTriangles(engine.filler, triangles.data(), drawn.data(), count);
}

}  // namespace engine3d
