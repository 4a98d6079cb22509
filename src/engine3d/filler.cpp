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
// row in each lane of the compiler's vector types (SSE2 on x86-64, NEON on ARM): every edge
// that reaches a lane's row offers its column there, in scan order, and replaces the row's
// extreme only when strictly beyond it, as the scan does. The rows are then drawn from the top
// down, as the tables' rows are, so every byte of the page comes out as with the tables, without
// their set-up and traffic.

namespace {

// Rows are worked on kBatchRows at a time, one a lane; a row's pixels eight columns at a time.
constexpr int kBatchRows = 16;
using RowsI16 = int16_t __attribute__((vector_size(2 * kBatchRows)));
using RowsU16 = uint16_t __attribute__((vector_size(2 * kBatchRows)));
using RowsI32 = int32_t __attribute__((vector_size(4 * kBatchRows)));
using RowsF32 = float __attribute__((vector_size(4 * kBatchRows)));
using I16x8 = int16_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U8x8 = uint8_t __attribute__((vector_size(8)));

constexpr RowsI16 kRowLanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr I16x8 kLanes = {0, 1, 2, 3, 4, 5, 6, 7};

// The vector types of a batch of L rows: the last rows of a triangle, eight or fewer, take half
// the work in a batch of eight.
template <int L>
struct Rows;
template <>
struct Rows<16> {
  using I16 = RowsI16;
  using U16 = RowsU16;
  using I32 = RowsI32;
  using F32 = RowsF32;
  static constexpr I16 kLanes = kRowLanes;
};
template <>
struct Rows<8> {
  using I16 = I16x8;
  using U16 = U16x8;
  using I32 = int32_t __attribute__((vector_size(32)));
  using F32 = float __attribute__((vector_size(32)));
  static constexpr I16 kLanes = engine3d::kLanes;
};

[[gnu::always_inline]] inline RowsU16 unsignedLanes(const RowsI16& v) {
  return reinterpret_cast<RowsU16>(v);
}
[[gnu::always_inline]] inline RowsI16 signedLanes(const RowsU16& v) {
  return reinterpret_cast<RowsI16>(v);
}
[[gnu::always_inline]] inline U16x8 unsignedLanes(const I16x8& v) {
  return reinterpret_cast<U16x8>(v);
}
[[gnu::always_inline]] inline I16x8 signedLanes(const U16x8& v) {
  return reinterpret_cast<I16x8>(v);
}

// The three edges of a triangle (A to B, B to C, C to A: the scan order), each walked downwards
// in 9.7 fixed point as the edge scan walks it: at row r its values are the top's plus
// (r - top) steps, in 16 bits. Kept two fields to a vector, edge e in elements e and 4 + e: a
// flat edge gets a row range that no row lies in (top 1, bottom 0).
struct Edges {
  alignas(16) uint16_t XTop[8];         // X, the top row
  alignas(16) uint16_t UV[8];           // U, V
  alignas(16) uint16_t stepXBottom[8];  // stepX, the bottom row
  alignas(16) uint16_t stepUV[8];       // stepU, stepV
};

using I32x8 = Rows<8>::I32;
using F32x8 = Rows<8>::F32;

[[gnu::always_inline]] inline void makeEdges(Edges& edges, const FillerTriangle& t) {
  // Lanes 0 to 2 hold edge e's first corner P (corner e) for x, or u; lanes 4 to 6 for y, or v.
  // The second corner Q is the next one round.
  // Lanes 0 to 3 and 4 to 7 of a word: corner k's x, y, texture position (u in the low byte)
  // and z at 4k to 4k + 3 of the two words of the triangle.
  static_assert(sizeof(FillerCorner) == 8 && sizeof(FillerTriangle) == 24);
  I16x8 first, last;
  std::memcpy(&first, &t.corner[0], sizeof first);
  std::memcpy(&last, &t.corner[1], sizeof last);
  const I16x8 xy = __builtin_shufflevector(first, last, 0, 4, 12, 12, 1, 5, 13, 13);
  const I16x8 texture = __builtin_shufflevector(first, last, 2, 6, 14, 14, 2, 6, 14, 14);
  const I16x8 lowHalf = {-1, -1, -1, -1, 0, 0, 0, 0};
  const U16x8 texels = unsignedLanes(texture);
  const I16x8 uv = signedLanes(lowHalf ? texels & 0xFF : texels >> 8);
  const I16x8 xyQ = __builtin_shufflevector(xy, xy, 1, 2, 0, 3, 5, 6, 4, 7);
  const I16x8 uvQ = __builtin_shufflevector(uv, uv, 1, 2, 0, 3, 5, 6, 4, 7);
  // Whether P is the top corner, for both halves.
  const I16x8 below = xy < xyQ;
  const I16x8 pOnTop = __builtin_shufflevector(below, below, 4, 5, 6, 7, 4, 5, 6, 7);
  const I16x8 xyTop = pOnTop ? xy : xyQ, xyBot = pOnTop ? xyQ : xy;
  const I16x8 uvTop = pOnTop ? uv : uvQ, uvBot = pOnTop ? uvQ : uv;
  // In 16 bits, as the scan works them out: dx * 128 and du * 128 and dv * 128 (both exact). The
  // triangle starts at row 0 or below, so dy fits and is not negative.
  // Wrapping differences and products are worked out unsigned.
  const U16x8 dxyBits = unsignedLanes(xyBot) - unsignedLanes(xyTop);
  const I16x8 dxy = signedLanes(dxyBits);
  const I16x8 dy = __builtin_shufflevector(dxy, dxy, 4, 5, 6, 7, 4, 5, 6, 7);
  const I16x8 flat = dy == 0;
  const I16x8 divisor = flat ? I16x8{} + 1 : dy;
  const I16x8 numeratorX = signedLanes(dxyBits * 128), numeratorUV = (uvBot - uvTop) * 128;
  I16x8 stepX, stepUV;
  // a / n truncated towards zero, for n > 0 and a 16-bit a. Single precision gives it exactly
  // for n below 2^9: the quotient's rounding error stays below 1 / n, the least distance of a
  // non-integer a / n from an integer.
  if ((divisor[0] | divisor[1] | divisor[2]) < 512) {
    auto toFloat = [](const I16x8& a) {
      return __builtin_convertvector(__builtin_convertvector(a, I32x8), F32x8);
    };
    const F32x8 d = toFloat(divisor);
    auto quotient = [&](const I16x8& a) {
      return __builtin_convertvector(__builtin_convertvector(toFloat(a) / d, I32x8), I16x8);
    };
    stepX = quotient(numeratorX);
    stepUV = quotient(numeratorUV);
  } else {
    for (int e = 0; e < 8; ++e) {
      stepX[e] = static_cast<int16_t>(numeratorX[e] / divisor[e]);
      stepUV[e] = static_cast<int16_t>(numeratorUV[e] / divisor[e]);
    }
  }
  // The first half of each: x * 128 and the top row; u * 128 and v * 128; the step of x and
  // the bottom row; the steps of u and v.
  const I16x8 noRows = {0, 0, 0, 0, 1, 1, 1, 1};
  const I16x8 xTop128 = signedLanes(unsignedLanes(xyTop) * 128);
  const I16x8 xTop = flat & ~lowHalf ? noRows : (lowHalf ? xTop128 : xyTop);
  const I16x8 uvTop128 = uvTop * 128;
  const I16x8 xBottom = flat & ~lowHalf ? I16x8{} : (lowHalf ? stepX : xyBot);
  std::memcpy(edges.XTop, &xTop, sizeof xTop);
  std::memcpy(edges.UV, &uvTop128, sizeof uvTop128);
  std::memcpy(edges.stepXBottom, &xBottom, sizeof xBottom);
  std::memcpy(edges.stepUV, &stepUV, sizeof stepUV);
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

// Plans rows y to y + L - 1 in L lanes: their table entries from the sloped edges, then their
// spans' parameters.
template <int L>
[[gnu::always_inline]] inline void planBatch(BatchPlan& plan, int y, int rows, const Edges& edges) {
  using I16 = typename Rows<L>::I16;
  using U16 = typename Rows<L>::U16;
  using I32 = typename Rows<L>::I32;
  using F32 = typename Rows<L>::F32;
  auto store = [](int16_t* to, const I16& lanes) { std::memcpy(to, &lanes, sizeof lanes); };
  const I16 rows16 = Rows<L>::kLanes + static_cast<int16_t>(y);
  // Columns run from 0 to 511, so 512 and -1 start the extremes as the tables' 32,767 and
  // -32,767 do, and keep the lanes' differences within 16 bits.
  I16 xL = I16{} + 512, xR = I16{} - 1;
  I16 uL{}, vL{}, uR{}, vR{};
#pragma GCC unroll 3
  for (int e = 0; e < 3; ++e) {
    const auto top = static_cast<int16_t>(edges.XTop[4 + e]);
    const auto bottom = static_cast<int16_t>(edges.stepXBottom[4 + e]);
    const U16 k = unsignedLanes(rows16 - top);
    const I16 x = signedLanes((edges.XTop[e] + k * edges.stepXBottom[e]) >> 7);
    const I16 u = signedLanes(((edges.UV[e] + k * edges.stepUV[e]) >> 7) & 0xFF);
    const I16 v = signedLanes(((edges.UV[4 + e] + k * edges.stepUV[4 + e]) >> 7) & 0xFF);
    const I16 reaches = (rows16 >= top) & (rows16 <= bottom);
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
    if (rows <= 8)
      planBatch<8>(plan, y_, rows, edges_);
    else
      planBatch<16>(plan, y_, rows, edges_);
    y_ += kBatchRows;
    return true;
  }

 private:
  const FillerTriangle* triangles_;
  const uint16_t* indices_;
  int count_;
  int triangle_ = 0;
  int y_ = 1, lastRow_ = 0;
  Edges edges_{};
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

}  // namespace

namespace {

// The filler for either texel rule, on a list of triangles.
[[gnu::always_inline]] inline void fillList(const Filler& filler, const FillerTriangle* triangles,
                                            const uint16_t* indices, int count) {
  if (filler.rule == TexelRule::ZeroTransparent)
    fillTriangles<TexelRule::ZeroTransparent>(filler, triangles, indices, count);
  else
    fillTriangles<TexelRule::WriteAll>(filler, triangles, indices, count);
}

void fillBaseline(const Filler& filler, const FillerTriangle* triangles, const uint16_t* indices,
                  int count) {
  fillList(filler, triangles, indices, count);
}

// PLIM_PORTABLE leaves the second build out (for the test of the first).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(PLIM_PORTABLE)
#define FILLER_VEX 1
// The same code for processors with AVX2: three-operand vector instructions, broadcasts in one
// instruction and the eight-lane conversions in one register.
__attribute__((target("avx2"))) void fillVex(const Filler& filler, const FillerTriangle* triangles,
                                             const uint16_t* indices, int count) {
  fillList(filler, triangles, indices, count);
}
#endif

}  // namespace

void fillTexturedTriangles(Filler& filler, const FillerTriangle* triangles, const uint16_t* indices,
                           int count) {
#if defined(FILLER_VEX)
  static const bool vex = __builtin_cpu_supports("avx2");
  if (vex) return fillVex(filler, triangles, indices, count);
#endif
  fillBaseline(filler, triangles, indices, count);
}

void fillTexturedTriangle(Filler& filler, int16_t xA, int16_t yA, int16_t xB, int16_t yB,
                          int16_t xC, int16_t yC, uint8_t uA, uint8_t vA, uint8_t uB, uint8_t vB,
                          uint8_t uC, uint8_t vC) {
  const FillerTriangle triangle{{{xA, yA, uA, vA, 0}, {xB, yB, uB, vB, 0}, {xC, yC, uC, vC, 0}}};
  const uint16_t first = 0;
  fillTexturedTriangles(filler, &triangle, &first, 1);
}

}  // namespace engine3d
