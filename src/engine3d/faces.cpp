// Painter's order: depth keys, the recursive quicksort, the back-face test, and the filler for
// every face that turns towards the viewer.
#include <utility>

#include "engine3d/engine3d.hpp"

namespace engine3d {

namespace {
inline int16_t wrap(int32_t value) {
  return static_cast<int16_t>(value);
}
}  // namespace

void sortFaces(int16_t* faceKeys, uint16_t* faceOrder, int L, int R) {
  // Positions are 1-based; position p is element p - 1.
  int16_t* keys = faceKeys;
  uint16_t* order = faceOrder;
  int i = L;
  int j = R;
  const int16_t pivot = keys[(L + R) / 2 - 1];
  do {
    while (keys[i - 1] < pivot) ++i;
    while (pivot < keys[j - 1]) --j;
    if (i <= j) {
      std::swap(keys[i - 1], keys[j - 1]);
      std::swap(order[i - 1], order[j - 1]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (L < j) sortFaces(faceKeys, faceOrder, L, j);
  if (i < R) sortFaces(faceKeys, faceOrder, i, R);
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
  for (uint16_t f = 0; f < n; ++f) {
    const MeshFace& face = mesh.faces[f];
    engine.faceKeys[f] = wrap(rotated[face.a].z + rotated[face.b].z + rotated[face.c].z);
    engine.faceOrder[f] = static_cast<uint16_t>(f + 1);
  }
  if (n > 0) sortFaces(engine.faceKeys, engine.faceOrder, 1, n);

  // A corner at or behind the eye has no sound projection (the divisor D - z is not positive);
  // such a face is left out.
  const int16_t D = engine.view.viewDistance;
  auto inFront = [D](const RotatedVertex& r) { return wrap(D - r.z) > 0; };

  for (uint16_t i = 0; i < n; ++i) {
    const MeshFace& face = mesh.faces[engine.faceOrder[i] - 1];
    const ScreenPoint A = engine.screenPoints[face.a];
    const ScreenPoint B = engine.screenPoints[face.b];
    const ScreenPoint C = engine.screenPoints[face.c];
    if (faceOrientation(A, B, C) >= 0) continue;
    if (!inFront(rotated[face.a]) || !inFront(rotated[face.b]) || !inFront(rotated[face.c]))
      continue;
    const TexCoord& ta = mesh.texCoords[face.a];
    const TexCoord& tb = mesh.texCoords[face.b];
    const TexCoord& tc = mesh.texCoords[face.c];
    fillTexturedTriangle(engine.filler, A.x, A.y, B.x, B.y, C.x, C.y, static_cast<uint8_t>(ta.u),
                         static_cast<uint8_t>(ta.v), static_cast<uint8_t>(tb.u),
                         static_cast<uint8_t>(tb.v), static_cast<uint8_t>(tc.u),
                         static_cast<uint8_t>(tc.v));
  }
}

}  // namespace engine3d
