// The font sheet: letters drawn as text (font.txt), doubled, given a dark edge, packed.
#include <sstream>
#include <stdexcept>

#include "art.hpp"

namespace assetgen::art {

extern const char* const kFontText;  // font.txt, embedded by the build

namespace {

constexpr int kGridWidth = 5;
constexpr int kGridHeight = 12;
constexpr int kCell = 16;
constexpr int kLeft = 3;  // first sheet column of a letter's strokes in its cell
constexpr int kTop = 1;   // first sheet row of the strokes
constexpr uint8_t kWhite = 253, kEdge = 254, kSecondWhite = 255;

struct Glyph {
  char letter;
  std::vector<std::string> rows;
};

std::vector<Glyph> readGlyphs() {
  std::istringstream in(kFontText);
  std::vector<Glyph> glyphs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    if (line.rfind("letter ", 0) == 0 && line.size() == 8) {
      glyphs.push_back({line[7], {}});
      continue;
    }
    if (glyphs.empty() || line.size() != kGridWidth)
      throw std::runtime_error("font.txt: bad line \"" + line + "\"");
    glyphs.back().rows.push_back(line);
  }
  for (size_t g = 0; g < glyphs.size(); ++g) {
    if (glyphs[g].letter != char('a' + g) || glyphs[g].rows.size() != kGridHeight)
      throw std::runtime_error("font.txt: letters must be a to z with 12 rows each");
  }
  if (glyphs.size() != 26) throw std::runtime_error("font.txt: 26 letters expected");
  return glyphs;
}

}  // namespace

Image makeFontSheet() {
  Image sheet(kSheetWidth, kSheetHeight);
  for (const Glyph& glyph : readGlyphs()) {
    int g = glyph.letter - 'a';
    // The strokes, each grid cell doubled. a to s are white 253, u to z white 255; t has its
    // crossbar in 255 and the rest in 253.
    Image cell(kCell, 26);
    for (int r = 0; r < kGridHeight; ++r) {
      for (int c = 0; c < kGridWidth; ++c) {
        char ch = glyph.rows[r][c];
        if (ch == '.') continue;
        if (ch == '*' && glyph.letter != 't')
          throw std::runtime_error("font.txt: '*' belongs to t alone");
        uint8_t white = glyph.letter > 't' || ch == '*' ? kSecondWhite : kWhite;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) cell.at(kLeft + 2 * c + dx, kTop + 2 * r + dy) = white;
      }
    }
    // The dark edge: gaps of up to two pixels between strokes in a row are filled, and that
    // shape is grown by one pixel all round, so the letters read on light and dark ground.
    Image shape(kCell, 26);
    for (int y = 0; y < 26; ++y) {
      for (int x = 0; x < kCell; ++x) {
        int left = x, right = x;
        while (left >= 0 && !cell.at(left, y)) --left;
        while (right < kCell && !cell.at(right, y)) ++right;
        bool narrowGap = left >= 0 && right < kCell && right - left - 1 <= 2;
        if (cell.at(x, y) || narrowGap) shape.at(x, y) = 1;
      }
    }
    for (int y = 0; y < 26; ++y) {
      for (int x = 0; x < kCell; ++x) {
        if (cell.at(x, y)) continue;
        bool near = shape.at(x, y) || (x > 0 && shape.at(x - 1, y)) ||
                    (x < kCell - 1 && shape.at(x + 1, y)) || (y > 0 && shape.at(x, y - 1)) ||
                    (y < 25 && shape.at(x, y + 1));
        if (near) cell.at(x, y) = kEdge;
      }
    }
    for (int y = 0; y < 26; ++y)
      for (int x = 0; x < kCell; ++x) sheet.at(g * kCell + x, y) = cell.at(x, y);
  }
  return sheet;
}

Palette makeSheetPalette() {
  Palette p{};
  auto set = [&](int e, uint8_t r, uint8_t g, uint8_t b) {
    p[3 * e] = r;
    p[3 * e + 1] = g;
    p[3 * e + 2] = b;
  };
  set(253, 63, 63, 63);
  set(254, 20, 20, 20);
  set(255, 63, 63, 63);
  return p;
}

Bytes packFontSheet(const Image& sheet) {
  Bytes codes = packRunLength(sheet.pixels.data(), sheet.pixels.size());
  codes.push_back(0x0C);
  return padRunLength(codes, kPackedSheetBytes);
}

}  // namespace assetgen::art
