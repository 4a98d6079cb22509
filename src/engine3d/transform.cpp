// Rotation by whole-degree angles in 2.14 fixed point and the perspective projection.
#include <cmath>
#include <limits>

#include "engine3d/engine3d.hpp"
#include "engine3d/extended.hpp"
#include "engine3d/fast.hpp"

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

// The column or row of a coordinate at rotated depth z; q is computed as each projection does.
inline int16_t project(const ViewSettings& view, int16_t coordinate, int16_t z, int16_t centre) {
  const int16_t d = wrap(view.viewDistance - z);
  int32_t rounded = INT32_MIN;  // a point at the eye has no position; see nearest32
  if (d != 0) {
    if constexpr (std::numeric_limits<long double>::digits == 64) {
      const long double q = static_cast<long double>(view.viewDistance) / d;
      const long double p = (coordinate * q) * view.zoom;
      rounded = nearest32(p);
    } else {
      // Without the coprocessor's 64-bit mantissa, each step rounded as it rounds.
      rounded = extended::projectNearest(coordinate, view.viewDistance, d, view.zoom);
    }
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

// Every vertex with the same turns; the turns present are constants, so each variant of the
// loop carries only the arithmetic it needs.
template <bool kAboutX, bool kAboutZ>
void turnAll(const Turns& t, const MeshVertex* vertices, RotatedVertex* rotated, int count) {
  for (int i = 0; i < count; ++i)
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
      if constexpr (std::numeric_limits<long double>::digits == 64) {
        const long double q = distance / d;  // one division for both coordinates
        column = static_cast<uint32_t>(nearestFast((r.x * q) * zoom));
        row = static_cast<uint32_t>(nearestFast((r.y * q) * zoom));
      } else {
        column = static_cast<uint32_t>(extended::projectNearest(r.x, viewDistance, d, zoom));
        row = static_cast<uint32_t>(extended::projectNearest(r.y, viewDistance, d, zoom));
      }
    }
    points[i] = {static_cast<int16_t>(column + centreX), static_cast<int16_t>(row + centreY)};
  }
}

}  // namespace engine3d
