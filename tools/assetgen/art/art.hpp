// The art of the demo: every picture, palette, sprite and mesh, made from code and the small
// text sources beside it. generateArt (common.hpp) writes them; the pieces are public so that
// the tests and the contact sheet can look at each one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../common.hpp"

namespace assetgen::art {

// The text screen's 8 x 16 character set (console_font.txt): 256 characters of 16 rows, a
// byte a row, leftmost dot in bit 7; characters the source does not draw are blank.
inline constexpr int kConsoleRows = 16;
Bytes makeConsoleFont();

// An 8-bit indexed picture, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// 256 entries of red, green, blue.
using Palette = std::array<uint8_t, 768>;

// Run-length codes: a byte below C0h is a literal; C0h + n followed by v writes v n times.
// The shortest codes for the bytes (runs of up to 63; values C0h and above always as runs).
Bytes packRunLength(const uint8_t* data, size_t length);
// Makes codes exactly `size` bytes long without changing what they write: splits runs into
// literals and adds zero-length runs (C0h 00h) before the last code. Fails (throws) when the
// codes are already longer, or cannot grow by exactly the difference.
Bytes padRunLength(Bytes codes, size_t size);
// Writes the codes out again (as the demo's decoder does, to the end of the codes).
Bytes unpackRunLength(const Bytes& codes);

// A 256-colour PCX file of the picture: 128-byte header, the body packed row by row, the 0Ch
// marker and the palette with 8-bit components.
Bytes makePcx(const Image& picture, const Palette& palette8);

// --- the assets -----------------------------------------------------------------------------

// Font sheet: 432 x 32, letters a to z in 16 x 32 cells (rows 0 to 25 used).
inline constexpr int kSheetWidth = 432;
inline constexpr int kSheetHeight = 32;
inline constexpr int kPackedSheetBytes = 4869;
Image makeFontSheet();
Palette makeSheetPalette();
Bytes packFontSheet(const Image& sheet);  // exactly kPackedSheetBytes, last code 0Ch

// Head mesh: x, y, z per vertex (y grows downwards, z towards the viewer), a, b, c per face
// wound so that the outside is seen clockwise on the screen.
struct Mesh {
  std::vector<std::array<int16_t, 3>> vertices;
  std::vector<std::array<uint16_t, 3>> faces;
  std::vector<std::array<double, 2>> uv;  // texture column and row
};
inline constexpr int kHeadVertices = 353;
inline constexpr int kHeadFaces = 687;
Mesh makeHead();
Mesh makeObject();  // 8 vertices, 12 faces, texture coordinates 0 to 1

// Portrait: 136 x 140 in indices 0 (transparent) to 24.
inline constexpr int kPortraitWidth = 136;
inline constexpr int kPortraitHeight = 140;
inline constexpr int kPackedPictureBytes = 5117;
Image makePortrait();
Palette makePicturePalette();               // 6-bit components
Bytes packPortrait(const Image& portrait);  // exactly kPackedPictureBytes

// The wall texture is also the head's skin. Its rows are a ramp of light: colour kRampDark at
// row 0 rising to kRampLight at row kRampRows - 1, and back down over the rows after, so that
// the picture tiles; a pattern of cells lies over the ramp. The head's mapping picks, for each
// vertex, a row of the rising half by the light its surface receives.
inline constexpr int kRampRows = 32;
inline constexpr int kRampDark = 1;
inline constexpr int kRampLight = 15;
Image makeWallTexture();     // 128 x 64 in colours 1 to 15, tiles seamlessly
Palette makeWallPalette();   // 8-bit components, as "gask.pcx" stores them
Palette makeTrailPalette();  // 8-bit red, green, blue; written blue, green, red
Image makeGlowSprite();      // 16 x 16
Palette makeGlowPalette();   // 6-bit components
Image makeLight();           // 50 x 50, values 0 to 3
Image makeRelief();          // 64 x 64 heights, tiles seamlessly

// Byte layouts of the meshes.
Bytes vertexBytes(const Mesh& mesh);
Bytes faceBytes(const Mesh& mesh);

}  // namespace assetgen::art
