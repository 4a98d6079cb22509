// The shape of plim's head as a distance field, in mesh units: x to the right, y downwards,
// z towards the viewer; the face looks along +z. The head mesh samples it and the portrait is
// rendered from it.
#pragma once
#include <algorithm>
#include <cmath>

namespace assetgen::art {

struct Vec3 {
  double x = 0, y = 0, z = 0;
  Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  Vec3 cross(Vec3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double length() const { return std::sqrt(dot(*this)); }
  Vec3 normalised() const { return *this * (1.0 / length()); }
};

namespace shape {

inline double ellipsoid(Vec3 p, Vec3 c, Vec3 r) {
  Vec3 q = p - c;
  double k0 = Vec3{q.x / r.x, q.y / r.y, q.z / r.z}.length();
  double k1 = Vec3{q.x / (r.x * r.x), q.y / (r.y * r.y), q.z / (r.z * r.z)}.length();
  return k1 == 0 ? -std::min({r.x, r.y, r.z}) : k0 * (k0 - 1) / k1;
}
inline double smoothUnion(double a, double b, double k) {
  double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return b + (a - b) * h - k * h * (1 - h);
}
inline double smoothCut(double a, double b, double k) {  // a without b
  double h = std::clamp(0.5 - 0.5 * (a + b) / k, 0.0, 1.0);
  return a + (-b - a) * h + k * h * (1 - h);
}

}  // namespace shape

// The neck ends in the open ring at this row.
inline constexpr double kNeckEnd = 50;
inline constexpr double kNeckRadius = 15;
inline constexpr double kNeckZ = -5;

// Distance to the head's surface (negative inside). withShoulders adds the bust that the
// portrait shows below the neck; neckRadius is the neck's.
inline double headDistance(Vec3 p, bool withShoulders = false, double neckRadius = kNeckRadius) {
  using namespace shape;
  Vec3 m{std::abs(p.x), p.y, p.z};                      // the head is symmetric left to right
  double d = ellipsoid(p, {0, -13, -6}, {37, 39, 42});  // skull
  d = smoothUnion(d, ellipsoid(p, {0, 4, 8}, {30, 33, 33}), 8);    // face
  d = smoothUnion(d, ellipsoid(p, {0, 23, 16}, {21, 16, 21}), 8);  // jaw
  d = smoothUnion(d, ellipsoid(p, {0, 32, 31}, {12, 8, 9}), 5);    // chin
  d = smoothUnion(d, ellipsoid(m, {17, 7, 24}, {12, 11, 12}), 6);  // cheeks
  d = smoothUnion(d, ellipsoid(p, {0, -12, 33}, {27, 6, 9}), 5);   // brow
  d = smoothUnion(d, ellipsoid(p, {0, -3, 40}, {4.5, 10, 5}), 3);  // bridge of the nose
  d = smoothUnion(d, ellipsoid(p, {0, 7, 43}, {7, 9, 8}), 3);      // nose
  d = smoothCut(d, ellipsoid(m, {13, -4, 41}, {8, 6, 7}), 3);      // eye sockets
  d = smoothUnion(d, ellipsoid(m, {13, -4, 32}, {6, 5, 6}), 1.5);  // eyes
  d = smoothUnion(d, ellipsoid(p, {0, 22, 36}, {12, 5, 6}), 3);    // lips
  d = smoothCut(d, ellipsoid(p, {0, 22, 42}, {10, 1.6, 4}), 1.5);  // mouth
  d = smoothUnion(d, ellipsoid(m, {43, -3, -3}, {6, 13, 9}), 3);   // ears
  d = smoothCut(d, ellipsoid(m, {48, -3, -1}, {3, 8, 5}), 2);      // hollow of the ears
  // The neck, a cylinder downwards from inside the head.
  double neckRadial = std::hypot(p.x, p.z - kNeckZ) - neckRadius;
  double neck = std::max(neckRadial, 12 - p.y);
  d = smoothUnion(d, neck, 6);
  if (withShoulders) {
    d = smoothUnion(d, ellipsoid(p, {0, 92, -8}, {78, 40, 34}), 14);
  } else {
    d = std::max(d, p.y - kNeckEnd);
  }
  return d;
}

inline Vec3 headNormal(Vec3 p, bool withShoulders = false) {
  const double e = 0.05;
  auto f = [&](Vec3 q) { return headDistance(q, withShoulders); };
  return Vec3{f(p + Vec3{e, 0, 0}) - f(p - Vec3{e, 0, 0}),
              f(p + Vec3{0, e, 0}) - f(p - Vec3{0, e, 0}),
              f(p + Vec3{0, 0, e}) - f(p - Vec3{0, 0, e})}
      .normalised();
}

}  // namespace assetgen::art
