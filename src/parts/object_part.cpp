// The object part, the first of the show: it starts right after the music and ends 9 s after
// the music began.
#include "parts/object_part.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "assets/assets.hpp"
#include "demo/platform.hpp"
#include "demo/steps.hpp"
#include "parts/common.hpp"
#include "screen/pictures.hpp"
#include "screen/screen.hpp"

namespace parts::object {

State state;

namespace {

constexpr uint32_t kDecodeBytes = 64000;
constexpr uint32_t kSpriteBytes = 256;  // 16 x 16
constexpr uint32_t kGlowPaletteBytes = 768;
// The built-in picture: 136 x 140, colour 0 transparent.
constexpr int kPictureWidth = 136;
constexpr int kPictureHeight = 140;
// The count asked of the unpacker; the packed bytes run out before it is reached.
constexpr uint16_t kPictureUnpackCount = 32294;

struct Buffers {
  uint8_t* work;
  uint8_t* noise;
  uint8_t* texture;
  uint8_t* packedCopy;
  uint8_t* decoded;
  uint8_t* glowSprite;
  uint8_t* glowPalette;
};
Buffers buffers;
PartBlocks blocks;

// Each spot's x, y and size from C, S and t = spread.
struct GlowSpot {
  GlowTerm x, y, size;
};
constexpr GlowTerm cosT(long double factor, long double constant = 0) {
  return {Trig::Cos, factor, constant, true};
}
constexpr GlowTerm sinT(long double factor, long double constant = 0) {
  return {Trig::Sin, factor, constant, true};
}
constexpr GlowTerm cosOf(long double factor, long double constant = 0) {
  return {Trig::Cos, factor, constant, false};
}
constexpr GlowTerm sinOf(long double factor, long double constant = 0) {
  return {Trig::Sin, factor, constant, false};
}
constexpr GlowSpot kGlowSpots[kGlowBlobCount] = {
    {cosT(3), cosT(2), sinOf(-6)},
    {cosT(3), sinT(4), sinOf(5)},
    {cosT(-3), cosT(-3), sinOf(3)},
    {cosT(-3), cosT(3), cosOf(2)},
    {cosT(-3), sinT(3), cosOf(2)},
    {cosT(-7), sinT(-4), cosOf(5)},
    {cosT(-6), cosT(7), cosOf(2)},
    {cosT(-4), cosT(-8), sinOf(4)},
    {cosT(-6), sinT(-7), cosOf(3)},
    {cosT(-4, 2), sinT(-2), cosOf(2, 3)},
    {cosT(-2, -1), sinT(5), sinOf(2, 3)},
    {sinT(-3, 6), sinT(2), cosOf(4, 3)},
    {sinT(-5, 2), {Trig::SinPlus2, 4, 0, true}, cosOf(4, 3)},
    {sinT(-13, -6), sinT(10), cosOf(-2, 3)},
    {sinT(-8, 1), cosT(-7), cosOf(4, 3)},
};

void takeBuffers() {
  buffers.work = blocks.take(screen::kPageBytes);
  buffers.noise = blocks.take(screen::kPageBytes);
  buffers.texture = blocks.take(screen::kTextureBytes);
  buffers.packedCopy = blocks.take(kDecodeBytes);
  buffers.decoded = blocks.take(kDecodeBytes);
  buffers.glowSprite = blocks.take(kSpriteBytes);
  buffers.glowPalette = blocks.take(kGlowPaletteBytes);
  state.glowBlobs = blocks.take<GlowBlob>(kGlowBlobCount * sizeof(GlowBlob));
  engine3d::allocateEngine(state.engine, engine3d::kObjectVertexCount, engine3d::kObjectFaceCount,
                           engine3d::TexelRule::ZeroTransparent);
  state.engine.filler.page = buffers.work;
  state.engine.filler.texture = buffers.texture;
}

void giveBuffersBack() {
  engine3d::releaseEngine(state.engine);
  blocks.giveBack();
  buffers = Buffers{};
  state.glowBlobs = nullptr;
}

void start() {
  engine3d::ViewSettings& view = state.engine.view;
  view.centreX = 150;
  view.centreY = 100;
  view.viewDistance = 1;
  takeBuffers();
  screen::setVideoMode(0x13);
  std::memset(buffers.glowSprite, 0, kSpriteBytes);
  screen::clearPage(buffers.work, 0);

  const screen::TailPiece tail[] = {{buffers.glowPalette, kGlowPaletteBytes},
                                    {buffers.glowSprite, kSpriteBytes}};
  screen::readFileTail("plight.sci", tail);

  std::memset(buffers.texture, 0, screen::kTextureBytes);
  engine3d::buildTrigTables(state.engine);
  demo::machine().spend(pc::cost::Work::TrigDegree, 360);
  engine3d::loadObjectMesh(state.engine.mesh);

  // The built-in picture into the top-left corner of the texture.
  std::memcpy(buffers.packedCopy, assets::packedPicture, assets::kPackedPictureBytes);
  screen::unpackPicture(buffers.packedCopy, assets::kPackedPictureBytes, buffers.decoded,
                        kDecodeBytes, kPictureUnpackCount);
  demo::machine().spend(pc::cost::Work::UnpackedByte, kPictureWidth * kPictureHeight);
  for (int r = 0; r < kPictureHeight; ++r)
    std::memcpy(buffers.texture + r * screen::kTextureWidth, buffers.decoded + r * kPictureWidth,
                kPictureWidth);

  for (int i = 0; i < 256; ++i)
    screen::setDacEntry(static_cast<uint16_t>(i), assets::picturePalette[3 * i],
                        assets::picturePalette[3 * i + 1], assets::picturePalette[3 * i + 2]);
  screen::setDacEntry(0, 0, 0, 0);

  view.angleX = 90;
  view.angleY = 1;
  view.angleZ = 1;
  view.zoom = storeReal(0.01L);
  state.swirlAngle = -360;
  state.spread = 0;

  seedRandomFromTimeOfDay();
  for (int i = 0; i < screen::kPageBytes; ++i)
    buffers.noise[i] = static_cast<uint8_t>(126 + random(4));
  demo::machine().spend(pc::cost::Work::RandomDraw, screen::kPageBytes);

  screen::setDacEntry(127, 0, 0, 0);
  screen::setDacEntry(128, 0, 0, 15);
  screen::setDacEntry(129, 0, 0, 0);
  for (int i = 0; i <= 15; ++i)
    screen::setDacEntry(static_cast<uint16_t>(i), buffers.glowPalette[3 * i],
                        buffers.glowPalette[3 * i + 1], buffers.glowPalette[3 * i + 2]);
}

// The brightest of the noise colours 127 to 129 moves on after 9, 10 and 11 frames.
void flicker() {
  const uint8_t counter = ++state.flickerCounter;
  if (counter >= 1 && counter <= 9) {
    screen::setDacEntry(127, 3, 0, 9);
    screen::setDacEntry(128, 0, 0, 2);
    screen::setDacEntry(129, 0, 0, 0);
  } else if (counter >= 10 && counter <= 19) {
    screen::setDacEntry(127, 0, 0, 0);
    screen::setDacEntry(128, 3, 0, 9);
    screen::setDacEntry(129, 0, 0, 2);
  } else if (counter >= 20 && counter <= 29) {
    screen::setDacEntry(127, 0, 0, 2);
    screen::setDacEntry(128, 0, 0, 0);
    screen::setDacEntry(129, 3, 0, 9);
  } else if (counter == 30) {
    state.flickerCounter = 0;
  }
}

void drawFrame() {
  engine3d::ViewSettings& view = state.engine.view;
  state.spread = storeReal(state.spread + 0.0015L);
  state.swirlAngle = static_cast<int16_t>(state.swirlAngle + 3);
  if (state.swirlAngle > 360) state.swirlAngle = -360;
  const long double angle = state.swirlAngle * std::numbers::pi_v<long double> / 180;
  computeGlowBlobs(std::cos(angle), std::sin(angle), state.spread, state.glowBlobs);

  screen::clearPage(buffers.work, 0);
  for (int i = 0; i < kGlowBlobCount; ++i) {
    const GlowBlob& blob = state.glowBlobs[i];
    const uint16_t side = blob.size == 1 ? 16 : static_cast<uint16_t>(blob.size + 16);
    screen::blitScaled(blob.x + 142, blob.y + 93, side, side, 16, 15, buffers.glowSprite,
                       buffers.work, screen::Combine::Saturating);
  }

  engine3d::rotateMesh(state.engine);
  engine3d::projectMesh(state.engine);
  view.angleY = static_cast<int16_t>((view.angleY + 2) % 360);
  engine3d::drawMesh(state.engine);

  flicker();
  screen::underlayPage(buffers.noise, buffers.work);
  screen::showPage(buffers.work);
  screen::waitVerticalRetrace();
  ++state.framesShown;

  if (view.zoom < 0.8L) view.zoom = storeReal(view.zoom + view.zoom * view.zoom / 4.5L);
}

}  // namespace

void computeGlowBlobs(long double C, long double S, long double t, GlowBlob* blobs) {
  for (int i = 0; i < kGlowBlobCount; ++i) {
    const GlowSpot& spot = kGlowSpots[i];
    blobs[i] = {glowValue(spot.x, C, S, t), glowValue(spot.y, C, S, t),
                glowValue(spot.size, C, S, t)};
  }
}

void resetObjectPartState() {
  state = State{};
  buffers = Buffers{};
  blocks = PartBlocks{};
}

}  // namespace parts::object

namespace parts {

void runObjectPart() {
  using namespace object;
  start();
  do {
    drawFrame();
  } while (!(sceneTime() > 9));
  // Entry 255 is white already: the whole screen turns white at once.
  for (int i = 0; i <= 254; ++i) screen::setDacEntry(static_cast<uint16_t>(i), 63, 63, 63);
  giveBuffersBack();
}

}  // namespace parts
