// The story part, the third of the show: from the end of the title part to 57 s after the
// music began.
#include "parts/story_part.hpp"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "parts/common.hpp"
#include "platform/platform.hpp"
#include "screen/pictures.hpp"
#include "screen/text.hpp"

namespace parts::story {

namespace {

constexpr uint32_t kScratchBytes = 64000;
constexpr uint32_t kSpriteBytes = 256;
constexpr uint32_t kPaletteBytes = 768;

struct GlowSpot {
  GlowTerm x, y;
};
constexpr GlowTerm c(long double factor, long double constant = 0) {
  return {Trig::Cos, factor, constant};
}
// Like c, this leaves the term's last field at its default, and glowValue is called without a
// spread here, as the factors already hold it. A local State named s hides this builder inside the
// functions below.
constexpr GlowTerm s(long double factor, long double constant = 0) {
  return {Trig::Sin, factor, constant};
}
// The spread of 4 is multiplied into every factor; 24.8, 8.4 and 32.8 are four times the
// extended values of 6.2, 2.1 and 8.2.
constexpr GlowSpot kGlowSpots[kGlowBlobCount] = {
    {c(24), c(8)},
    {c(24), s(16)},
    {c(-24), c(-32)},
    {c(-32), c(28)},
    {c(-36), s(20)},
    {c(-44), s(-24)},
    {c(-52), c(44)},
    {c(-28), c(-44)},
    {c(-36), s(-44)},
    {c(-36, 2), s(-60)},
    {c(-52, -1), s(32)},
    {s(-36, 6), s(32)},
    {s(-20, 2), {Trig::SinPlus2, 16}},
    {s(-16, -6), s(20)},
    {s(-8, 1), c(-36)},
    {s(-24, 1), c(-16)},
    {s(-22, -1), s(-36)},
    {s(-44, 5), s(24)},
    {c(48, 1), s(-36)},
    {c(-24, 3), c(36)},
    {s(36, 2), s(-60)},
    {c(16, -1), c(28)},
    {c(-36, -3), s(32)},
    {s(-20), {Trig::CosPlus2, 16, 1}},
    {s(-4 * 6.2L, -6), s(4 * 2.1L, 2)},
    {s(-18, 1), c(-36)},
    {s(-4 * 8.2L, 1), c(-16, 1)},
    {s(16, -1), c(36)},
    {s(-28, 3), c(24)},
    {c(32), c(-36, 1)},
};

// Extra spaces bring every line of this block to 20 characters and every line of the next to 19.
// Keep the lengths equal when changing a line.
constexpr std::string_view kStoryBlock1[] = {"here comes the story", "plim   was  born  in",
                                             "a    little     town", "his   parents   were",
                                             "poor  and   pathetic"};
constexpr std::string_view kStoryBlock2[] = {"plim  was  a  early", "bird   he   woke up",
                                             "to    the   rooster", "whycant you be more",
                                             "like  your  brother", "his   sister   said"};

void takeBuffers() {
  State& s = state();
  s.buffers.work = s.blocks.take(screen::kPageBytes);
  s.buffers.noise = s.blocks.take(screen::kPageBytes);
  s.buffers.texture = s.blocks.take(screen::kTextureBytes);
  s.buffers.scratchPacked = s.blocks.take(kScratchBytes);
  s.buffers.scratchUnpacked = s.blocks.take(kScratchBytes);
  s.buffers.glowSprite = s.blocks.take(kSpriteBytes);
  s.buffers.glowPalette = s.blocks.take(kPaletteBytes);
  s.buffers.picturePalette = s.blocks.take(kPaletteBytes);
  s.glowBlobs = s.blocks.take<GlowBlob>(kGlowBlobCount * sizeof(GlowBlob));
  s.buffers.fontSheet = s.blocks.take(screen::kFontSheetBufferBytes);
  s.workingPalette = s.blocks.take<screen::Palette>(sizeof(screen::Palette));
  s.targetPalette = s.blocks.take<screen::Palette>(sizeof(screen::Palette));
  engine3d::allocateEngine(s.engine, engine3d::kHeadVertexCount, engine3d::kHeadFaceCount,
                           engine3d::TexelRule::WriteAll);
  // The engine keeps plain pointers to the page and the texture, so both must be taken first and
  // stay in place until the part ends.
  s.engine.filler.page = s.buffers.work;
  s.engine.filler.texture = s.buffers.texture;
}

// All pointers into the blocks are cleared along with them, since the state itself lives on after
// the part.
void giveBuffersBack() {
  State& s = state();
  engine3d::releaseEngine(s.engine);
  s.blocks.giveBack();
  s.buffers = {};
  s.glowBlobs = nullptr;
  s.workingPalette = nullptr;
  s.targetPalette = nullptr;
}

void start() {
  State& s = state();
  engine3d::ViewSettings& view = s.engine.view;
  view.centreX = 220;
  view.centreY = 45;
  view.viewDistance = 100;
  takeBuffers();
  // The two scratch buffers serve twice, here for the font sheet and further down for the texture.
  // The sheet must therefore be finished in its own buffer before loadTexture runs.
  screen::unpackFontSheet(s.buffers.fontSheet, s.buffers.scratchPacked, s.buffers.scratchUnpacked);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kSheetBytes);
  engine3d::buildTrigTables(s.engine);
  demo::machine().spend(pc::cost::Work::TrigDegree, 360);
  engine3d::loadHeadMesh(s.engine.mesh);
  screen::setVideoMode(0x13);

  seedRandomFromTimeOfDay();
  // Noise bytes run from 106 to 109. flicker() recolours 107 to 109, and drawFrame() picks its
  // merge key from 106 to 108.
  for (int i = 0; i < screen::kPageBytes; ++i)
    s.buffers.noise[i] = static_cast<uint8_t>(106 + random(4));
  demo::machine().spend(pc::cost::Work::RandomDraw, screen::kPageBytes);

  view.angleX = 0;
  view.angleY = 1;
  view.angleZ = 1;

  screen::loadTexture(s.buffers.scratchPacked, s.buffers.scratchUnpacked, s.buffers.texture,
                      s.buffers.picturePalette);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kTexturePictureBytes);
  demo::machine().spend(pc::cost::Work::TiledTexel, screen::kTextureBytes);

  // The picture palette as stored; 192 to 255 a fifth of the way from 128 to 191 towards 64.
  const uint8_t* p = s.buffers.picturePalette;
  for (int i = 0; i < 256; ++i)
    screen::setDacEntry(static_cast<uint16_t>(i), p[3 * i], p[3 * i + 1], p[3 * i + 2]);
  for (int i = 0; i < 64; ++i) {
    uint16_t lighter[3];
    for (int k = 0; k < 3; ++k) {
      const int component = p[3 * (128 + i) + k];
      // A component of 14 becomes 14 + 50 / 5 = 24, and 0 becomes 12. The division drops the
      // remainder, so 63 stays 63 and no value from 0 to 63 leaves the DAC's range.
      lighter[k] = static_cast<uint16_t>(component + (64 - component) / 5);
    }
    screen::setDacEntry(static_cast<uint16_t>(192 + i), lighter[0], lighter[1], lighter[2]);
  }
  // This replaces the last of the lighter entries. The white frames in drawFrame() fill the page
  // with 255 and rely on it.
  screen::setDacEntry(255, 63, 63, 63);
  screen::setDacEntry(0, 0, 0, 0);

  s.swirlAngle = -360;

  const screen::TailPiece tail[] = {{s.buffers.glowPalette, kPaletteBytes},
                                    {s.buffers.glowSprite, kSpriteBytes}};
  screen::readFileTail("plight.sci", tail);
  for (int i = 0; i <= 48; ++i)
    screen::setDacEntry(static_cast<uint16_t>(i), s.buffers.glowPalette[3 * i],
                        s.buffers.glowPalette[3 * i + 1], s.buffers.glowPalette[3 * i + 2]);
  screen::setFontColours(253);

  // The palette is read back after all the writes above, so that the working copy holds what the
  // DAC holds. With both copies equal, recover() has nothing to do until the first flash.
  screen::readDacPalette(*s.workingPalette);
  *s.targetPalette = *s.workingPalette;
}

// Both ends are excluded. Every call reads the clock afresh, so two calls within one condition may
// see different times.
bool between(long double from, long double to) {
  const long double t = sceneTime();
  return from < t && t < to;
}

void flash() {
  State& s = state();
  // A running recovery blocks a new flash, so the 0.3 s windows do not restart it on every frame.
  // Once the recovery has ended, a window that is still open starts another.
  if (s.flashRecovering != 0) return;
  if (!(between(27, 27.3L) || between(33, 33.3L) || between(38, 38.3L))) return;
  for (int i = 0; i < 256; ++i) screen::setDacEntry(static_cast<uint16_t>(i), 63, 63, 63);
  *s.targetPalette = *s.workingPalette;
  // The copy into the target has to come before this line, or the colours to return to would be
  // lost.
  for (auto& entry : s.workingPalette->entries) entry = {63, 63, 63};
  s.flashRecovering = 1;
  ++s.flashes;
}

// The dim violet of the noise steps from 107 to 108 to 109 over one, two and three frames.
void flicker() {
  State& s = state();
  // During a recovery all 256 entries are rewritten on each pass, 107 to 109 among them, so the
  // flicker pauses and its counter stands still.
  if (s.flashRecovering != 0) return;
  const uint8_t counter = ++s.flickerCounter;
  if (counter == 1) {
    screen::setDacEntry(107, 2, 0, 8);
    screen::setDacEntry(108, 0, 0, 0);
    screen::setDacEntry(109, 0, 0, 0);
  } else if (counter == 2 || counter == 3) {
    screen::setDacEntry(107, 0, 0, 0);
    screen::setDacEntry(108, 2, 0, 8);
    screen::setDacEntry(109, 0, 0, 0);
  } else if (counter == 4 || counter == 5) {
    screen::setDacEntry(107, 0, 0, 0);
    screen::setDacEntry(108, 0, 0, 0);
    screen::setDacEntry(109, 2, 0, 8);
  } else if (counter == 6) {
    // No colours are written on the sixth frame, so the third phase lasts three frames, 4 to 6,
    // before the count restarts at 1.
    s.flickerCounter = 0;
  }
}

// One step of the way back from a flash, three units a pass, while entry 0's green and blue
// and entry 1's red differ from their targets.
void recover() {
  State& s = state();
  // The flag is cleared first and set again only when some component still steps down. The early
  // return therefore also ends the recovery and lets flash() and flicker() run again.
  s.flashRecovering = 0;
  screen::Palette& working = *s.workingPalette;
  const screen::Palette& target = *s.targetPalette;
  if (working[0][1] == target[0][1] && working[0][2] == target[0][2] &&
      working[1][0] == target[1][0])
    return;
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (working[i][k] > target[i][k]) {
        // Working values come down from 63 in threes, so one that is above its target is at least
        // 3 and cannot wrap. With a target of 10 it goes 63, 60, down to 12, then 9, and the next
        // pass sets it to 10.
        working[i][k] = static_cast<uint8_t>(working[i][k] - 3);
        s.flashRecovering = 1;
      } else {
        working[i][k] = target[i][k];
      }
    }
    screen::setDacEntry(static_cast<uint16_t>(i), working[i][0], working[i][1], working[i][2]);
  }
  ++s.recoveryPasses;
}

// The changes at 27, 33 and 38 s coincide with the openings of the flash windows and with the text
// changes in drawCredits(). Move one of these times and the other places must follow.
void placeCamera() {
  engine3d::ViewSettings& view = state().engine.view;
  if (sceneTime() < 27) {
    view.centreX = 220;
    view.centreY = 45;
    view.zoom = storeReal(0.5L);
  } else if (sceneTime() < 33) {
    view.centreX = 75;
    view.centreY = 110;
    view.zoom = storeReal(0.5L);
  } else if (sceneTime() < 38) {
    view.centreX = 220;
    view.centreY = 120;
    view.zoom = storeReal(0.5L);
  } else if (sceneTime() > 38) {
    // At exactly 38 s no branch applies and the view keeps its last values. From then on the head
    // stands near the middle and is 2.6 times its earlier zoom.
    view.zoom = storeReal(1.3L);
    view.centreX = 155;
    view.centreY = 100;
  }
}

void drawGlow() {
  State& s = state();
  // The spots are computed on every frame but drawn only after 38 s, when the head has moved to
  // the middle. They are blitted after the mesh, so they combine with its pixels.
  if (!(sceneTime() > 38)) return;
  for (int i = 0; i < kGlowBlobCount; ++i) {
    const GlowBlob& blob = s.glowBlobs[i];
    screen::blitScaled(blob.x + 142, blob.y + 93, 16, 16, 16, 15, s.buffers.glowSprite,
                       s.buffers.work, screen::Combine::Story);
  }
}

// Each text stands beside the head: at x 20 and 25 while the head is centred on 220, and at 129
// while it is centred on 75. From 38 s nothing is drawn.
void drawCredits() {
  State& s = state();
  if (sceneTime() < 27)
    screen::drawText(20, 35, kCredits[0], s.buffers.fontSheet, s.buffers.work);
  else if (sceneTime() < 33)
    screen::drawText(129, 100, kCredits[1], s.buffers.fontSheet, s.buffers.work);
  else if (sceneTime() < 38)
    screen::drawText(25, 110, kCredits[2], s.buffers.fontSheet, s.buffers.work);
}

// The block shakes by up to four rows: a new offset every frame it is drawn.
template <size_t n>
void drawStoryBlock(const std::string_view (&lines)[n]) {
  State& s = state();
  const int r = random(5);
  for (size_t k = 0; k < n; ++k) {
    // With r = 3 the lines start at rows 4, 35, 67, 99 and so on. One r serves the whole block, so
    // its lines move together, and the sixth line starts at row 164 at the lowest.
    const int y = k == 0 ? r + 1 : 32 * static_cast<int>(k) + r;
    screen::drawText(1, y, lines[k], s.buffers.fontSheet, s.buffers.work);
  }
}

void drawFrame() {
  State& s = state();
  engine3d::ViewSettings& view = s.engine.view;
  // The spots do not read this value, since the 4 is already in the factors of the table. Changing
  // it here would not move them.
  s.spread = storeReal(4.0L);
  s.swirlAngle = static_cast<int16_t>(s.swirlAngle + 5);
  if (s.swirlAngle > 360) s.swirlAngle = -360;
  screen::clearPage(s.buffers.work, 0);
  const SwirlTurn turn = swirlTurn(s.swirlAngle);
  computeGlowBlobs(turn.cos, turn.sin, s.glowBlobs);

  view.angleY = static_cast<int16_t>((view.angleY + 1) % 360);
  view.angleZ = static_cast<int16_t>((view.angleZ + 2) % 360);
  // Together with the step above, Y turns 4 degrees a frame and Z turns 2. Starting from 1 and 1,
  // the same pose comes back after 180 frames.
  view.angleY = static_cast<int16_t>((view.angleY + 3) % 360);

  // flash() must run first: it sets the flag that makes flicker() hold still, and recover() then
  // takes the first step down from white within the same frame.
  flash();
  flicker();
  recover();
  placeCamera();

  engine3d::rotateMesh(s.engine);
  engine3d::projectMesh(s.engine);
  engine3d::drawMesh(s.engine);

  drawGlow();
  // A new key each frame darkens a different quarter or so of the covered pixels, which makes the
  // head and the spots shimmer. Noise byte 109 is never the key.
  s.lastMergeKey = static_cast<uint8_t>(106 + random(3));
  mergeNoisePage(s.buffers.noise, s.buffers.work, s.lastMergeKey);

  // Text goes on after the merge, so the noise neither darkens it nor shows through it.
  drawCredits();
  if (between(40, 42) || between(49, 50)) drawStoryBlock(kStoryBlock1);
  if (between(44, 46) || between(50, 51)) drawStoryBlock(kStoryBlock2);
  // For the first tenth of a second of each story window the page is filled with white. This has
  // to be the last change to the page, as it wipes out all that was drawn.
  if (between(40, 40.1L) || between(44, 44.1L) || between(49, 49.1L) || between(50, 50.1L))
    screen::clearPage(s.buffers.work, 255);

  screen::showPage(s.buffers.work);
  screen::waitVerticalRetrace();
  ++s.framesShown;
}

}  // namespace

void computeGlowBlobs(long double C, long double S, GlowBlob* blobs) {
  for (int i = 0; i < kGlowBlobCount; ++i)
    blobs[i] = {glowValue(kGlowSpots[i].x, C, S), glowValue(kGlowSpots[i].y, C, S)};
}

// The two pages must not overlap, as __restrict promises the compiler.
void mergeNoisePage(const uint8_t* __restrict source, uint8_t* __restrict destination,
                    uint8_t key) {
  // Written as selects on every byte, which the compiler vectorises.
  for (int i = 0; i < screen::kPageBytes; ++i) {
    const uint8_t d = destination[i], s = source[i];
    // With key 107, a destination of 40 over a source of 107 becomes 37, while 3 stays 3. The
    // limit keeps a drawn pixel from falling to 0, the value that stands for empty.
    const uint8_t darker = s == key && d > 3 ? static_cast<uint8_t>(d - 3) : d;
    destination[i] = d == 0 ? s : darker;
  }
}

}  // namespace parts::story

namespace parts {

// At least one frame is drawn, even when 57 s has already passed. The palette goes black, entry
// 255 included, so the last page still in video memory disappears from view.
void runStoryPart() {
  using namespace story;
  start();
  do {
    drawFrame();
  } while (!(sceneTime() > 57));
  for (int i = 0; i < 256; ++i) screen::setDacEntry(static_cast<uint16_t>(i), 0, 0, 0);
  giveBuffersBack();
}

}  // namespace parts
