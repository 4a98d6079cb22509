// The portrait of plim: the head's shape with a bust, rendered in three-quarter view, lit from
// the upper left, and posterised into the warm grey ramp.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "art.hpp"
#include "head_shape.hpp"

namespace assetgen::art {

namespace {

constexpr double kYaw = -32 * M_PI / 180;   // the face turns to the viewer's left
constexpr double kPitch = -8 * M_PI / 180;  // seen from a little above
constexpr double kScale = 0.92;             // pixels per mesh unit
constexpr double kTopUnit = -58;            // the mesh row at the top of the picture

// From picture coordinates (and depth along the view) to mesh coordinates.
Vec3 toMesh(double px, double py, double depth) {
  double x = (px - kPortraitWidth / 2.0) / kScale, y = py / kScale + kTopUnit, z = depth;
  // Undo the pitch (about x), then the yaw (about y).
  double y1 = y * std::cos(kPitch) + z * std::sin(kPitch);
  double z1 = -y * std::sin(kPitch) + z * std::cos(kPitch);
  double x2 = x * std::cos(kYaw) - z1 * std::sin(kYaw);
  double z2 = x * std::sin(kYaw) + z1 * std::cos(kYaw);
  return {x2, y1, z2};
}
Vec3 viewDirection() {  // from the viewer into the picture, in mesh coordinates
  return (toMesh(0, 0, -1) - toMesh(0, 0, 0)).normalised();
}

// Brightness 0 to 1 of the surface seen through picture pixel (px, py), or -1 for none.
double shadeAt(double px, double py) {
  Vec3 into = viewDirection();
  Vec3 start = toMesh(px, py, 140);
  double t = 0;
  for (int i = 0; i < 400 && t < 300; ++i) {
    Vec3 p = start + into * t;
    double d = headDistance(p, true);
    if (d < 0.02) {
      Vec3 n = headNormal(p, true);
      Vec3 light = (toMesh(0, 0, 0) - toMesh(-0.9, -1.0, 1.1)).normalised() * -1.0;
      double diffuse = std::max(0.0, n.dot(light));
      // Nooks (eye sockets, under the nose and chin) get less of the surrounding light.
      double occlusion = 0;
      for (int k = 1; k <= 4; ++k) {
        double h = 2.5 * k;
        occlusion += (h - std::min(h, headDistance(p + n * h, true))) / h / k;
      }
      double ambient = 0.35 * std::max(0.0, 1 - 0.9 * occlusion);
      double rim = 0.25 * std::pow(std::max(0.0, 1 + n.dot(into)), 3);
      double value = 0.75 * diffuse + ambient + rim;
      // The pupils: dark where the eye balls face forward.
      Vec3 m{std::abs(p.x), p.y, p.z};
      if (shape::ellipsoid(m, {13, -4, 32}, {6, 5, 6}) < 0.6 && m.z > 36.5) value *= 0.15;
      // A dark jumper on the shoulders, with a collar round the neck.
      if (p.y > 46 && std::hypot(p.x, p.z - kNeckZ) > kNeckRadius + 1.5) value *= 0.5;
      return std::clamp(value, 0.0, 1.0);
    }
    t += std::max(d * 0.8, 0.05);
  }
  return -1;
}

Image render(int levels) {
  Image picture(kPortraitWidth, kPortraitHeight);
  std::vector<double> shade(picture.pixels.size(), -1);
  for (int y = 0; y < kPortraitHeight; ++y)
    for (int x = 0; x < kPortraitWidth; ++x)
      shade[size_t(y) * kPortraitWidth + x] = shadeAt(x + 0.5, y + 0.5);
  for (int y = 0; y < kPortraitHeight; ++y) {
    for (int x = 0; x < kPortraitWidth; ++x) {
      double s = shade[size_t(y) * kPortraitWidth + x];
      if (s < 0) continue;
      // The outline: a dark pixel wherever the figure meets the transparent ground, so the
      // portrait stands out from the smoke behind it (the picture's bottom edge excepted).
      bool edge = false;
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        int nx = x + dx, ny = y + dy;
        if (ny >= kPortraitHeight) continue;
        if (nx < 0 || nx >= kPortraitWidth || ny < 0 || shade[size_t(ny) * kPortraitWidth + nx] < 0)
          edge = true;
      }
      int band = std::min(levels - 1, int(s * levels));
      int index = 2 + (band * 22 + (levels - 1) / 2) / (levels - 1);  // 2 to 24
      picture.at(x, y) = uint8_t(edge ? 1 : index);
    }
  }
  return picture;
}

Bytes packed(const Image& picture) {
  Bytes codes = packRunLength(picture.pixels.data(), picture.pixels.size());
  Bytes tail = packRunLength(Bytes(5, 0).data(), 5);  // 5 more zeros
  codes.insert(codes.end(), tail.begin(), tail.end());
  codes.push_back(0x0C);
  return codes;
}

}  // namespace

Image makePortrait() {
  // As many shades as the packed size allows.
  for (int levels = 23; levels >= 4; --levels) {
    Image picture = render(levels);
    if (packed(picture).size() <= size_t(kPackedPictureBytes)) return picture;
  }
  throw std::runtime_error("portrait does not pack into " + std::to_string(kPackedPictureBytes) +
                           " bytes");
}

Palette makePicturePalette() {
  Palette p{};
  // 0 near black, then warm greys brightening to white at 24.
  p[0] = 0, p[1] = 2, p[2] = 1;
  for (int e = 1; e <= 24; ++e) {
    double t = e / 24.0, v = std::pow(t, 1.25);
    p[3 * e] = uint8_t(std::lround(63 * std::pow(v, 0.85)));
    p[3 * e + 1] = uint8_t(std::lround(63 * v));
    p[3 * e + 2] = uint8_t(std::lround(63 * std::pow(v, 1.25)));
    for (int c = 0; c < 3; ++c) p[3 * e + c] = std::max(p[3 * e + c], p[3 * (e - 1) + c]);
  }
  p[3 * 255] = p[3 * 255 + 1] = p[3 * 255 + 2] = 63;
  return p;
}

Bytes packPortrait(const Image& portrait) {
  return padRunLength(packed(portrait), kPackedPictureBytes);
}

}  // namespace assetgen::art
