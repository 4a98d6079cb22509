// assetsheet: draws every asset of the demo on one picture, docs/assets.png, as the parts
// show them (their palettes, their backgrounds), labelled in the demo's own font.
//   assetsheet [FILE]   default: docs/assets.png under the source root
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "art.hpp"
#include "mesh_view.hpp"
#include "rgb_png.hpp"

using namespace assetgen::art;

namespace {

struct Rgb {
  uint8_t r, g, b;
};
Rgb from6(const Palette& p, int e) {
  auto c = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
  return {c(p[3 * e]), c(p[3 * e + 1]), c(p[3 * e + 2])};
}
Rgb from8(const Palette& p, int e) {
  return {p[3 * e], p[3 * e + 1], p[3 * e + 2]};
}

// Draws an indexed picture scaled by s; index 0 is left out when transparent is set.
template <typename Colour>
void blit(RgbImage& out, int left, int top, const Image& pic, int s, Colour colour,
          bool transparent = false) {
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      int v = pic.at(x, y);
      if (transparent && v == 0) continue;
      Rgb c = colour(v);
      for (int j = 0; j < s; ++j)
        for (int i = 0; i < s; ++i) out.set(left + x * s + i, top + y * s + j, c.r, c.g, c.b);
    }
}

void fill(RgbImage& out, int left, int top, int w, int h, Rgb c) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.set(left + x, top + y, c.r, c.g, c.b);
}

// Text in the demo's font, at scale 1 (16 x 32 cells), white with its dark edge.
void label(RgbImage& out, int left, int top, const std::string& text, const Image& sheet,
           bool oddRows = false) {
  for (size_t i = 0; i < text.size(); ++i) {
    int g = text[i] - 'a';
    if (g < 0 || g > 25) continue;
    for (int r = 0; r < (oddRows ? 16 : 32); ++r) {
      int sr = oddRows ? 2 * r + 1 : r;
      for (int c = 0; c < 16; ++c) {
        int v = sheet.at(16 * g + c, sr);
        if (v == 0) continue;
        uint8_t k = v == 254 ? 80 : 255;
        out.set(left + int(i) * 16 + c, top + r, k, k, k);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = argc > 1 ? argv[1] : std::string(PLIM_SOURCE_ROOT) + "/docs/assets.png";
  const Image sheet = makeFontSheet();
  const Image portrait = makePortrait();
  const Palette picturePalette = makePicturePalette();
  const Image wall = makeWallTexture();
  const Palette wallPalette = makeWallPalette();
  const Palette trail = makeTrailPalette();
  const Image glow = makeGlowSprite();
  const Palette glowPalette = makeGlowPalette();
  const Image light = makeLight();
  const Image relief = makeRelief();
  const Mesh head = makeHead();
  const Mesh object = makeObject();

  RgbImage out(1120, 1260, 24);
  const Rgb smoke{70, 66, 60};

  // The font on the title's wall, on black, and half height on the closing scene's smoke.
  Image wall2(256, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) wall2.at(x, y) = wall.at(x % 128, y);
  for (int k = 0; k < 2; ++k) {
    blit(out, 10 + 256 * 0, 10, wall2, 1, [&](int v) { return from8(wallPalette, v); });
  }
  for (int x = 0; x < 4; ++x)
    blit(out, 10 + 256 * x, 10, wall2, 1, [&](int v) { return from8(wallPalette, v); });
  label(out, 20, 26, "abcdefghijklmnopqrstuvwxyz", sheet);
  fill(out, 10, 80, 1024, 40, {0, 0, 0});
  label(out, 20, 84, "the quick brown fox jumps over a lazy dog", sheet);
  fill(out, 10, 126, 1024, 28, smoke);
  label(out, 20, 132, "plim died three years later of a food overdose", sheet, true);

  // The portrait at twice its size, on the smoke and as the object part shows it.
  int y0 = 170;
  label(out, 10, y0, "portrait", sheet);
  fill(out, 10, y0 + 36, 272, 280, smoke);
  blit(
      out, 10, y0 + 36, portrait, 2, [&](int v) { return from6(picturePalette, v); }, true);
  fill(out, 292, y0 + 36, 136, 140, {0, 0, 30});
  blit(
      out, 292, y0 + 36, portrait, 1,
      [&](int v) { return v <= 15 ? from6(glowPalette, v) : from6(picturePalette, v); }, true);

  // The wall texture in the colours of its three parts, tiled two by two.
  int x0 = 450;
  label(out, x0, y0, "wall", sheet);
  Image tiled(256, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) tiled.at(x, y) = wall.at(x % 128, y % 64);
  blit(out, x0, y0 + 36, tiled, 1, [&](int v) { return from8(wallPalette, v); });
  blit(out, x0 + 266, y0 + 36, tiled, 1, [&](int v) { return from6(glowPalette, v); });
  blit(out, x0 + 266 * 0, y0 + 174, tiled, 1, [&](int v) { return from8(trail, (16 * v) & 255); });
  // The trail palette: the ramp, then the same halved one to five times.
  for (int h = 0; h < 6; ++h)
    for (int k = 0; k < 256; ++k) {
      Rgb c = from8(trail, k >> h);
      fill(out, x0 + 266 + k, y0 + 174 + 21 * h, 1, 20, c);
    }

  // Glow sprite and palette, the light and the relief.
  int y1 = 500;
  label(out, 10, y1, "glow", sheet);
  fill(out, 10, y1 + 36, 128, 128, {0, 0, 0});
  blit(out, 10, y1 + 36, glow, 8, [&](int v) { return from6(glowPalette, std::min(v, 15)); });
  for (int e = 0; e < 49; ++e) fill(out, 10 + e * 5, y1 + 170, 5, 20, from6(glowPalette, e));
  label(out, 300, y1, "light", sheet);
  const Rgb lightColour[4] = {{30, 30, 60}, {110, 120, 170}, {190, 200, 230}, {255, 255, 255}};
  blit(out, 300, y1 + 36, light, 3, [&](int v) { return lightColour[v & 3]; });
  label(out, 470, y1, "relief", sheet);
  Image relief2(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) relief2.at(x, y) = relief.at(x % 64, y % 64);
  blit(out, 470, y1 + 36, relief2, 1, [&](int v) {
    return Rgb{uint8_t(v), uint8_t(v), uint8_t(v)};
  });
  // The relief lit as the bump-map part lights it, the light at the middle.
  Image lit(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      auto h = [&](int i, int j) { return int(relief.at((i + 64) % 64, (j + 64) % 64)); };
      int hx = h(x + 1, y) - h(x - 1, y), hy = h(x, y + 1) - h(x, y - 1);
      int dx = std::min(128, std::abs(x - 64 - hx)), dy = std::min(128, std::abs(y - 64 - hy));
      lit.at(x, y) = uint8_t(128 - (dx + dy) / 2);
    }
  blit(out, 608, y1 + 36, lit, 1, [&](int v) {
    int e = v >= 128 ? 63 : int(std::nearbyint((v / 2.0) * std::sin(v * M_PI / 255)));
    uint8_t c = uint8_t(e * 4);
    return Rgb{c, c, c};
  });

  // The meshes, shaded.
  int y2 = 720;
  label(out, 10, y2, "head", sheet);
  const double yaws[] = {0, -35, -90, 150};
  for (int i = 0; i < 4; ++i)
    drawMeshView(out, 10 + 220 * i, y2 + 36, 220, head, yaws[i], -12, 1.7);
  // The object as the object part shows it: the portrait on its front face, turned in the
  // screen plane, over the part's dark noise.
  label(out, 900, y2, "object", sheet);
  const double turn = 25 * M_PI / 180, c = std::cos(turn), s = std::sin(turn);
  uint32_t seed = 1;
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 200; ++x) {
      seed = seed * 134775813u + 1;
      Rgb colour = (seed >> 30) == 1 ? Rgb{12, 0, 36} : Rgb{0, 0, 0};
      // From the screen back to the face's model x and z (z upwards), then to the texture.
      double sx = (x - 100) / 0.84, sy = (y - 110) / 0.84;
      double mx = c * sx + s * sy, mz = -(-s * sx + c * sy);
      double u = (mx - object.vertices[0][0]) / 160 * 136,
             v = (object.vertices[0][2] - mz) / 160 * 136;
      if (u >= 0 && v >= 0 && u < 136 && v < 136) {
        int p = portrait.at(int(u), int(v));
        if (p) colour = p <= 15 ? from6(glowPalette, p) : from6(picturePalette, p);
      }
      out.set(900 + x, y2 + 36 + y, colour.r, colour.g, colour.b);
    }

  // The head as the story and greetings parts show it: the wall texture through its mapping,
  // in the story's colours over its dark violet, and in the greetings' colours over black.
  int y3 = 1000;
  label(out, 10, y3, "head in the story and the greetings", sheet);
  auto story = [&](int u, int v) {
    Rgb t = from6(glowPalette, wall.at(u % 128, v % 64));
    return std::array<uint8_t, 3>{t.r, t.g, t.b};
  };
  auto greetings = [&](int u, int v) {
    Rgb t = from8(trail, (16 * wall.at(u % 128, v % 64)) & 255);
    return std::array<uint8_t, 3>{t.r, t.g, t.b};
  };
  const double textured[] = {-30, 90, -150, 35};
  for (int i = 0; i < 4; ++i) {
    bool inStory = i < 2;
    fill(out, 10 + 220 * i, y3 + 36, 220, 220, inStory ? Rgb{8, 0, 32} : Rgb{0, 0, 0});
    drawMeshView(out, 10 + 220 * i, y3 + 36, 220, head, textured[i], -12, 1.7,
                 inStory ? Texel(story) : Texel(greetings));
  }

  std::string error = writeRgbPng(file, out);
  if (!error.empty()) {
    std::cerr << "assetsheet: " << error << "\n";
    return 1;
  }
  return 0;
}
