// Writes every piece of art: the data files and the built-in data of the demo.
#include <cmath>
#include <stdexcept>

#include "art.hpp"
#include "engine3d/real48.hpp"

namespace assetgen {

using namespace art;

namespace {

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes bytesOf(const Palette& p) {
  return Bytes(p.begin(), p.end());
}

}  // namespace

void generateArt(Output& out) {
  // The font and the portrait, built in.
  Image sheet = makeFontSheet();
  Bytes sheetPalette = bytesOf(makeSheetPalette());
  sheetPalette.push_back(0);  // the spare byte after the palette
  Mesh head = makeHead();
  out.addSource("src/assets/art_data.cpp", {{"packedSheet", packFontSheet(sheet)},
                                            {"sheetPalette", sheetPalette},
                                            {"packedPicture", packPortrait(makePortrait())},
                                            {"picturePalette", bytesOf(makePicturePalette())},
                                            {"headVertices", vertexBytes(head)},
                                            {"headFaces", faceBytes(head)}});

  // The text screen's character set, for the front ends.
  out.addSource("src/assets/console_font.cpp", {{"consoleFont", makeConsoleFont()}});

  // The wall texture as a PCX file; the trail palette stored blue, green, red.
  out.addData("data/gask.pcx", makePcx(makeWallTexture(), makeWallPalette()));
  Palette trail = makeTrailPalette();
  Bytes pal;
  for (int e = 0; e < 256; ++e)
    for (int c : {2, 1, 0}) pal.push_back(trail[3 * e + c]);
  out.addData("data/gask2b.pal", pal);

  // The tails of the .sci files, each file exactly as long as what is read of it.
  out.addData("data/plight.sci", concat({bytesOf(makeGlowPalette()), makeGlowSprite().pixels}));
  out.addData("data/gljus.sci", makeLight().pixels);
  out.addData("data/bmap.sci", makeRelief().pixels);

  // The object: vertices, faces and texture coordinates as six-byte reals.
  Mesh object = makeObject();
  out.addData("data/ppoints.dat", vertexBytes(object));
  out.addData("data/pfaces.dat", faceBytes(object));
  Bytes reals;
  for (const auto& uv : object.uv) {
    for (double r : uv) {
      uint8_t b[6];
      if (!engine3d::encodeReal48(r, b)) throw std::runtime_error("puv.dat: value out of range");
      reals.insert(reals.end(), b, b + 6);
    }
  }
  out.addData("data/puv.dat", reals);

  // The head's texture coordinates, whole texels.
  Bytes uv;
  for (const auto& t : head.uv) {
    for (double c : t) {
      uint16_t v = uint16_t(std::lround(c));
      uv.push_back(uint8_t(v & 0xFF));
      uv.push_back(uint8_t(v >> 8));
    }
  }
  out.addData("data/puv2.dat", uv);
}

}  // namespace assetgen
