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
  // A round glow: 12 in the middle falling to 1 at its rim, 0 outside the disc.
  Image s(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      double r = std::hypot(x - 7.5, y - 7.5) / 7.4;
      if (r >= 1) continue;
      s.at(x, y) = uint8_t(1 + std::lround(11 * std::pow(1 - r * r, 2)));
    }
  }
  return s;
}

Palette makeGlowPalette() {
  // 6-bit components. 0 to 15: black through ember red to a warm orange, the glow on black
  // and the shades of the story's head; 16 to 32: on to white where the glow lies on the
  // head, slowly at first, so that a glow spot brightens the head's shading rather than
  // hiding it; 33 to 48 white.
  Palette p{};
  for (int e = 1; e <= 15; ++e) {
    double t = e / 15.0;
    setEntry(p, e, 50 * std::pow(t, 0.8), 34 * std::pow(t, 1.6), 14 * std::pow(t, 2.4));
  }
  for (int e = 16; e <= 32; ++e) {
    double t = std::pow((e - 15) / 17.0, 2.2);
    setEntry(p, e, 50 + 13 * t, 34 + 29 * t, 14 + 49 * t);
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
  // Cobblestones: raised cells with rounded shoulders and a fine grain, on a 64 x 64 torus.
  Image h(64, 64);
  Cells cells(64, 64, 9, 0x62756D70u);
  Random grain{0x67726E6Eu};
  std::vector<double> noise(64 * 64);
  for (double& n : noise) n = grain.next();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      auto [d1, d2] = cells.nearest(x + 0.5, y + 0.5);
      double border = (d2 - d1) / 2;
      double shoulder = std::clamp(border / 7, 0.0, 1.0);
      shoulder = shoulder * shoulder * (3 - 2 * shoulder);
      double dome = 18 * std::clamp(1 - d1 / 16, 0.0, 1.0);
      // Grain: noise averaged over a 3 x 3 neighbourhood, wrapping round the tile.
      double g = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
          g += noise[size_t((y + j + 64) % 64) * 64 + (x + i + 64) % 64];
      h.at(x, y) = uint8_t(std::lround(30 + 150 * shoulder + dome + 4 * g));
    }
  }
  return h;
}

}  // namespace assetgen::art
