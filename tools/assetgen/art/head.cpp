// The head mesh: rays from a point inside the head find its surface on rings from the crown
// down to the open end of the neck; neighbouring rings are joined by triangles.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "art.hpp"
#include "head_shape.hpp"

namespace assetgen::art {

namespace {

const Vec3 kCentre{0, 6, kNeckZ};
// The mesh's neck is slimmer than the portrait's, so that it reads as a neck below the skull
// and the jaw from every side and not as a lobe of the head.
constexpr double kMeshNeckRadius = 12;

// The mesh's shape: the head's distance field with what its few vertices need to show from
// every side: ears that stand out from the skull with a rim round their hollow, a jaw whose
// angle stands out over the neck, and a slimmer neck. The portrait keeps the head's own shape.
double meshDistance(Vec3 p) {
  using namespace shape;
  Vec3 m{std::abs(p.x), p.y, p.z};
  double d = headDistance(p, false, kMeshNeckRadius);
  d = smoothUnion(d, ellipsoid(m, {48, -3, -5}, {6, 15, 10}), 2.5);  // ears
  d = smoothCut(d, ellipsoid(m, {52, -2, -2}, {3, 8, 6}), 1.5);      // their hollows
  d = smoothUnion(d, ellipsoid(m, {24, 22, 4}, {9, 10, 14}), 4);     // angles of the jaw
  return std::max(d, p.y - kNeckEnd);
}

Vec3 meshNormal(Vec3 p) {
  const double e = 0.05;
  return Vec3{meshDistance(p + Vec3{e, 0, 0}) - meshDistance(p - Vec3{e, 0, 0}),
              meshDistance(p + Vec3{0, e, 0}) - meshDistance(p - Vec3{0, e, 0}),
              meshDistance(p + Vec3{0, 0, e}) - meshDistance(p - Vec3{0, 0, e})}
      .normalised();
}

// The outermost crossing of the surface along a ray from kCentre.
Vec3 castRay(Vec3 direction) {
  double t = 120, step = 0.5;
  while (t > 0 && meshDistance(kCentre + direction * t) > 0) t -= step;
  double outside = t + step, inside = t;
  for (int i = 0; i < 40; ++i) {
    double mid = 0.5 * (outside + inside);
    (meshDistance(kCentre + direction * mid) > 0 ? outside : inside) = mid;
  }
  return kCentre + direction * (0.5 * (outside + inside));
}

// Angle around the head for sample j of n, 0 at the face: the samples lie closest together
// over the face and over the ears, so that both show from every side, and furthest apart at
// the back of the skull. Sample j sits where the running share of the density reaches j / n.
double ringAngle(int j, int n) {
  if (2 * j > n) return -ringAngle(n - j, n);  // the two sides exactly mirrored
  constexpr int kSteps = 4096;
  auto density = [](double a) {
    double face = std::remainder(a, 2 * M_PI), ear = std::abs(face) - M_PI / 2;
    return 1 + 1.6 * std::exp(-face * face / 0.36) + 1.2 * std::exp(-ear * ear / 0.0625);
  };
  static const std::vector<double> share = [&] {
    std::vector<double> s(kSteps + 1, 0.0);
    for (int k = 0; k < kSteps; ++k) s[k + 1] = s[k] + density(2 * M_PI * (k + 0.5) / kSteps);
    for (double& v : s) v /= s[kSteps];
    return s;
  }();
  double want = double(j) / n;
  int k = int(std::upper_bound(share.begin(), share.end(), want) - share.begin()) - 1;
  k = std::clamp(k, 0, kSteps - 1);
  double f = (want - share[k]) / (share[k + 1] - share[k]);
  return 2 * M_PI * (k + f) / kSteps;
}

struct Ring {
  double polar;  // from the crown, degrees
  int count;
};
// Denser over the face: brow, eyes, nose, mouth and chin each get a ring or two.
// The rings that cross the ears take more samples, the crown and the neck fewer.
constexpr Ring kRings[] = {{9, 6},    {21, 10},  {34, 16},  {46, 20},  {57, 26},
                           {66, 30},  {75, 32},  {84, 32},  {93, 32},  {102, 30},
                           {111, 25}, {120, 23}, {130, 19}, {141, 17}, {151, 17}};
constexpr int kRimCount = 17;

// The light the surface at p (normal n) receives, 0 to 1. The head turns every way about its
// own vertical axis and rolls in the screen plane, so the light is the same on both sides: it
// falls from above the crown and the front, so that the face is lit and the back of the skull
// lies in a half light that ends at the ears, above a neck lit all round; less of it reaches
// the hollows (eye sockets, under the nose, round the mouth, behind the ears, under the jaw and
// under the back of the skull).
// The eyes, the nostrils, the mouth and the ear hollows, which the mesh's few vertices show
// only as shallow dents, are darkened outright; the rims of the ears stay light, so that they
// stand out from the skull seen from any side; and a soft step of contrast makes the form read
// at a glance.
double skinLight(Vec3 p, Vec3 n) {
  double occlusion = 0;
  for (int k = 1; k <= 4; ++k) {
    double h = 2.5 * k;
    occlusion += (h - std::min(h, meshDistance(p + n * h))) / h / k;
  }
  double open = std::max(0.0, 1 - 1.1 * occlusion);
  // The half light at the back covers the skull only; the neck below it is lit all round.
  double front = p.y > 26 ? 1 : std::clamp((p.z + 12) / 24, 0.0, 1.0);
  front = front * front * (3 - 2 * front);
  double value = (0.55 - 0.4 * n.y + 0.1 * n.z) * open * (0.5 + 0.5 * front);
  Vec3 m{std::abs(p.x), p.y, p.z};
  auto near = [&](Vec3 c, Vec3 r) { return shape::ellipsoid(m, c, r) < 0; };
  bool ear = m.x > 43 && std::abs(p.y + 3) < 15;
  // The openings of the face and the ears are dark; all the rest of the skin keeps some light,
  // so that the outline shows against the dark around it on the shaded side too.
  double least = 0.22;
  auto opening = [&](Vec3 c, Vec3 r, double k) {
    if (near(c, r)) value *= k, least = 0;
  };
  opening({13, -4, 37}, {10, 8, 10}, 0.08);                    // eyes
  opening({0, 23, 40}, {8, 3, 8}, 0.15);                       // mouth
  opening({4, 15, 41}, {3, 2.5, 6}, 0.3);                      // nostrils
  if (ear) value = std::max(value, 0.8);                       // the ears
  opening({52, -2, -2}, {4, 9, 7}, 0.2);                       // their hollows
  if (!ear && near({38, -3, -6}, {6, 16, 13})) value *= 0.45;  // the skull behind the ears
  if (p.z < -8 && p.y > 12 && p.y < 26) value *= 0.45;         // the nape, under the skull
  if (p.y > 26 && p.z > -2) value *= 0.55;                     // the throat, under the jaw
  if (p.y > 36) value *= 0.85;                                 // the neck, lower down
  double v = std::clamp((value - 0.1) / 0.7, 0.0, 1.0);
  return least + (1 - least) * v * v * (3 - 2 * v);
}

// The one texture column the whole head takes: the column of the wall texture whose rising
// rows climb most steadily (fewest steps down, then the least mottle), so that the skin is
// shaded by its light alone and no stripes of the texture's cells cross it.
int skinColumn() {
  const Image wall = makeWallTexture();
  int best = 0;
  double bestScore = 1e9;
  for (int u = 0; u < wall.width; ++u) {
    double score = 0;
    for (int y = 1; y < kRampRows; ++y) {
      int step = wall.at(u, y) - wall.at(u, y - 1);
      if (step < 0) score += 100;
      score += std::abs(step - double(kRampLight - kRampDark) / (kRampRows - 1));
    }
    if (score < bestScore) bestScore = score, best = u;
  }
  return best;
}

// Texture column and row of the vertex at p: the row by its light, short of the ramp's last row
// so that no texel of the falling half is reached; the column the skin's own. The open end of
// the neck takes the neck's own normal.
std::array<double, 2> skinCoordinate(Vec3 p, bool rim, int column) {
  Vec3 n = rim ? Vec3{p.x, 0, p.z - kNeckZ}.normalised() : meshNormal(p);
  return {double(column), (kRampRows - 2) * skinLight(p, n)};
}

}  // namespace

Mesh makeHead() {
  Mesh mesh;
  std::vector<Vec3> points;
  auto add = [&](Vec3 p) { points.push_back(p); };
  add(castRay({0, -1, 0}));  // the crown
  std::vector<std::vector<int>> rings;
  std::vector<std::vector<double>> angles;
  for (const Ring& r : kRings) {
    double polar = r.polar * M_PI / 180;
    rings.emplace_back();
    angles.emplace_back();
    for (int j = 0; j < r.count; ++j) {
      double around = ringAngle(j, r.count);
      Vec3 d{std::sin(polar) * std::sin(around), -std::cos(polar),
             std::sin(polar) * std::cos(around)};
      rings.back().push_back(int(points.size()));
      angles.back().push_back(double(j) / r.count);
      add(castRay(d));
    }
  }
  // The open end of the neck.
  rings.emplace_back();
  angles.emplace_back();
  for (int j = 0; j < kRimCount; ++j) {
    double around = ringAngle(j, kRimCount);
    rings.back().push_back(int(points.size()));
    angles.back().push_back(double(j) / kRimCount);
    add({kMeshNeckRadius * std::sin(around), kNeckEnd,
         kNeckZ + kMeshNeckRadius * std::cos(around)});
  }

  // Faces, all wound the same way round; the whole list is turned over at the end if need
  // be, so that (b - a) x (c - a) points out of the head.
  std::vector<std::array<int, 3>> faces;
  auto face = [&](int a, int b, int c) { faces.push_back({a, b, c}); };
  for (size_t j = 0; j < rings[0].size(); ++j)
    face(0, rings[0][(j + 1) % rings[0].size()], rings[0][j]);
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    const auto &upper = rings[r], &lower = rings[r + 1];
    const auto &ua = angles[r], &la = angles[r + 1];
    size_t i = 0, k = 0, nu = upper.size(), nl = lower.size();
    // Walk both rings once around, always stepping along the ring whose next sample comes
    // first, so that every triangle joins the two rings.
    while (i < nu || k < nl) {
      double nextUpper = i < nu ? (i + 1 == nu ? 1.0 : ua[i + 1]) : 2.0;
      double nextLower = k < nl ? (k + 1 == nl ? 1.0 : la[k + 1]) : 2.0;
      if (nextUpper <= nextLower && i < nu) {
        face(upper[i], upper[(i + 1) % nu], lower[k % nl]);
        ++i;
      } else {
        face(upper[i % nu], lower[(k + 1) % nl], lower[k]);
        ++k;
      }
    }
  }

  double volume = 0;  // six times the enclosed volume, seen from the centre
  for (const auto& f : faces)
    volume += (points[f[0]] - kCentre).dot((points[f[1]] - kCentre).cross(points[f[2]] - kCentre));
  if (volume < 0)
    for (auto& f : faces) std::swap(f[1], f[2]);

  for (const Vec3& p : points)
    mesh.vertices.push_back(
        {int16_t(std::lround(p.x)), int16_t(std::lround(p.y)), int16_t(std::lround(p.z))});
  for (const auto& f : faces)
    mesh.faces.push_back({uint16_t(f[0]), uint16_t(f[1]), uint16_t(f[2])});
  const int column = skinColumn();
  for (size_t i = 0; i < points.size(); ++i) {
    bool rim = i + kRimCount >= points.size();
    mesh.uv.push_back(skinCoordinate(points[i], rim, column));
  }
  if (mesh.vertices.size() != kHeadVertices || mesh.faces.size() != kHeadFaces)
    throw std::runtime_error("head mesh: " + std::to_string(mesh.vertices.size()) +
                             " vertices and " + std::to_string(mesh.faces.size()) + " faces");
  return mesh;
}

Bytes vertexBytes(const Mesh& mesh) {
  Bytes out;
  for (const auto& v : mesh.vertices)
    for (int16_t c : v) {
      out.push_back(uint8_t(uint16_t(c) & 0xFF));
      out.push_back(uint8_t(uint16_t(c) >> 8));
    }
  return out;
}

Bytes faceBytes(const Mesh& mesh) {
  Bytes out;
  for (const auto& f : mesh.faces)
    for (uint16_t c : f) {
      out.push_back(uint8_t(c & 0xFF));
      out.push_back(uint8_t(c >> 8));
    }
  return out;
}

}  // namespace assetgen::art
