// Draws a mesh for the contact sheet: a depth-buffered view after turning it about the
// vertical axis, either shaded, lit from the upper left, or textured through its texture
// coordinates as the 3D engine does (interpolated straight across each triangle).
#pragma once
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "art.hpp"
#include "head_shape.hpp"
#include "rgb_png.hpp"

namespace assetgen::art {

// The colour of the texel at texture column u and row v.
using Texel = std::function<std::array<uint8_t, 3>(int u, int v)>;

// Draws into the square of size s at (left, top); yaw in degrees, positive turns the face to
// the viewer's left. Faces seen from behind are drawn red, which shows wrong winding. With a
// texel function the faces are textured instead of shaded.
inline void drawMeshView(RgbImage& image, int left, int top, int s, const Mesh& mesh, double yaw,
                         double pitch, double scale, const Texel& texel = nullptr) {
  double cy = std::cos(yaw * M_PI / 180), sy = std::sin(yaw * M_PI / 180);
  double cp = std::cos(pitch * M_PI / 180), sp = std::sin(pitch * M_PI / 180);
  std::vector<Vec3> p;
  for (const auto& v : mesh.vertices) {
    double x = v[0] * cy + v[2] * sy, z = -v[0] * sy + v[2] * cy, y = v[1];
    double y2 = y * cp - z * sp, z2 = y * sp + z * cp;
    p.push_back({x * scale + left + s / 2.0, y2 * scale + top + s / 2.0, z2});
  }
  std::vector<double> depth(size_t(s) * s, -std::numeric_limits<double>::infinity());
  Vec3 light = Vec3{-0.5, -0.6, 0.8}.normalised();
  for (const auto& f : mesh.faces) {
    Vec3 a = p[f[0]], b = p[f[1]], c = p[f[2]];
    // Screen rows grow downwards: the outside is seen where the corners run clockwise.
    double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    Vec3 n = (b - a).cross(c - a);
    bool front = cross > 0;
    double shade = front ? std::clamp(n.normalised().dot(light), 0.0, 1.0) * 0.85 + 0.15 : 0.6;
    int x0 = int(std::floor(std::min({a.x, b.x, c.x}))),
        x1 = int(std::ceil(std::max({a.x, b.x, c.x})));
    int y0 = int(std::floor(std::min({a.y, b.y, c.y}))),
        y1 = int(std::ceil(std::max({a.y, b.y, c.y})));
    if (std::abs(cross) < 1e-9) continue;
    for (int y = std::max(y0, top); y <= std::min(y1, top + s - 1); ++y) {
      for (int x = std::max(x0, left); x <= std::min(x1, left + s - 1); ++x) {
        double px = x + 0.5, py = y + 0.5;
        double w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / cross;
        double w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / cross;
        double w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        double z = w0 * a.z + w1 * b.z + w2 * c.z;
        double& d = depth[size_t(y - top) * s + (x - left)];
        if (z <= d) continue;
        d = z;
        uint8_t g = uint8_t(255 * shade);
        if (!front) {
          image.set(x, y, 200, 30, 30);
        } else if (texel) {
          auto uv = [&](int k) {
            return w0 * mesh.uv[f[0]][k] + w1 * mesh.uv[f[1]][k] + w2 * mesh.uv[f[2]][k];
          };
          auto colour = texel(int(uv(0)) & 255, int(uv(1)) & 255);
          image.set(x, y, colour[0], colour[1], colour[2]);
        } else {
          image.set(x, y, g, uint8_t(g * 0.92), uint8_t(g * 0.8));
        }
      }
    }
  }
}

}  // namespace assetgen::art
