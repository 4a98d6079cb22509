// The affine textured triangle filler: edges walked in 9.7 fixed point into per-row extremes,
// rows drawn as spans stepped in 8.8 fixed point. scanEdge and drawTexturedSpan are the two
// steps one at a time; fillTexturedTriangles does both for up to sixteen rows at once (below).
//
// Limits: rows are kept in tables for rows 1 to 200 and drawn for rows 1 to 199; an edge row
// outside the tables is not recorded (it could never be drawn). Columns come out of the 9.7
// values as 0 to 511, so a span can run past column 319; pixel (x, y) is byte y * 320 + x, and
// a byte at or beyond the end of the page is not written. A texel in row 255, beyond the 255
// rows of the texture, reads as 0.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine3d/engine3d.hpp"
#include "engine3d/fast.hpp"
#include "screen/screen.hpp"

namespace engine3d {

namespace {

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

void drawTexturedSpan(const Filler& filler, int16_t xL, int16_t xR, int16_t y, uint8_t uL,
                      uint8_t vL, uint8_t uR, uint8_t vR) {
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

// ---- The triangle ------------------------------------------------------------------------
//
// fillTexturedTriangles computes the edge tables' entries of up to sixteen rows at a time, one
// row in each lane of a vector (fast.hpp), built for AVX2 (below): every edge that reaches a
// lane's row offers its column there, in scan order, and replaces the row's extreme only when
// strictly beyond it, as the scan does. The rows are then drawn from the top down, as the
// tables' rows are, so every byte of the page comes out as with the tables, without their
// set-up and traffic.

namespace {

// Rows are worked on kBatchRows at a time, one a lane; a row's pixels eight columns at a time.
constexpr int kBatchRows = 16;
constexpr I16x16 kRowLanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr I16x8 kLanes = {0, 1, 2, 3, 4, 5, 6, 7};

// A batch's rows as vectors, one lane a row: I16 and U16 for the 16-bit values, I32 and F32
// for the divisions.
using I16 = I16x16;
using U16 = U16x16;
using I32 = I32x16;
using F32 = F32x16;

inline U16 unsignedLanes(const I16& v) {
  return reinterpret_cast<U16>(v);
}
inline I16 signedLanes(const U16& v) {
  return reinterpret_cast<I16>(v);
}

// One edge of a triangle walked downwards in 9.7 fixed point as scanEdge walks it: at row r its
// values are those at the top plus (r - top) steps, in 16 bits. A flat edge has no row
// (top 1, bottom 0).
struct Edge {
  int16_t top, bottom;
  uint16_t X, U, V;
  uint16_t stepX, stepU, stepV;
};

// The edges A to B, B to C and C to A: the scan order. The triangle starts at row 0 or below,
// so every dy fits in 16 bits and is not negative.
inline void makeEdges(Edge (&edges)[3], const FillerTriangle& t) {
  for (int e = 0; e < 3; ++e) {
    const FillerCorner& P = t.corner[e];
    const FillerCorner& Q = t.corner[e == 2 ? 0 : e + 1];
    if (P.y == Q.y) {
      edges[e] = {1, 0, 0, 0, 0, 0, 0, 0};
      continue;
    }
    const FillerCorner& top = P.y < Q.y ? P : Q;
    const FillerCorner& bottom = P.y < Q.y ? Q : P;
    const int16_t dy = wrap(bottom.y - top.y);
    edges[e] = {top.y,
                bottom.y,
                static_cast<uint16_t>(top.x * 128),
                static_cast<uint16_t>(top.u * 128),
                static_cast<uint16_t>(top.v * 128),
                static_cast<uint16_t>(wrap(wrap(bottom.x - top.x) * 128) / dy),
                static_cast<uint16_t>(wrap((bottom.u - top.u) * 128) / dy),
                static_cast<uint16_t>(wrap((bottom.v - top.v) * 128) / dy)};
  }
}

// The span parameters of a batch of rows, one a row.
struct RowBatch {
  int16_t xL[kBatchRows], n[kBatchRows], U[kBatchRows], V[kBatchRows];
  int16_t stepU[kBatchRows], stepV[kBatchRows];
  int16_t checkRow[kBatchRows];  // an end in texture row 255
  int16_t byPixels[kBatchRows];  // checkRow, or the last screen row: drawn pixel by pixel
};

// The page bytes of a group of eight that a span of k pixels (k = 0 to 8) leaves as they are.
constexpr uint64_t kKeep[9] = {~0ull,       ~0ull << 8,  ~0ull << 16,
                               ~0ull << 24, ~0ull << 32, ~0ull << 40,
                               ~0ull << 48, ~0ull << 56, 0};

// Writes one group of eight texels over the page's bytes where `keep` is clear; in the object
// part a texel of 0 keeps the page's byte too.
template <TexelRule rule>
[[gnu::always_inline]] inline void writeGroup(uint8_t* destination, uint64_t texels,
                                              uint64_t keep) {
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
}

// A row's pixels eight at a time: the texel offsets of eight columns at once, and each group
// written as one eight-byte word in which the columns beyond the span (and transparent texels)
// keep the page's bytes. No branch depends on the span's length within a group; for the short
// spans of a mesh that costs more than the pixels. The caller makes sure that every word lies
// inside the page and that no texel of the span lies in row 255; columns beyond the span read
// offset 0.
template <TexelRule rule>
[[gnu::always_inline]] inline void spanGroups(uint8_t* destination, const uint8_t* texture,
                                              int count, uint16_t U, uint16_t V, uint16_t stepU,
                                              uint16_t stepV) {
  const U16x8 lanes = reinterpret_cast<const U16x8&>(kLanes);
  U16x8 u = U + lanes * stepU;
  U16x8 v = V + lanes * stepV;
  for (;;) {
    const U16x8 inSpan = reinterpret_cast<U16x8>(kLanes < static_cast<int16_t>(count));
    const U16x8 offsets = ((v & 0xFF00) | (u >> 8)) & inSpan;
    // Four offsets to a general register, taken out by shifts.
    uint64_t words[2];
    std::memcpy(words, &offsets, sizeof words);
    U8x8 group;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
      group[k] = texture[static_cast<uint16_t>(words[k / 4] >> (16 * (k % 4)))];
    uint64_t texels;
    std::memcpy(&texels, &group, sizeof texels);
    const uint64_t keep = kKeep[count < 8 ? count : 8];
    writeGroup<rule>(destination, texels, keep);
    if (count <= 8) return;
    count -= 8;
    destination += 8;
    u += static_cast<uint16_t>(stepU * 8);
    v += static_cast<uint16_t>(stepV * 8);
  }
}

// A row of the last screen row, whose span can run to the end of the page, or with an end in
// texture row 255: pixel by pixel, within the page.
template <TexelRule rule>
void drawRowByPixels(const Filler& filler, int y, int xL, int n, uint16_t U, uint16_t V,
                     uint16_t stepU, uint16_t stepV, bool checkRow) {
  const int rowStart = y * screen::kWidth;
  uint8_t* destination = filler.page + rowStart + xL;
  const int count = std::min(n + 1, screen::kPageBytes - rowStart - xL);
  if (checkRow)
    spanPixels<rule, true>(destination, filler.texture, count, U, V, stepU, stepV);
  else
    spanPixels<rule, false>(destination, filler.texture, count, U, V, stepU, stepV);
}

// Everything the drawing of a batch of rows reads, in memory: the span parameters, the texel
// offsets of each row's first eight columns (column by column; a column beyond its row's span
// reads offset 0), each row's first byte in the page (below 2^16 for the rows drawn) and its
// first group's entry in kKeep.
struct BatchPlan {
  alignas(32) uint16_t offsets[8][kBatchRows];
  alignas(32) uint16_t starts[kBatchRows];
  alignas(32) uint16_t keeps[kBatchRows];
  alignas(32) RowBatch batch;
  int y, rows;
};

// Plans rows y to y + 15: their table entries from the sloped edges, then their spans'
// parameters (rows past the triangle's last are worked out too, and not drawn).
[[gnu::always_inline]] inline void planBatch(BatchPlan& plan, int y, int rows,
                                             const Edge (&edges)[3]) {
  auto store = [](int16_t* to, const I16& lanes) { std::memcpy(to, &lanes, sizeof lanes); };
  const I16 rows16 = kRowLanes + static_cast<int16_t>(y);
  // Columns run from 0 to 511, so 512 and -1 start the extremes as the tables' 32,767 and
  // -32,767 do, and keep the lanes' differences within 16 bits.
  I16 xL = I16{} + 512, xR = I16{} - 1;
  I16 uL{}, vL{}, uR{}, vR{};
#pragma GCC unroll 3
  for (int e = 0; e < 3; ++e) {
    const Edge& edge = edges[e];
    const U16 k = unsignedLanes(rows16 - edge.top);
    const I16 x = signedLanes((edge.X + k * edge.stepX) >> 7);
    const I16 u = signedLanes(((edge.U + k * edge.stepU) >> 7) & 0xFF);
    const I16 v = signedLanes(((edge.V + k * edge.stepV) >> 7) & 0xFF);
    const I16 reaches = (rows16 >= edge.top) & (rows16 <= edge.bottom);
    const I16 left = reaches & (x < xL);
    const I16 right = reaches & (x > xR);
    xL = left ? x : xL;
    uL = left ? u : uL;
    vL = left ? v : vL;
    xR = right ? x : xR;
    uR = right ? u : uR;
    vR = right ? v : vR;
  }
  const I16 n = xR - xL;  // negative in a row that no edge reaches
  // stepU = 2 * (((uR - uL) * 128) / n), truncated; when n is 0 both ends come from one edge
  // and the numerator is 0 as well.
  auto toFloat = [](const I16& a) {
    return __builtin_convertvector(__builtin_convertvector(a, I32), F32);
  };
  const F32 divisor = toFloat(n > 0 ? n : I16{} + 1);
  auto doubledQuotient = [&](const I16& difference) {
    const I16 q = __builtin_convertvector(
        __builtin_convertvector(toFloat(difference * 128) / divisor, I32), I16);
    return signedLanes(unsignedLanes(q) * 2);  // wraps in 16 bits
  };
  const I16 stepU = doubledQuotient(uR - uL);
  const I16 stepV = doubledQuotient(vR - vL);
  const I16 U = signedLanes(unsignedLanes(uL) << 8);
  const I16 V = signedLanes(unsignedLanes(vL) << 8);
  const I16 checkRow = (vL == 255) | (vR == 255);
  RowBatch& batch = plan.batch;
  store(batch.xL, xL);
  store(batch.n, n);
  store(batch.U, U);
  store(batch.V, V);
  store(batch.stepU, stepU);
  store(batch.stepV, stepV);
  store(batch.checkRow, checkRow);
  store(batch.byPixels, checkRow | (rows16 == kLastDrawnRow));

  U16 u = unsignedLanes(U);
  U16 v = unsignedLanes(V);
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const U16 inSpan = unsignedLanes(n >= static_cast<int16_t>(k));
    const U16 column = ((v & 0xFF00) | (u >> 8)) & inSpan;
    std::memcpy(plan.offsets[k], &column, sizeof column);
    u += unsignedLanes(stepU);
    v += unsignedLanes(stepV);
  }
  const U16 start = unsignedLanes(rows16) * screen::kWidth + unsignedLanes(xL);
  const I16 keep = n < 8 ? n + 1 : I16{} + 8;
  std::memcpy(plan.starts, &start, sizeof start);
  std::memcpy(plan.keeps, &keep, sizeof keep);
  plan.y = y;
  plan.rows = rows;
}

template <TexelRule rule>
[[gnu::always_inline]] inline void drawBatch(const Filler& filler, const BatchPlan& plan) {
  const uint8_t* const texture = filler.texture;
  uint8_t* const page = filler.page;
  const RowBatch& batch = plan.batch;
  const int rows = plan.rows, y = plan.y;
  for (int r = 0; r < rows; ++r) {
    if (batch.byPixels[r] != 0) [[unlikely]] {
      drawRowByPixels<rule>(filler, y + r, batch.xL[r], batch.n[r],
                            static_cast<uint16_t>(batch.U[r]), static_cast<uint16_t>(batch.V[r]),
                            static_cast<uint16_t>(batch.stepU[r]),
                            static_cast<uint16_t>(batch.stepV[r]), batch.checkRow[r] != 0);
      continue;
    }
    // Rows up to 198 can take whole groups: a span ends at most 512 columns after the row's
    // start, well inside the page.
    uint8_t* destination = page + plan.starts[r];
    // Byte by byte into a vector: one instruction a texel where the processor can insert a
    // byte from memory.
    U8x8 group;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) group[k] = texture[plan.offsets[k][r]];
    uint64_t texels;
    std::memcpy(&texels, &group, sizeof texels);
    writeGroup<rule>(destination, texels, kKeep[plan.keeps[r]]);
    const int n = batch.n[r];
    if (n >= 8) {
      const auto stepU = static_cast<uint16_t>(batch.stepU[r]);
      const auto stepV = static_cast<uint16_t>(batch.stepV[r]);
      spanGroups<rule>(destination + 8, texture, n - 7,
                       static_cast<uint16_t>(batch.U[r] + 8 * stepU),
                       static_cast<uint16_t>(batch.V[r] + 8 * stepV), stepU, stepV);
    }
  }
}

// The batches of a list of triangles in turn, triangle by triangle and from the top down.
class Batches {
 public:
  Batches(const FillerTriangle* triangles, const uint16_t* indices, int count)
      : triangles_(triangles), indices_(indices), count_(count) {}

  // Plans the next batch; false when there is none.
  [[gnu::always_inline]] bool next(BatchPlan& plan) {
    while (y_ > lastRow_) {
      if (triangle_ == count_) return false;
      const FillerTriangle& t = triangles_[indices_[triangle_++]];
      const int16_t minY = std::min({t.corner[0].y, t.corner[1].y, t.corner[2].y});
      const int16_t maxY = std::max({t.corner[0].y, t.corner[1].y, t.corner[2].y});
      // A corner above row 0 stops the triangle; when all corners are above it, every row
      // would be dropped by the span anyway. A flat triangle has no sloped edge and so no row.
      if (minY < 0 || minY == maxY) continue;
      makeEdges(edges_, t);
      // Every row from the top corner's to the bottom corner's is reached by two edges at
      // least.
      y_ = std::max<int>(minY, kFirstDrawnRow);
      lastRow_ = std::min<int>(maxY, kLastDrawnRow);
    }
    const int rows = std::min(kBatchRows, lastRow_ - y_ + 1);
    planBatch(plan, y_, rows, edges_);
    y_ += kBatchRows;
    return true;
  }

 private:
  const FillerTriangle* triangles_;
  const uint16_t* indices_;
  int count_;
  int triangle_ = 0;
  int y_ = 1, lastRow_ = 0;
  Edge edges_[3]{};
};

// Each batch is planned before the one ahead of it is drawn: the plan's long chains of
// dependent steps then overlap the drawing, which does not depend on them, and the drawing
// reads the plan well after it was stored.
template <TexelRule rule>
[[gnu::always_inline]] inline void fillTriangles(const Filler& filler,
                                                 const FillerTriangle* triangles,
                                                 const uint16_t* indices, int count) {
  Batches batches(triangles, indices, count);
  BatchPlan plans[2];
  plans[1].rows = 0;  // nothing to draw before the first plan
  int current = 0;
  bool more;
  do {
    more = batches.next(plans[current]);
    drawBatch<rule>(filler, plans[current ^ 1]);
    current ^= 1;
  } while (more);
}

#if defined(__x86_64__)
#define FILLER_FAST 1
// The batches' sixteen 16-bit lanes fill one AVX2 register. With SSE2 alone the compiler splits
// them into code slower than the plain form, so this build of the fast form is the only one,
// taken where the processor has AVX2; elsewhere the plain form runs.
__attribute__((target("avx2"))) void fillFast(const Filler& filler, const FillerTriangle* triangles,
                                              const uint16_t* indices, int count) {
  if (filler.rule == TexelRule::ZeroTransparent)
    fillTriangles<TexelRule::ZeroTransparent>(filler, triangles, indices, count);
  else
    fillTriangles<TexelRule::WriteAll>(filler, triangles, indices, count);
}
#endif

}  // namespace

void fillTexturedTrianglePlain(Filler& filler, int16_t xA, int16_t yA, int16_t xB, int16_t yB,
                               int16_t xC, int16_t yC, uint8_t uA, uint8_t vA, uint8_t uB,
                               uint8_t vB, uint8_t uC, uint8_t vC) {
  const int16_t minY = std::min({yA, yB, yC});
  const int16_t maxY = std::max({yA, yB, yC});
  EdgeTables edges;
  for (EdgeRow& row : edges.rows) row = {32767, -32767, 0, 0, 0, 0};
  scanEdge(edges, xA, yA, xB, yB, uA, vA, uB, vB);
  scanEdge(edges, xB, yB, xC, yC, uB, vB, uC, vC);
  scanEdge(edges, xC, yC, xA, yA, uC, vC, uA, vA);
  if (minY < 0 && maxY >= 0) return;
  // Rows outside the tables would be dropped by the span.
  for (int y = std::max<int>(minY, kFirstTableRow); y <= std::min<int>(maxY, kLastTableRow); ++y) {
    const EdgeRow& row = edges.rows[y];
    drawTexturedSpan(filler, row.xMin, row.xMax, static_cast<int16_t>(y), row.uAtMin, row.vAtMin,
                     row.uAtMax, row.vAtMax);
  }
}

void fillTexturedTrianglesPlain(Filler& filler, const FillerTriangle* triangles,
                                const uint16_t* indices, int count) {
  for (int k = 0; k < count; ++k) {
    const FillerCorner* c = triangles[indices[k]].corner;
    fillTexturedTrianglePlain(filler, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[0].u,
                              c[0].v, c[1].u, c[1].v, c[2].u, c[2].v);
  }
}

void fillTexturedTriangles(Filler& filler, const FillerTriangle* triangles, const uint16_t* indices,
                           int count) {
#if defined(FILLER_FAST)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (!kPlainBuild && avx2) return fillFast(filler, triangles, indices, count);
#endif
  fillTexturedTrianglesPlain(filler, triangles, indices, count);
}

void fillTexturedTriangle(Filler& filler, int16_t xA, int16_t yA, int16_t xB, int16_t yB,
                          int16_t xC, int16_t yC, uint8_t uA, uint8_t vA, uint8_t uB, uint8_t vB,
                          uint8_t uC, uint8_t vC) {
  const FillerTriangle triangle{{{xA, yA, uA, vA}, {xB, yB, uB, vB}, {xC, yC, uC, vC}}};
  const uint16_t first = 0;
  fillTexturedTriangles(filler, &triangle, &first, 1);
}

}  // namespace engine3d
