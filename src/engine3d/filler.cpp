// The affine textured triangle filler: edges walked in 9.7 fixed point into per-row extremes,
// rows drawn as spans stepped in 8.8 fixed point.
//
// Limits: rows are kept in tables for rows 1 to 200 and drawn for rows 1 to 199; an edge row
// outside the tables is not recorded (it could never be drawn). Columns come out of the 9.7
// values as 0 to 511, so a span can run past column 319; pixel (x, y) is byte y * 320 + x, and
// a byte at or beyond the end of the page is not written. A texel in row 255, beyond the 255
// rows of the texture, reads as 0.
#include <algorithm>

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

void fillTexturedTriangle(Filler& filler, int16_t xA, int16_t yA, int16_t xB, int16_t yB,
                          int16_t xC, int16_t yC, uint8_t uA, uint8_t vA, uint8_t uB, uint8_t vB,
                          uint8_t uC, uint8_t vC) {
  const int16_t minY = std::min({yA, yB, yC});
  const int16_t maxY = std::max({yA, yB, yC});
  // A corner above row 0 stops the triangle; when all corners are above it, every row would be
  // dropped by the span anyway.
  if (minY < 0) return;

  // Only the rows between the corners are ever touched, so only they need their start values.
  EdgeTables& edges = filler.edges;
  const int firstRow = std::max<int>(minY, kFirstTableRow);
  const int lastRow = std::min<int>(maxY, kLastTableRow);
  for (int r = firstRow; r <= lastRow; ++r) {
    edges.rows[r].xMin = 32767;
    edges.rows[r].xMax = -32767;
  }
  scanEdge(edges, xA, yA, xB, yB, uA, vA, uB, vB);
  scanEdge(edges, xB, yB, xC, yC, uB, vB, uC, vC);
  scanEdge(edges, xC, yC, xA, yA, uC, vC, uA, vA);

  const int lastDrawn = std::min<int>(maxY, kLastDrawnRow);
  for (int y = std::max<int>(minY, kFirstDrawnRow); y <= lastDrawn; ++y) {
    const EdgeRow& row = edges.rows[y];
    span(filler, row.xMin, row.xMax, static_cast<int16_t>(y), row.uAtMin, row.vAtMin, row.uAtMax,
         row.vAtMax);
  }
}

}  // namespace engine3d
