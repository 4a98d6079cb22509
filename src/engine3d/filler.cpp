// The affine textured triangle filler: edges walked in 9.7 fixed point into per-row extremes,
// rows drawn as spans stepped in 8.8 fixed point.
//
// Limits: rows are kept in tables for rows 1 to 200 and drawn for rows 1 to 199; an edge row
// outside the tables is not recorded (it could never be drawn). Columns come out of the 9.7
// values as 0 to 511, so a span can run past column 319; pixel (x, y) is byte y * 320 + x, and
// a byte at or beyond the end of the page is not written. A texel in row 255, beyond the 255
// rows of the texture, reads as 0.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine3d/engine3d.hpp"
#include "screen/screen.hpp"

namespace engine3d {

namespace {

inline int16_t wrap(int32_t value) {
  return static_cast<int16_t>(value);
}

constexpr int kFirstTableRow = 1;
constexpr int kLastTableRow = 200;
constexpr int kFirstDrawnRow = 1;
constexpr int kLastDrawnRow = 199;

// The texel at (U >> 8, V >> 8); checkRow guards row 255, beyond the texture.
template <TexelRule rule, bool checkRow>
void spanPixels(uint8_t* destination, const uint8_t* texture, int count, uint16_t U, uint16_t V,
                uint16_t stepU, uint16_t stepV) {
  for (int k = 0; k < count; ++k) {
    const unsigned offset = (V & 0xFF00u) | (U >> 8);
    uint8_t texel;
    if constexpr (checkRow) {
      texel = offset < static_cast<unsigned>(kTextureBytes) ? texture[offset] : 0;
    } else {
      texel = texture[offset];
    }
    if (rule == TexelRule::WriteAll || texel != 0) destination[k] = texel;
    U = static_cast<uint16_t>(U + stepU);
    V = static_cast<uint16_t>(V + stepV);
  }
}

}  // namespace

void scanEdge(EdgeTables& edges, int16_t xP, int16_t yP, int16_t xQ, int16_t yQ, uint8_t uP,
              uint8_t vP, uint8_t uQ, uint8_t vQ) {
  if (yP == yQ) return;
  const bool pOnTop = yP < yQ;
  const int16_t xTop = pOnTop ? xP : xQ, yTop = pOnTop ? yP : yQ;
  const int16_t xBot = pOnTop ? xQ : xP, yBot = pOnTop ? yQ : yP;
  const uint8_t uTop = pOnTop ? uP : uQ, vTop = pOnTop ? vP : vQ;
  const uint8_t uBot = pOnTop ? uQ : uP, vBot = pOnTop ? vQ : vP;
  // An edge that starts above the screen adds nothing. Tested before the divisions, which then
  // always have a positive divisor.
  if (yTop < 0) return;

  const int16_t dy = wrap(yBot - yTop);
  const int16_t stepX = wrap(wrap(wrap(xBot - xTop) * 128) / dy);
  const int16_t stepU = wrap(wrap((uBot - uTop) * 128) / dy);
  const int16_t stepV = wrap(wrap((vBot - vTop) * 128) / dy);
  uint16_t X = static_cast<uint16_t>(xTop * 128);
  int16_t U = wrap(uTop * 128);
  int16_t V = wrap(vTop * 128);

  // The row before the tables is stepped over.
  int r = yTop;
  if (r < kFirstTableRow) {
    X = static_cast<uint16_t>(X + stepX);
    U = wrap(U + stepU);
    V = wrap(V + stepV);
    ++r;
  }
  const int last = std::min<int>(yBot, kLastTableRow);
  for (; r <= last; ++r) {
    EdgeRow& row = edges.rows[r];
    const int16_t xr = static_cast<int16_t>(X >> 7);
    const uint8_t u = static_cast<uint8_t>(U >> 7);
    const uint8_t v = static_cast<uint8_t>(V >> 7);
    // Both tests strict: of two edges reaching the same column, the first keeps it.
    if (row.xMin > xr) {
      row.xMin = xr;
      row.uAtMin = u;
      row.vAtMin = v;
    }
    if (row.xMax < xr) {
      row.xMax = xr;
      row.uAtMax = u;
      row.vAtMax = v;
    }
    X = static_cast<uint16_t>(X + stepX);
    U = wrap(U + stepU);
    V = wrap(V + stepV);
  }
}

namespace {

// The span itself, inlined into the triangle's row loop: a call per row costs as much as a
// short span's pixels.
[[gnu::always_inline]] inline void span(const Filler& filler, int16_t xL, int16_t xR, int16_t y,
                                        uint8_t uL, uint8_t vL, uint8_t uR, uint8_t vR) {
  if (y < kFirstDrawnRow || y > kLastDrawnRow) return;
  if (xL > xR) return;  // the loop from xL to xR runs no times
  const int16_t n = wrap(xR - xL);
  uint16_t stepU = 0;
  uint16_t stepV = 0;
  if (n != 0) {
    stepU = static_cast<uint16_t>(2 * (wrap((uR - uL) * 128) / n));
    stepV = static_cast<uint16_t>(2 * (wrap((vR - vL) * 128) / n));
  }
  uint16_t U = static_cast<uint16_t>(uL << 8);
  uint16_t V = static_cast<uint16_t>(vL << 8);

  // Only the bytes of the page are written: columns before its start or past its end are
  // skipped, with the texture position stepped over them.
  const int rowStart = y * screen::kWidth;
  const int first = std::max<int>(xL, -rowStart);
  const int last = std::min<int>(xR, screen::kPageBytes - 1 - rowStart);
  if (first > last) return;
  const uint32_t skipped = static_cast<uint32_t>(first - xL);
  U = static_cast<uint16_t>(U + skipped * stepU);
  V = static_cast<uint16_t>(V + skipped * stepV);

  uint8_t* destination = filler.page + rowStart + first;
  const int count = last - first + 1;
  // V moves from row vL to row vR and no further, so row 255 can come up only when an end
  // lies in it.
  const bool checkRow = vL == 255 || vR == 255;
  const uint8_t* texture = filler.texture;
  if (filler.rule == TexelRule::ZeroTransparent) {
    if (checkRow)
      spanPixels<TexelRule::ZeroTransparent, true>(destination, texture, count, U, V, stepU, stepV);
    else
      spanPixels<TexelRule::ZeroTransparent, false>(destination, texture, count, U, V, stepU,
                                                    stepV);
  } else {
    if (checkRow)
      spanPixels<TexelRule::WriteAll, true>(destination, texture, count, U, V, stepU, stepV);
    else
      spanPixels<TexelRule::WriteAll, false>(destination, texture, count, U, V, stepU, stepV);
  }
}

}  // namespace

void drawTexturedSpan(const Filler& filler, int16_t xL, int16_t xR, int16_t y, uint8_t uL,
                      uint8_t vL, uint8_t uR, uint8_t vR) {
  span(filler, xL, xR, y, uL, vL, uR, vR);
}

// ---- The triangle ------------------------------------------------------------------------
//
// The edge tables hold, for every row, the extremes of the edges that reach it, the edge
// scanned first keeping a tie. Sorting the corners by row tells which edges reach which rows:
// the two from the top corner above the middle corner, the two to the bottom corner below it,
// and every sloped edge in the middle corner's row. fillTexturedTriangle walks those edges
// row by row and draws each row at once, from the top down as the tables' rows are drawn, so
// every byte of the page comes out as with the tables, without their set-up and traffic.

namespace {

// 1 / n rounded up, for n from 1 to 511 (0 for 0). For a 16-bit a, a * r[n] truncated is
// exactly a / n truncated towards zero: the product is never below |a| / n in magnitude and
// stays short of the next integer, since a / n falls at least 1 / n short of it.
struct Reciprocals {
  double r[512];
  Reciprocals() : r{} {
    for (int n = 1; n < 512; ++n) r[n] = std::nextafter(1.0 / n, 2.0);
  }
};
const Reciprocals kReciprocals;

inline int32_t divide(int32_t a, int32_t n) {
  if (n < 512) return static_cast<int32_t>(a * kReciprocals.r[n]);
  return a / n;
}

// One edge walked downwards in 9.7 fixed point: at row r its values are the top's plus
// (r - top) steps, in 16 bits.
struct Edge {
  int top, bottom;  // top < bottom
  uint16_t X, U, V;
  uint16_t stepX, stepU, stepV;
};

inline Edge makeEdge(int16_t xP, int16_t yP, int16_t xQ, int16_t yQ, uint8_t uP, uint8_t vP,
                     uint8_t uQ, uint8_t vQ) {
  const bool pOnTop = yP < yQ;
  const int16_t xTop = pOnTop ? xP : xQ, yTop = pOnTop ? yP : yQ;
  const int16_t xBot = pOnTop ? xQ : xP, yBot = pOnTop ? yQ : yP;
  const uint8_t uTop = pOnTop ? uP : uQ, vTop = pOnTop ? vP : vQ;
  const uint8_t uBot = pOnTop ? uQ : uP, vBot = pOnTop ? vQ : vP;
  // The triangle starts at row 0 or below, so dy is positive and fits.
  const int32_t dy = wrap(yBot - yTop);
  Edge e;
  e.top = yTop;
  e.bottom = yBot;
  e.stepX = static_cast<uint16_t>(divide(wrap(wrap(xBot - xTop) * 128), dy));
  e.stepU = static_cast<uint16_t>(divide((uBot - uTop) * 128, dy));
  e.stepV = static_cast<uint16_t>(divide((vBot - vTop) * 128, dy));
  e.X = static_cast<uint16_t>(xTop * 128);
  e.U = static_cast<uint16_t>(uTop * 128);
  e.V = static_cast<uint16_t>(vTop * 128);
  return e;
}

// An edge's column (0 to 511) and texture position at one row, packed as x | u << 16 | v << 24
// so that choosing between two edges moves one word.
struct EdgeCursor {
  uint32_t X, U, V;  // only the low 16 bits count
  uint32_t stepX, stepU, stepV;
  EdgeCursor(const Edge& e, int row) {
    const auto k = static_cast<uint32_t>(row - e.top);
    X = e.X + k * e.stepX;
    U = e.U + k * e.stepU;
    V = e.V + k * e.stepV;
    stepX = e.stepX;
    stepU = e.stepU;
    stepV = e.stepV;
  }
  uint32_t point() const {
    return ((X & 0xFFFF) >> 7) | ((U << 9) & 0xFF0000) | ((V << 17) & 0xFF000000);
  }
  void step() {
    X += stepX;
    U += stepU;
    V += stepV;
  }
};
inline int column(uint32_t point) {
  return static_cast<int>(point & 0xFFFF);
}
inline int textureU(uint32_t point) {
  return static_cast<int>((point >> 16) & 0xFF);
}
inline int textureV(uint32_t point) {
  return static_cast<int>(point >> 24);
}

#if defined(__SSE2__)
// A row's pixels eight at a time: the texel offsets of eight columns at once, and each group
// written as one eight-byte word in which the columns beyond the span (and transparent texels)
// keep the page's bytes. No branch depends on the span's length within a group; for the short
// spans of a mesh that costs more than the pixels. The caller makes sure that every word lies
// inside the page and that no texel of the span lies in row 255; offsets of columns beyond the
// span are not read.
template <TexelRule rule>
[[gnu::always_inline]] inline void spanGroups(uint8_t* destination, const uint8_t* texture,
                                              int count, uint16_t U, uint16_t V, uint16_t stepU,
                                              uint16_t stepV) {
  const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  __m128i u = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(U)),
                            _mm_mullo_epi16(lane, _mm_set1_epi16(static_cast<int16_t>(stepU))));
  __m128i v = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(V)),
                            _mm_mullo_epi16(lane, _mm_set1_epi16(static_cast<int16_t>(stepV))));
  const __m128i rowBits = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  for (;;) {
    const __m128i inSpan = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(count)), lane);
    const __m128i offsets =
        _mm_and_si128(_mm_or_si128(_mm_and_si128(v, rowBits), _mm_srli_epi16(u, 8)), inSpan);
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
    const uint64_t high =
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(offsets, offsets)));
    const uint64_t texels =
        uint64_t{texture[low & 0xFFFF]} | uint64_t{texture[(low >> 16) & 0xFFFF]} << 8 |
        uint64_t{texture[(low >> 32) & 0xFFFF]} << 16 | uint64_t{texture[low >> 48]} << 24 |
        uint64_t{texture[high & 0xFFFF]} << 32 | uint64_t{texture[(high >> 16) & 0xFFFF]} << 40 |
        uint64_t{texture[(high >> 32) & 0xFFFF]} << 48 | uint64_t{texture[high >> 48]} << 56;
    uint64_t keep = count >= 8 ? 0 : ~uint64_t{0} << (8 * count);
    if constexpr (rule == TexelRule::ZeroTransparent) {
      // 0x80 in every byte of a nonzero texel, spread to 0xFF.
      constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
      const uint64_t nonzero = (((texels & kLow7) + kLow7) | texels) & ~kLow7;
      keep |= ~((nonzero >> 7) * 0xFF);
    }
    uint64_t page;
    std::memcpy(&page, destination, sizeof page);
    page = (page & keep) | (texels & ~keep);
    std::memcpy(destination, &page, sizeof page);
    if (count <= 8) return;
    count -= 8;
    destination += 8;
    u = _mm_add_epi16(u, _mm_set1_epi16(static_cast<int16_t>(stepU * 8)));
    v = _mm_add_epi16(v, _mm_set1_epi16(static_cast<int16_t>(stepV * 8)));
  }
}
#endif

// One row from its two extremes (packed points); the row lies in 1 to 199 and L is not right
// of R. Rows up to 198 can take whole eight-byte groups: a span ends at most 512 columns after
// the row's start, well inside the page.
template <TexelRule rule>
[[gnu::always_inline]] inline void rowSpan(const Filler& filler, int y, uint32_t L, uint32_t R) {
  const int xL = column(L);
  const int uL = textureU(L), vL = textureV(L);
  const int n = column(R) - xL;
  // When n is 0 both ends come from one edge, so the numerators are 0 as well.
  const auto stepU = static_cast<uint16_t>(2 * divide((textureU(R) - uL) * 128, n));
  const auto stepV = static_cast<uint16_t>(2 * divide((textureV(R) - vL) * 128, n));
  const int rowStart = y * screen::kWidth;
  uint8_t* destination = filler.page + rowStart + xL;
  const auto U = static_cast<uint16_t>(uL << 8);
  const auto V = static_cast<uint16_t>(vL << 8);
  const bool checkRow = vL == 255 || textureV(R) == 255;
#if defined(__SSE2__)
  if (y < kLastDrawnRow && !checkRow) {
    spanGroups<rule>(destination, filler.texture, n + 1, U, V, stepU, stepV);
    return;
  }
#endif
  const int count = std::min(n + 1, screen::kPageBytes - rowStart - xL);
  if (checkRow)
    spanPixels<rule, true>(destination, filler.texture, count, U, V, stepU, stepV);
  else
    spanPixels<rule, false>(destination, filler.texture, count, U, V, stepU, stepV);
}

// Rows first to last, each reached by exactly the two edges `early` and `late` (in scan
// order). The early edge sets both extremes; the late one replaces an extreme only when
// strictly beyond it, as in the tables.
template <TexelRule rule>
void drawRows(const Filler& filler, int first, int last, const Edge& early, const Edge& late) {
  if (first > last) return;
  EdgeCursor a(early, first);
  EdgeCursor b(late, first);
  for (int y = first; y <= last; ++y) {
    const uint32_t p = a.point();
    const uint32_t q = b.point();
    const bool lateLeft = column(q) < column(p);
    const bool lateRight = column(q) > column(p);
    rowSpan<rule>(filler, y, lateLeft ? q : p, lateRight ? q : p);
    a.step();
    b.step();
  }
}

template <TexelRule rule>
void fillTriangle(const Filler& filler, int16_t xA, int16_t yA, int16_t xB, int16_t yB, int16_t xC,
                  int16_t yC, uint8_t uA, uint8_t vA, uint8_t uB, uint8_t vB, uint8_t uC,
                  uint8_t vC) {
  const int16_t minY = std::min({yA, yB, yC});
  const int16_t maxY = std::max({yA, yB, yC});
  // A corner above row 0 stops the triangle; when all corners are above it, every row would be
  // dropped by the span anyway. A flat triangle has no sloped edge and so no row.
  if (minY < 0 || minY == maxY) return;
  const int midY = yA + yB + yC - minY - maxY;

  Edge edges[3];
  int count = 0;
  if (yA != yB) edges[count++] = makeEdge(xA, yA, xB, yB, uA, vA, uB, vB);
  if (yB != yC) edges[count++] = makeEdge(xB, yB, xC, yC, uB, vB, uC, vC);
  if (yC != yA) edges[count++] = makeEdge(xC, yC, xA, yA, uC, vC, uA, vA);

  // Above the middle row the two edges from the top corner, below it the two to the bottom
  // corner: each set holds two edges whenever it has rows.
  const Edge* upper[2] = {&edges[0], &edges[0]};
  const Edge* lower[2] = {&edges[0], &edges[0]};
  int upperCount = 0, lowerCount = 0;
  for (int e = 0; e < count; ++e) {
    if (edges[e].top == minY && upperCount < 2) upper[upperCount++] = &edges[e];
    if (edges[e].bottom == maxY && lowerCount < 2) lower[lowerCount++] = &edges[e];
  }

  const int firstRow = std::max<int>(minY, kFirstDrawnRow);
  const int lastRow = std::min<int>(maxY, kLastDrawnRow);
  if (midY > minY)
    drawRows<rule>(filler, firstRow, std::min(midY - 1, lastRow), *upper[0], *upper[1]);
  if (midY >= kFirstDrawnRow && midY <= kLastDrawnRow) {
    uint32_t L = 0, R = 0;
    int xMin = 32767, xMax = -32767;
    for (int e = 0; e < count; ++e) {
      const uint32_t p = EdgeCursor(edges[e], midY).point();
      if (xMin > column(p)) xMin = column(p), L = p;
      if (xMax < column(p)) xMax = column(p), R = p;
    }
    rowSpan<rule>(filler, midY, L, R);
  }
  if (maxY > midY)
    drawRows<rule>(filler, std::max(midY + 1, firstRow), lastRow, *lower[0], *lower[1]);
}

}  // namespace

void fillTexturedTriangle(Filler& filler, int16_t xA, int16_t yA, int16_t xB, int16_t yB,
                          int16_t xC, int16_t yC, uint8_t uA, uint8_t vA, uint8_t uB, uint8_t vB,
                          uint8_t uC, uint8_t vC) {
  if (filler.rule == TexelRule::ZeroTransparent)
    fillTriangle<TexelRule::ZeroTransparent>(filler, xA, yA, xB, yB, xC, yC, uA, vA, uB, vB, uC,
                                             vC);
  else
    fillTriangle<TexelRule::WriteAll>(filler, xA, yA, xB, yB, xC, yC, uA, vA, uB, vB, uC, vC);
}

}  // namespace engine3d
