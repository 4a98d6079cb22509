// Rotation by whole-degree angles in 2.14 fixed point and the perspective projection.
#include <cmath>
#include <limits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine3d/engine3d.hpp"

namespace engine3d {

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Table position of an angle; 0 and multiples of 360 read entry 0, which holds 360 degrees.
inline int slot(int16_t angle) {
  int k = angle % 360;
  return k < 0 ? k + 360 : k;
}

// floor(t * v / 16384), low 16 bits.
inline int16_t mul(int16_t t, int16_t v) {
  return static_cast<int16_t>((static_cast<int32_t>(t) * v) >> 14);
}


// nearest32 in one coprocessor store: FIST rounds by the rounding mode, to nearest with ties to
// even as in every program here, and stores the invalid integer -2^31 for what does not fit (or
// a NaN), which is what nearest32 gives. On other machines nearest32 itself does the work.
inline int32_t roundNearest(long double value) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    int32_t result;
    asm("fistl %0" : "=m"(result) : "t"(value));
    return result;
  }
#endif
  return nearest32(value);
}

// The column or row of a coordinate at rotated depth z; q is computed as each projection does.
inline int16_t project(const ViewSettings& view, int16_t coordinate, int16_t z, int16_t centre) {
  const int16_t d = wrap(view.viewDistance - z);
  int32_t rounded = INT32_MIN;  // a point at the eye has no position; see nearest32
  if (d != 0) {
    const long double q = static_cast<long double>(view.viewDistance) / d;
    const long double p = (coordinate * q) * view.zoom;
    rounded = nearest32(p);
  }
  return static_cast<int16_t>(static_cast<uint32_t>(rounded) + static_cast<uint32_t>(centre));
}

}  // namespace

void buildTrigTables(TrigTables& tables) {
  for (int k = 1; k <= 360; ++k) {
    const long double radians = k * kPi / 180;
    tables.sinTable[k] = static_cast<int16_t>(nearest32(16384 * std::sin(radians)));
    tables.cosTable[k] = static_cast<int16_t>(nearest32(16384 * std::cos(radians)));
  }
  tables.sinTable[0] = tables.sinTable[360];
  tables.cosTable[0] = tables.cosTable[360];
}

namespace {

// The sine and cosine of the three turns of one frame. A skipped turn holds (0, 16384): it would
// leave both coordinates exactly as they are (mul(16384, v) = v and mul(0, v) = 0), so any turn
// with these values, 360 degrees too, is left out.
struct Turns {
  int16_t sY, cY, sX = 0, cX = 16384, sZ = 0, cZ = 16384;
  bool aboutX() const { return sX != 0 || cX != 16384; }
  bool aboutZ() const { return sZ != 0 || cZ != 16384; }
};

Turns turnsFor(const TrigTables& tables, int16_t angleX, int16_t angleY, int16_t angleZ) {
  Turns t{tables.sinTable[slot(angleY)], tables.cosTable[slot(angleY)]};
  if (angleX != 0) {
    t.sX = tables.sinTable[slot(angleX)];
    t.cX = tables.cosTable[slot(angleX)];
  }
  if (angleZ != 0) {
    t.sZ = tables.sinTable[slot(angleZ)];
    t.cZ = tables.cosTable[slot(angleZ)];
  }
  return t;
}

// About y, then x, then z; every product rounded by itself, every sum wrapped at 16 bits.
inline RotatedVertex turn(const Turns& t, bool aboutX, bool aboutZ, int16_t x, int16_t y,
                          int16_t z) {
  int16_t X = wrap(mul(t.cY, x) + mul(t.sY, z));
  int16_t Y = y;
  int16_t Z = wrap(mul(static_cast<int16_t>(-t.sY), x) + mul(t.cY, z));
  if (aboutX) {
    const int16_t Y2 = wrap(mul(t.cX, Y) - mul(t.sX, Z));
    Z = wrap(mul(t.sX, Y) + mul(t.cX, Z));
    Y = Y2;
  }
  if (aboutZ) {
    const int16_t X2 = wrap(mul(t.cZ, X) - mul(t.sZ, Y));
    Y = wrap(mul(t.sZ, X) + mul(t.cZ, Y));
    X = X2;
  }
  return {X, Y, Z};
}

#if defined(__SSE2__)
// turn for eight vertices at once, one a lane: mul from the high and low halves of the 16-bit
// products, bits 14 to 29 of the product.
struct Lanes8 {
  __m128i x, y, z;
};

inline __m128i mul8(__m128i t, __m128i v) {
  return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(t, v), 2),
                      _mm_srli_epi16(_mm_mullo_epi16(t, v), 14));
}

// Lane by lane, in registers: vectors put together in memory from pieces would wait for the
// pieces' stores.
template <int... k>
inline Lanes8 gather8(const MeshVertex* in, std::integer_sequence<int, k...>) {
  Lanes8 v{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  ((v.x = _mm_insert_epi16(v.x, in[k].x, k), v.y = _mm_insert_epi16(v.y, in[k].y, k),
    v.z = _mm_insert_epi16(v.z, in[k].z, k)),
   ...);
  return v;
}
inline Lanes8 gather8(const MeshVertex* in) {
  return gather8(in, std::make_integer_sequence<int, 8>{});
}

template <int... k>
inline void scatter8(const Lanes8& r, RotatedVertex* out, std::integer_sequence<int, k...>) {
  ((out[k] = {static_cast<int16_t>(_mm_extract_epi16(r.x, k)),
              static_cast<int16_t>(_mm_extract_epi16(r.y, k)),
              static_cast<int16_t>(_mm_extract_epi16(r.z, k))}),
   ...);
}
inline void scatter8(const Lanes8& r, RotatedVertex* out) {
  scatter8(r, out, std::make_integer_sequence<int, 8>{});
}

template <bool kAboutX, bool kAboutZ>
inline Lanes8 turn8(const Turns& t, Lanes8 v) {
  const __m128i sY = _mm_set1_epi16(t.sY), cY = _mm_set1_epi16(t.cY);
  const __m128i minusSY = _mm_set1_epi16(static_cast<int16_t>(-t.sY));
  Lanes8 r;
  r.x = _mm_add_epi16(mul8(cY, v.x), mul8(sY, v.z));
  r.y = v.y;
  r.z = _mm_add_epi16(mul8(minusSY, v.x), mul8(cY, v.z));
  if constexpr (kAboutX) {
    const __m128i sX = _mm_set1_epi16(t.sX), cX = _mm_set1_epi16(t.cX);
    const __m128i y2 = _mm_sub_epi16(mul8(cX, r.y), mul8(sX, r.z));
    r.z = _mm_add_epi16(mul8(sX, r.y), mul8(cX, r.z));
    r.y = y2;
  }
  if constexpr (kAboutZ) {
    const __m128i sZ = _mm_set1_epi16(t.sZ), cZ = _mm_set1_epi16(t.cZ);
    const __m128i x2 = _mm_sub_epi16(mul8(cZ, r.x), mul8(sZ, r.y));
    r.y = _mm_add_epi16(mul8(sZ, r.x), mul8(cZ, r.y));
    r.x = x2;
  }
  return r;
}
#endif

// Every vertex with the same turns; the turns present are constants, so each variant of the
// loop carries only the arithmetic it needs. Eight vertices at a time where the processor has
// 16-bit vector lanes, their coordinates gathered into one vector each.
template <bool kAboutX, bool kAboutZ>
void turnAll(const Turns& t, const MeshVertex* vertices, RotatedVertex* rotated, int count) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const Lanes8 r = turn8<kAboutX, kAboutZ>(t, gather8(vertices + i));
    scatter8(r, rotated + i);
  }
#endif
  for (; i < count; ++i)
    rotated[i] = turn(t, kAboutX, kAboutZ, vertices[i].x, vertices[i].y, vertices[i].z);
}

}  // namespace

RotatedVertex rotateVertex(const TrigTables& tables, int16_t angleX, int16_t angleY, int16_t angleZ,
                           int16_t x, int16_t y, int16_t z) {
  const Turns t = turnsFor(tables, angleX, angleY, angleZ);
  return turn(t, t.aboutX(), t.aboutZ(), x, y, z);
}

int16_t projectX(const ViewSettings& view, int16_t x, int16_t z) {
  return project(view, x, z, view.centreX);
}

int16_t projectY(const ViewSettings& view, int16_t y, int16_t z) {
  return project(view, y, z, view.centreY);
}

void buildTrigTables(MeshEngine& engine) {
  buildTrigTables(*engine.tables);
}

void rotateMesh(MeshEngine& engine) {
  const ViewSettings& view = engine.view;
  const Turns t = turnsFor(*engine.tables, view.angleX, view.angleY, view.angleZ);
  const MeshVertex* vertices = engine.mesh.vertices;
  RotatedVertex* rotated = engine.rotatedVertices;
  const int count = engine.mesh.vertexCount;
  if (t.aboutX()) {
    if (t.aboutZ())
      turnAll<true, true>(t, vertices, rotated, count);
    else
      turnAll<true, false>(t, vertices, rotated, count);
  } else if (t.aboutZ()) {
    turnAll<false, true>(t, vertices, rotated, count);
  } else {
    turnAll<false, false>(t, vertices, rotated, count);
  }
}

void projectMesh(MeshEngine& engine) {
  const int16_t viewDistance = engine.view.viewDistance;
  const long double distance = viewDistance;
  const long double zoom = engine.view.zoom;
  const uint32_t centreX = static_cast<uint16_t>(engine.view.centreX);
  const uint32_t centreY = static_cast<uint16_t>(engine.view.centreY);
  const RotatedVertex* rotated = engine.rotatedVertices;
  ScreenPoint* points = engine.screenPoints;
  const int count = engine.mesh.vertexCount;
  for (int i = 0; i < count; ++i) {
    const RotatedVertex r = rotated[i];
    const int16_t d = wrap(viewDistance - r.z);
    uint32_t column = static_cast<uint32_t>(INT32_MIN), row = column;  // at the eye: no position
    if (d != 0) {
      const long double q = distance / d;  // one division for both coordinates
      column = static_cast<uint32_t>(roundNearest((r.x * q) * zoom));
      row = static_cast<uint32_t>(roundNearest((r.y * q) * zoom));
    }
    points[i] = {static_cast<int16_t>(column + centreX), static_cast<int16_t>(row + centreY)};
  }
}

}  // namespace engine3d
