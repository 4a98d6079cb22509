// Rotation by whole-degree angles in 2.14 fixed point and the perspective projection.
#include <cmath>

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

inline int16_t wrap(int32_t value) {
  return static_cast<int16_t>(value);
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

RotatedVertex rotateVertex(const TrigTables& tables, int16_t angleX, int16_t angleY, int16_t angleZ,
                           int16_t x, int16_t y, int16_t z) {
  int16_t s = tables.sinTable[slot(angleY)];
  int16_t c = tables.cosTable[slot(angleY)];
  int16_t X = wrap(mul(c, x) + mul(s, z));
  int16_t Y = y;
  int16_t Z = wrap(mul(static_cast<int16_t>(-s), x) + mul(c, z));
  if (angleX != 0) {
    s = tables.sinTable[slot(angleX)];
    c = tables.cosTable[slot(angleX)];
    const int16_t Y2 = wrap(mul(c, Y) - mul(s, Z));
    Z = wrap(mul(s, Y) + mul(c, Z));
    Y = Y2;
  }
  if (angleZ != 0) {
    s = tables.sinTable[slot(angleZ)];
    c = tables.cosTable[slot(angleZ)];
    const int16_t X2 = wrap(mul(c, X) - mul(s, Y));
    Y = wrap(mul(s, X) + mul(c, Y));
    X = X2;
  }
  return {X, Y, Z};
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
  const Mesh& mesh = engine.mesh;
  for (uint16_t i = 0; i < mesh.vertexCount; ++i) {
    const MeshVertex& v = mesh.vertices[i];
    engine.rotatedVertices[i] =
        rotateVertex(*engine.tables, view.angleX, view.angleY, view.angleZ, v.x, v.y, v.z);
  }
}

void projectMesh(MeshEngine& engine) {
  const ViewSettings& view = engine.view;
  for (uint16_t i = 0; i < engine.mesh.vertexCount; ++i) {
    const RotatedVertex& r = engine.rotatedVertices[i];
    engine.screenPoints[i] = {project(view, r.x, r.z, view.centreX),
                              project(view, r.y, r.z, view.centreY)};
  }
}

}  // namespace engine3d
