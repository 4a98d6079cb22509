// The object part, the first of the show: it starts right after the music and ends 9 s after
// the music began.
#include "parts/object_part.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "assets/assets.hpp"
#include "parts/common.hpp"
#include "platform/platform.hpp"
#include "screen/pictures.hpp"
#include "screen/screen.hpp"

namespace parts::object {

namespace {

constexpr uint32_t kDecodeBytes = 64000;
constexpr uint32_t kSpriteBytes = 256;  // 16 x 16
constexpr uint32_t kGlowPaletteBytes = 768;
// The built-in picture: 136 x 140, colour 0 transparent.
constexpr int kPictureWidth = 136;
constexpr int kPictureHeight = 140;
// The count asked of the unpacker; the packed bytes run out before it is reached.
constexpr uint16_t kPictureUnpackCount = 32294;

// Each spot's x, y and size from C, S and t = spread.
struct GlowSpot {
  GlowTerm x, y, size;
};
// The T builders set the term's last field to true, and the Of builders leave it false. In the
// table below all positions use the former and all sizes the latter.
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
// One row a spot, in the order of the blob records. A new spot needs a row here and a higher
// kGlowBlobCount: too many rows fail to compile, while too few silently leave default terms.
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
  State& s = state();
  s.buffers.work = s.blocks.take(screen::kPageBytes);
  s.buffers.noise = s.blocks.take(screen::kPageBytes);
  s.buffers.texture = s.blocks.take(screen::kTextureBytes);
  s.buffers.packedCopy = s.blocks.take(kDecodeBytes);
  s.buffers.decoded = s.blocks.take(kDecodeBytes);
  s.buffers.glowSprite = s.blocks.take(kSpriteBytes);
  s.buffers.glowPalette = s.blocks.take(kGlowPaletteBytes);
  s.glowBlobs = s.blocks.take<GlowBlob>(kGlowBlobCount * sizeof(GlowBlob));
  engine3d::allocateEngine(s.engine, engine3d::kObjectVertexCount, engine3d::kObjectFaceCount,
                           engine3d::TexelRule::ZeroTransparent);
  // The filler draws into the work page and samples the texture directly, so both blocks must be
  // taken before these two pointers are set.
  s.engine.filler.page = s.buffers.work;
  s.engine.filler.texture = s.buffers.texture;
}

// The state outlives the part, so every pointer into the returned blocks is cleared here. The
// frame count and the flicker counter keep their values.
void giveBuffersBack() {
  State& s = state();
  engine3d::releaseEngine(s.engine);
  s.blocks.giveBack();
  s.buffers = {};
  s.glowBlobs = nullptr;
}

void start() {
  State& s = state();
  engine3d::ViewSettings& view = s.engine.view;
  view.centreX = 150;
  view.centreY = 100;
  view.viewDistance = 1;
  takeBuffers();
  screen::setVideoMode(0x13);
  std::memset(s.buffers.glowSprite, 0, kSpriteBytes);
  screen::clearPage(s.buffers.work, 0);

  const screen::TailPiece tail[] = {{s.buffers.glowPalette, kGlowPaletteBytes},
                                    {s.buffers.glowSprite, kSpriteBytes}};
  screen::readFileTail("plight.sci", tail);

  // The picture covers only 136 x 140 of the texture. The rest stays 0, the colour the engine was
  // set up to treat as transparent.
  std::memset(s.buffers.texture, 0, screen::kTextureBytes);
  engine3d::buildTrigTables(s.engine);
  demo::machine().spend(pc::cost::Work::TrigDegree, 360);
  engine3d::loadObjectMesh(s.engine.mesh);

  // The built-in picture into the top-left corner of the texture.
  std::memcpy(s.buffers.packedCopy, assets::packedPicture, assets::kPackedPictureBytes);
  screen::unpackPicture(s.buffers.packedCopy, assets::kPackedPictureBytes, s.buffers.decoded,
                        kDecodeBytes, kPictureUnpackCount);
  demo::machine().spend(pc::cost::Work::UnpackedByte, kPictureWidth * kPictureHeight);
  // Rows lie 136 bytes apart in the picture but kTextureWidth apart in the texture, so each is
  // copied by itself.
  for (int r = 0; r < kPictureHeight; ++r)
    std::memcpy(s.buffers.texture + r * screen::kTextureWidth,
                s.buffers.decoded + r * kPictureWidth, kPictureWidth);

  // The order of the DAC writes matters from here on. The picture's whole palette goes in first,
  // then the noise colours 127 to 129 and the glow colours 0 to 15 replace their entries.
  for (int i = 0; i < 256; ++i)
    screen::setDacEntry(static_cast<uint16_t>(i), assets::picturePalette[3 * i],
                        assets::picturePalette[3 * i + 1], assets::picturePalette[3 * i + 2]);
  screen::setDacEntry(0, 0, 0, 0);

  view.angleX = 90;
  view.angleY = 1;
  view.angleZ = 1;
  // The zoom must start above zero, because each frame adds a share of its own square and zero
  // would never grow.
  view.zoom = storeReal(0.01L);
  s.swirlAngle = -360;
  s.spread = 0;

  seedRandomFromTimeOfDay();
  // Noise bytes run from 126 to 129. flicker() recolours the upper three, while 126 keeps the
  // picture's colour, so a quarter of the noise on average stands still.
  for (int i = 0; i < screen::kPageBytes; ++i)
    s.buffers.noise[i] = static_cast<uint8_t>(126 + random(4));
  demo::machine().spend(pc::cost::Work::RandomDraw, screen::kPageBytes);

  screen::setDacEntry(127, 0, 0, 0);
  screen::setDacEntry(128, 0, 0, 15);
  screen::setDacEntry(129, 0, 0, 0);
  for (int i = 0; i <= 15; ++i)
    screen::setDacEntry(static_cast<uint16_t>(i), s.buffers.glowPalette[3 * i],
                        s.buffers.glowPalette[3 * i + 1], s.buffers.glowPalette[3 * i + 2]);
}

// The brightest of the noise colours 127 to 129 moves on after 9, 10 and 11 frames.
void flicker() {
  State& s = state();
  // Counts 1 to 9, 10 to 19 and 20 to 29 select the phases. The colours move without a byte of the
  // noise page being rewritten.
  const uint8_t counter = ++s.flickerCounter;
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
    // This frame writes no colours, so the last phase holds for an eleventh frame. The next call
    // counts 1 again.
    s.flickerCounter = 0;
  }
}

void drawFrame() {
  State& s = state();
  engine3d::ViewSettings& view = s.engine.view;
  // The spread starts at 0 and is stepped before the spots are computed, so the first frame
  // already uses 0.0015.
  s.spread = storeReal(s.spread + 0.0015L);
  s.swirlAngle = static_cast<int16_t>(s.swirlAngle + 3);
  // The angle runs from -360 to 360 in steps of 3. The step to 363 goes back to -360, the same
  // direction as 360, so the swirl shows no jump.
  if (s.swirlAngle > 360) s.swirlAngle = -360;
  const long double angle = s.swirlAngle * std::numbers::pi_v<long double> / 180;
  computeGlowBlobs(std::cos(angle), std::sin(angle), s.spread, s.glowBlobs);

  screen::clearPage(s.buffers.work, 0);
  for (int i = 0; i < kGlowBlobCount; ++i) {
    const GlowBlob& blob = s.glowBlobs[i];
    // A size of 5 gives a side of 21 and -6 gives 10, while 1 is drawn at 16, just like 0. A size
    // below -16 would wrap in the cast to a side near 65535.
    const uint16_t side = blob.size == 1 ? 16 : static_cast<uint16_t>(blob.size + 16);
    // At side 16 a spot at (0, 0) is centred on (150, 101), next to the mesh's centre. The offsets
    // do not follow the side, so larger spots grow to the right and down.
    screen::blitScaled(blob.x + 142, blob.y + 93, side, side, 16, 15, s.buffers.glowSprite,
                       s.buffers.work, screen::Combine::Saturating);
  }

  engine3d::rotateMesh(s.engine);
  engine3d::projectMesh(s.engine);
  // The projection for this frame is already done, so the new angle shows in the next one.
  view.angleY = static_cast<int16_t>((view.angleY + 2) % 360);
  engine3d::drawMesh(s.engine);

  flicker();
  // The noise comes after the spots and the mesh. Laid down first, its colours 126 to 129 would be
  // what the spots combine with, instead of the cleared 0.
  screen::underlayPage(s.buffers.noise, s.buffers.work);
  screen::showPage(s.buffers.work);
  // The wait paces the loop. The spread, swirl, flicker and zoom all advance by frames, not by the
  // clock, so their speed depends on it.
  screen::waitVerticalRetrace();
  ++s.framesShown;

  // Growth is slow at first and then rushes: 0.01 gains about 0.00002 in a frame, 0.5 gains about
  // 0.056. It takes roughly 450 frames to pass 0.8, where it stops.
  if (view.zoom < 0.8L) view.zoom = storeReal(view.zoom + view.zoom * view.zoom / 4.5L);
}

}  // namespace

// The result depends only on the arguments and the table. The caller provides room for
// kGlowBlobCount records, and C and S must belong to the same angle.
void computeGlowBlobs(long double C, long double S, long double t, GlowBlob* blobs) {
  for (int i = 0; i < kGlowBlobCount; ++i) {
    const GlowSpot& spot = kGlowSpots[i];
    blobs[i] = {glowValue(spot.x, C, S, t), glowValue(spot.y, C, S, t),
                glowValue(spot.size, C, S, t)};
  }
}

}  // namespace parts::object

namespace parts {

// At least one frame is drawn, even when the clock is already past 9 s. Mode 0x13 stays set at the
// end, and the title part draws in it.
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
