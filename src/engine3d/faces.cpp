// Painter's order: depth keys, the recursive quicksort, the back-face test, and the filler for
// every face that turns towards the viewer.
#include <utility>
#include <vector>

#include "engine3d/engine3d.hpp"

namespace engine3d {

namespace {
inline int16_t wrap(int32_t value) {
  return static_cast<int16_t>(value);
}
}  // namespace

namespace {

// One key and its face number in one word, the key in the signed upper half: a swap moves
// both, and the key comparisons become comparisons of whole words (a face number never reaches
// the next key value).
inline int32_t packed(int16_t key, uint16_t face) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(key)) << 16 | face);
}

// The quicksort of sortFaces over packed words, with an explicit stack of ranges in place of
// the recursion. Each range is partitioned by exactly the same steps; the two parts are
// disjoint, so the order in which they are sorted does not change the result. The smaller part
// is sorted first, which keeps the stack within 32 ranges.
void sortPacked(int32_t* items, int L, int R) {
  struct Range {
    int L, R;
  };
  Range stack[32];
  int depth = 0;
  for (;;) {
    int i = L;
    int j = R;
    const int32_t pivotKey = items[(L + R) / 2 - 1] >> 16;
    const int32_t below = static_cast<int32_t>(static_cast<uint32_t>(pivotKey) << 16);
    const int32_t above = below | 0xFFFF;
    do {
      while (items[i - 1] < below) ++i;  // key < pivot
      while (above < items[j - 1]) --j;  // pivot < key
      if (i <= j) {
        std::swap(items[i - 1], items[j - 1]);
        ++i;
        --j;
      }
    } while (i <= j);
    const bool left = L < j;
    const bool right = i < R;
    if (left && right) {
      if (j - L < R - i) {
        stack[depth++] = {i, R};
        R = j;
      } else {
        stack[depth++] = {L, j};
        L = i;
      }
    } else if (left) {
      R = j;
    } else if (right) {
      L = i;
    } else if (depth > 0) {
      --depth;
      L = stack[depth].L;
      R = stack[depth].R;
    } else {
      return;
    }
  }
}

}  // namespace

void sortFaces(int16_t* faceKeys, uint16_t* faceOrder, int L, int R) {
  // Positions are 1-based; position p is element p - 1.
  if (L >= R) return;
  constexpr int kLocalItems = 1024;
  int32_t local[kLocalItems];
  std::vector<int32_t> large;
  const int count = R - L + 1;
  int32_t* items = local;
  if (count > kLocalItems) {
    large.resize(static_cast<size_t>(count));
    items = large.data();
  }
  for (int p = L; p <= R; ++p) items[p - L] = packed(faceKeys[p - 1], faceOrder[p - 1]);
  sortPacked(items, 1, count);
  for (int p = L; p <= R; ++p) {
    faceKeys[p - 1] = static_cast<int16_t>(items[p - L] >> 16);
    faceOrder[p - 1] = static_cast<uint16_t>(items[p - L]);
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
