// The title part. It draws in the mode the object part left and reuses the tunnel table that
// the start-up left in its scratch file.
#include "parts/title_part.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "parts/common.hpp"
#include "platform/platform.hpp"
#include "screen/pictures.hpp"
#include "screen/screen.hpp"
#include "screen/text.hpp"
#include "tables/tables.hpp"

namespace parts::title {

namespace {

constexpr uint32_t kTextureBytes = 65536;  // 256 rows of 256, both wrapping
constexpr uint32_t kLightBytes = 50 * 50;
constexpr uint32_t kTunnelEntries = tables::kTableBytes / 2;  // 32,000: the upper half
constexpr uint32_t kTunnelLookAhead = 4;  // each pixel takes the entry four further on

void takeBuffers() {
  State& s = state();
  s.buffers.tunnelTable = s.blocks.take(tables::kTableBytes);
  s.buffers.texture = s.blocks.take(kTextureBytes);
  s.buffers.texturePicture = s.blocks.take(screen::kTexturePictureBytes);
  s.buffers.picturePalette = s.blocks.take(screen::kPcxPaletteBytes);
  s.buffers.light = s.blocks.take(kLightBytes);
  s.buffers.work = s.blocks.take(screen::kPageBytes);
  s.buffers.fontSheet = s.blocks.take(screen::kFontSheetBufferBytes);
  s.buffers.scratchPacked = s.blocks.take(screen::kFontScratchBytes);
  s.buffers.scratchUnpacked = s.blocks.take(screen::kFontScratchBytes);
  s.buffers.workingPalette = s.blocks.take<screen::Palette>(sizeof(screen::Palette));
}

void loadFiles() {
  tables::readScratchTable(tables::kTunnelTableFile, state().buffers.tunnelTable);

  demo::File pcx;
  const uint32_t bodyBytes =
      screen::readPcxBody(pcx, screen::kTextureFile, state().buffers.scratchPacked);
  screen::readPcxPalette(pcx, state().buffers.picturePalette);
  demo::closeFile(pcx);
  // A body that unpacks short leaves zeros; a run past the picture's end is dropped.
  std::memset(state().buffers.texturePicture, 0, screen::kTexturePictureBytes);
  screen::unpackPicture(state().buffers.scratchPacked, bodyBytes, state().buffers.texturePicture,
                        screen::kTexturePictureBytes, screen::kTexturePictureBytes);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kTexturePictureBytes);

  // The picture twice across and four times down the 256 x 256 texture.
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x)
      state().buffers.texture[y * 256 + x] =
          state().buffers.texturePicture[(y % screen::kTexturePictureHeight) *
                                             screen::kTexturePictureWidth +
                                         x % screen::kTexturePictureWidth];
  demo::machine().spend(pc::cost::Work::TiledTexel, kTextureBytes);

  screen::readFileTail("gljus.sci", kLightBytes, state().buffers.light);
  screen::unpackFontSheet(state().buffers.fontSheet, state().buffers.scratchPacked,
                          state().buffers.scratchUnpacked);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kSheetBytes);
}

// Entries 1 to 16 show the picture's colours; 17 to 32, 33 to 48 and 49 to 64 the same a
// quarter lit, half lit and white, which the light layers add in steps of 16.
void setUpPalette() {
  State& s = state();
  for (int i = 1; i <= 16; ++i) {
    uint16_t shade[4][3];
    for (int c = 0; c < 3; ++c) {
      const int p = s.buffers.picturePalette[i * 3 + c];
      shade[0][c] = static_cast<uint16_t>(p / 4);
      shade[1][c] = static_cast<uint16_t>((p + (255 - p) / 4) / 4);
      shade[2][c] = static_cast<uint16_t>((p + (255 - p) / 2) / 4);
      shade[3][c] = static_cast<uint16_t>((p + (255 - p)) / 4);
    }
    for (int layer = 0; layer < 4; ++layer)
      screen::setDacEntry(static_cast<uint16_t>(i + 16 * layer), shade[layer][0], shade[layer][1],
                          shade[layer][2]);
  }
  screen::readDacPalette(*s.buffers.workingPalette);
  screen::setFontColours(253);
}

uint16_t tunnelEntry(const uint8_t* table, uint32_t m) {
  // The table has no entries for the last four pixels of the upper half; they read 0.
  if (m >= kTunnelEntries) return 0;
  return static_cast<uint16_t>(table[2 * m] | (table[2 * m + 1] << 8));
}

void drawTunnel(uint16_t offset) {
  State& s = state();
  uint8_t* page = s.buffers.work;
  const uint8_t* texture = s.buffers.texture;
  const uint8_t* table = s.buffers.tunnelTable;
  for (uint32_t m = 0; m < kTunnelEntries; ++m) {
    const uint16_t e = tunnelEntry(table, m + kTunnelLookAhead);
    page[m] = texture[static_cast<uint16_t>(e + offset)];
    page[screen::kPageBytes - 1 - m] = texture[static_cast<uint16_t>(e + offset + 128)];
  }
}

// Three squares of the light picture around (160, 101), each adding 16 where the light
// reaches its level.
void drawLight() {
  State& s = state();
  struct Layer {
    screen::Combine rule;
    long double factor;
  };
  static constexpr Layer kLayers[] = {{screen::Combine::Level1, 2.0L},
                                      {screen::Combine::Level2, 1.5L},
                                      {screen::Combine::Level3, 0.5L}};
  for (const Layer& layer : kLayers) {
    const long double extent = layer.factor * s.lightSize + 55;
    const int32_t size = nearest(extent);
    const int32_t half = nearest(extent / 2);
    screen::blitScaled(160 - half, 101 - half, static_cast<uint16_t>(size),
                       static_cast<uint16_t>(size), 50, 49, s.buffers.light, s.buffers.work,
                       layer.rule);
  }
}

// Entries 0 to 252 one step towards white, every one written whether it changed or not.
void bleach() {
  screen::Palette& palette = *state().buffers.workingPalette;
  for (int i = 0; i <= 252; ++i) {
    for (uint8_t& component : palette[i])
      if (component < 62) ++component;
    screen::setDacEntry(static_cast<uint16_t>(i), palette[i][0], palette[i][1], palette[i][2]);
  }
}

void drawFrame() {
  constexpr long double kTwoPi = 2 * std::numbers::pi_v<long double>;
  if (state().pulseAngle > kTwoPi)
    state().pulseAngle = 0;
  else
    state().pulseAngle = storeReal(state().pulseAngle + 0.1L);
  state().travel = storeReal(state().travel + 1.4L);
  screen::clearPage(state().buffers.work, 0);

  const int32_t u = nearest(std::cos(state().pulseAngle) * 10);
  const int32_t v = nearest(state().travel);
  const uint16_t offset =
      static_cast<uint16_t>((static_cast<uint32_t>(v) & 255) * 257 + static_cast<uint32_t>(u));
  drawTunnel(offset);

  // Each test reads the clock afresh, so a frame in which 19 s passes between them draws
  // both forms of the light.
  if (sceneTime() <= 19) {
    state().lightSize = storeReal(-7 * std::cos(state().pulseAngle));
    drawLight();
  }
  if (sceneTime() > 19) {
    if (state().lightSize < 75) state().lightSize = storeReal(state().lightSize + 0.75L);
    bleach();
    drawLight();
    screen::drawText(102, 90, "p l i m", state().buffers.fontSheet, state().buffers.work);
  } else if (sceneTime() > 16) {
    screen::drawText(50, 50, "quib", state().buffers.fontSheet, state().buffers.work);
    screen::drawText(65, 110, "introduces", state().buffers.fontSheet, state().buffers.work);
  } else if (sceneTime() > 14) {
    screen::drawText(50, 50, "quib", state().buffers.fontSheet, state().buffers.work);
  }

  screen::showPage(state().buffers.work);
  screen::waitVerticalRetrace();
  ++state().framesShown;
}

// From white to black in 63 passes over the whole palette, back to back: the port writes
// alone make it take a fraction of a second.
void closingFlash() {
  State& s = state();
  screen::Palette& palette = *s.buffers.workingPalette;
  for (auto& entry : palette.entries) entry = {63, 63, 63};
  do {
    for (int i = 0; i < 256; ++i) {
      for (uint8_t& component : palette[i]) --component;
      screen::setDacEntry(static_cast<uint16_t>(i), palette[i][0], palette[i][1], palette[i][2]);
    }
    ++s.flashPasses;
  } while (palette[0][1] != 0);
}

}  // namespace

}  // namespace parts::title

namespace parts {

void runTitlePart() {
  using namespace title;
  State& s = state();
  screen::setDacEntry(0, 0, 0, 0);
  takeBuffers();
  loadFiles();
  setUpPalette();
  s.pulseAngle = 0;
  s.travel = 0;
  s.lightSize = 0;
  do {
    drawFrame();
  } while (!(sceneTime() > 23));
  closingFlash();
  s.blocks.giveBack();
  s.buffers = {};
}

}  // namespace parts
