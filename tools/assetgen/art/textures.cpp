// The wall texture and its palettes, the glow sprite, the light at the end of the tunnel and
// the relief of the bump-mapped tunnel.
#include <algorithm>
#include <cmath>

#include "art.hpp"

namespace assetgen::art {

namespace {

// A small fixed random sequence, so that the art comes out the same every time.
struct Random {
  uint32_t seed;
  double next() {
    seed = seed * 134775813u + 1;
    return seed / 4294967296.0;
  }
};

// Distances to the nearest and the second nearest of points scattered over a w x h torus:
// cells that repeat seamlessly.
struct Cells {
  int w, h;
  std::vector<std::array<double, 2>> points;
  Cells(int width, int height, int count, uint32_t seed) : w(width), h(height) {
    Random r{seed};
    // Jittered rows of points, so that the cells are of a like size.
    int across = int(std::round(std::sqrt(count * double(w) / h)));
    int down = (count + across - 1) / across;
    for (int j = 0; j < down; ++j)
      for (int i = 0; i < across; ++i)
        points.push_back({(i + 0.15 + 0.7 * r.next()) * w / across + (j % 2) * 0.5 * w / across,
                          (j + 0.15 + 0.7 * r.next()) * h / down});
  }
  std::pair<double, double> nearest(double x, double y) const {
    double d1 = 1e9, d2 = 1e9;
    for (const auto& p : points) {
      double dx = std::remainder(x - p[0], double(w)), dy = std::remainder(y - p[1], double(h));
      double d = std::hypot(dx, dy);
      if (d < d1) {
        d2 = d1;
        d1 = d;
      } else if (d < d2) {
        d2 = d;
      }
    }
    return {d1, d2};
  }
};

void setEntry(Palette& p, int e, double r, double g, double b) {
  p[3 * e] = uint8_t(std::lround(r));
  p[3 * e + 1] = uint8_t(std::lround(g));
  p[3 * e + 2] = uint8_t(std::lround(b));
}

}  // namespace

Image makeWallTexture() {
  // The ramp of light down the rows (art.hpp). Over the rising half, which the head uses, a
  // faint mottle of cells that keeps the skin alive; over the falling half, which only the
  // title's tunnel shows, stone cells, darker towards their rims and in the cracks between
  // them. Down the tunnel the two halves become rings of light between bands of stone.
  Image t(128, 64);
  Cells cells(128, 64, 40, 0x706C696Du);
  for (int y = 0; y < 64; ++y) {
    bool rising = y < kRampRows;
    int row = rising ? y : 2 * kRampRows - 1 - y;
    double light = kRampDark + (kRampLight - kRampDark) * double(row) / (kRampRows - 1);
    for (int x = 0; x < 128; ++x) {
      auto [d1, d2] = cells.nearest(x + 0.5, y + 0.5);
      double border = d2 - d1;  // twice the distance to the cell's edge
      double rim = std::clamp(1 - (border - 1.6) / 11, 0.0, 1.0);
      double mottle =
          rising ? 0.35 - 0.7 * rim : (border < 1.6 ? -light * 0.7 : 1.5 - 4 * rim * rim);
      t.at(x, y) = uint8_t(std::clamp<long>(std::lround(light + mottle), kRampDark, kRampLight));
    }
  }
  return t;
}

Palette makeWallPalette() {
  // 8-bit components. 1 to 15, the ramp of the texture, from a deep blue through steel blue
  // to a pale ice; 16 is not used. Entry 106 is the dark violet of the story's noise, whose
  // components the DAC takes as they are.
  Palette p{};
  for (int e = 1; e <= 15; ++e) {
    double t = (e - 1) / 14.0;
    setEntry(p, e, 12 + 200 * std::pow(t, 1.6), 14 + 220 * std::pow(t, 1.25),
             48 + 207 * std::pow(t, 0.9));
  }
  setEntry(p, 16, 10, 12, 30);
  setEntry(p, 106, 4, 0, 11);
  return p;
}

Palette makeTrailPalette() {
  // A brightness ramp whose every entry is a dimmer copy of the entry at twice its index:
  // each component is a power of the index, so halving the index dims it by a fixed factor
  // (green and blue faster than red): the texture's colours times 16 are skin from a deep
  // brown to a pale peach, and the trail fades through amber to a deep red.
  Palette p{};
  for (int k = 0; k < 256; ++k) {
    double t = k / 255.0;
    setEntry(p, k, 255 * std::pow(t, 0.75), 248 * std::pow(t, 1.15), 236 * std::pow(t, 1.5));
  }
  return p;
}

Image makeGlowSprite() {
  // A round glow: 8 in the middle falling to 1 at its rim, 0 outside the disc. Soft, so that
  // on the story's head a spot warms the shading it lies on and leaves the form to be read.
  Image s(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      double r = std::hypot(x - 7.5, y - 7.5) / 7.4;
      if (r >= 1) continue;
      s.at(x, y) = uint8_t(1 + std::lround(7 * std::pow(1 - r * r, 2)));
    }
  }
  return s;
}

Palette makeGlowPalette() {
  // 6-bit components. 0 to 15: black through a deep ember brown to a warm light skin, the
  // glow on black and the shades of the story's head; they keep the steps of the portrait's
  // ramp (picturePalette 1 to 15, a little warmer), so that the object part, which shows the
  // portrait's colours 1 to 15 in these, lights its head as one face and not as two halves.
  // 16 to 32: on to white where the glow lies on the head, slowly at first, so that a glow
  // spot brightens the head's shading rather than hiding it; 33 to 48 white.
  Palette p{};
  for (int e = 1; e <= 15; ++e) {
    double v = std::pow(e / 24.0, 1.25);
    setEntry(p, e, 63 * std::pow(v, 0.7), 63 * std::pow(v, 1.05), 63 * std::pow(v, 1.45));
  }
  const double r15 = p[45], g15 = p[46], b15 = p[47];
  for (int e = 16; e <= 32; ++e) {
    double t = std::pow((e - 15) / 17.0, 1.6);
    setEntry(p, e, r15 + (63 - r15) * t, g15 + (63 - g15) * t, b15 + (63 - b15) * t);
  }
  for (int e = 33; e <= 48; ++e) setEntry(p, e, 63, 63, 63);
  return p;
}

Image makeLight() {
  // Three nested shapes: a six-rayed flare (1), a disc (2) and its bright core (3).
  Image l(50, 50);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      double dx = x - 24.5, dy = y - 24.5, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
      double flare = 14 + 10.5 * std::pow(std::abs(std::cos(3 * a)), 6);
      uint8_t v = 0;
      if (r < flare) v = 1;
      if (r < 12 + 0.8 * std::cos(6 * a)) v = 2;
      if (r < 6.5) v = 3;
      l.at(x, y) = v;
    }
  }
  return l;
}

Image makeRelief() {
  // Dressed stone: courses of blocks, 32 pixels long and 16 deep, each course set half a block
  // on from the one before (a running bond), parted by deep mortar joints with steep sides.
  // Round the tunnel the courses become rings of stone and the staggered joints between the
  // blocks break the rings up as masonry does. Each face is tooled: a shallow pitting and a
  // slight tilt of its own, so that the blocks differ under the circling light; the joints
  // catch it on one side and fall dark on the other, crisp and at one clear scale. The melt
  // (the relief blurred and lowered every frame) rounds them off into the flat.
  constexpr int kLong = 32, kDeep = 16;
  constexpr double kJoint = 8, kFace = 190, kWall = 2.2, kHalfJoint = 1.3;
  Image h(64, 64);
  // The pitting: a fixed random height per pixel, blurred once over the torus.
  Random r{0x73746F6Eu};
  std::vector<double> pits(64 * 64), rough(64 * 64);
  for (auto& v : pits) v = r.next() - 0.5;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += pits[((y + dy) & 63) * 64 + ((x + dx) & 63)];
      rough[y * 64 + x] = sum / 9;
    }
  // A tilt for every block: 4 courses of 2 blocks in the tile.
  std::array<std::array<double, 2>, 8> tilt;
  for (auto& t : tilt) t = {(r.next() - 0.5) * 4, (r.next() - 0.5) * 4};
  for (int y = 0; y < 64; ++y) {
    int course = y / kDeep;
    double py = y % kDeep + 0.5;  // within the block, from its upper joint
    for (int x = 0; x < 64; ++x) {
      int shifted = (x + (course % 2) * kLong / 2) % 64;
      int block = shifted / kLong;
      double px = shifted % kLong + 0.5;
      // Distance to the nearest joint's middle line.
      double edge = std::min({px, kLong - px, py, kDeep - py});
      double wall = std::clamp((edge - kHalfJoint) / kWall, 0.0, 1.0);
      const auto& t = tilt[course * 2 + block];
      double face =
          kFace + t[0] * (px - kLong / 2.0) + t[1] * (py - kDeep / 2.0) + 150 * rough[y * 64 + x];
      double height = kJoint + (face - kJoint) * wall;
      h.at(x, y) = uint8_t(std::clamp<long>(std::lround(height), 0, 255));
    }
  }
  return h;
}

}  // namespace assetgen::art
