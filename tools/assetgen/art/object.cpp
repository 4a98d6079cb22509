// The spinning object: a thin box whose face towards the viewer carries the portrait.
#include <utility>

#include "art.hpp"

namespace assetgen::art {

Mesh makeObject() {
  // The object is seen after a quarter turn about x with the eye one unit in front: model y
  // is the depth (0 nearest, never above 0) and x, z span the screen plane, z upwards. The
  // face at y = 0 shows the whole portrait; the back at y = -1 is drawn at half size behind
  // it and so never shows.
  constexpr int16_t kHalf = 80;
  Mesh m;
  for (int16_t y : {int16_t(0), int16_t(-1)}) {
    m.vertices.push_back({int16_t(-kHalf), y, kHalf});            // top left
    m.vertices.push_back({kHalf, y, kHalf});                      // top right
    m.vertices.push_back({kHalf, y, int16_t(-kHalf)});            // bottom right
    m.vertices.push_back({int16_t(-kHalf), y, int16_t(-kHalf)});  // bottom left
  }
  // Texture coordinates 0 to 1 over the portrait: column, then row.
  m.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
  m.faces = {
      {0, 1, 2}, {0, 2, 3},  // front, y = 0
      {4, 6, 5}, {4, 7, 6},  // back, y = -1
      {0, 5, 1}, {0, 4, 5},  // top, z = 80
      {3, 2, 6}, {3, 6, 7},  // bottom, z = -80
      {0, 7, 4}, {0, 3, 7},  // left, x = -80
      {1, 6, 2}, {1, 5, 6},  // right, x = 80
  };
  // Each face is wound so that (b - a) x (c - a) points out of the box: seen from outside,
  // after the turn, its corners run clockwise on the screen.
  for (auto& f : m.faces) {
    auto d = [&](int i, int k) { return double(m.vertices[f[i]][k] - m.vertices[f[0]][k]); };
    double nx = d(1, 1) * d(2, 2) - d(1, 2) * d(2, 1), ny = d(1, 2) * d(2, 0) - d(1, 0) * d(2, 2),
           nz = d(1, 0) * d(2, 1) - d(1, 1) * d(2, 0);
    double cx = 0, cy = 0, cz = 0;
    for (int i = 0; i < 3; ++i) {
      cx += m.vertices[f[i]][0] / 3.0;
      cy += (m.vertices[f[i]][1] + 0.5) / 3;  // from the box's middle at y = -0.5
      cz += m.vertices[f[i]][2] / 3.0;
    }
    if (nx * cx + ny * cy + nz * cz < 0) std::swap(f[1], f[2]);
  }
  return m;
}

}  // namespace assetgen::art
