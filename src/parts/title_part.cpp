// The title part. It draws in the mode the object part left and reuses the tunnel table that
// the start-up left in its scratch file.
#include "parts/title_part.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "demo/platform.hpp"
#include "demo/steps.hpp"
#include "parts/common.hpp"
#include "screen/pictures.hpp"
#include "screen/screen.hpp"
#include "screen/text.hpp"
#include "tables/tables.hpp"

namespace parts::title {

State state;

namespace {

constexpr uint32_t kTextureBytes = 65536;  // 256 rows of 256, both wrapping
constexpr uint32_t kLightBytes = 50 * 50;
constexpr uint32_t kTunnelEntries = tables::kTableBytes / 2;  // 32,000: the upper half
constexpr uint32_t kTunnelLookAhead = 4;  // each pixel takes the entry four further on

struct Buffers {
  uint8_t* tunnelTable;
  uint8_t* texture;
  uint8_t* texturePicture;
  uint8_t* picturePalette;
  uint8_t* light;
  uint8_t* work;
  uint8_t* fontSheet;
  uint8_t* scratchPacked;
  uint8_t* scratchUnpacked;
  screen::Palette* workingPalette;
};
Buffers buffers;
PartBlocks blocks;

void takeBuffers() {
  buffers.tunnelTable = blocks.take(tables::kTableBytes);
  buffers.texture = blocks.take(kTextureBytes);
  buffers.texturePicture = blocks.take(screen::kTexturePictureBytes);
  buffers.picturePalette = blocks.take(screen::kPcxPaletteBytes);
  buffers.light = blocks.take(kLightBytes);
  buffers.work = blocks.take(screen::kPageBytes);
  buffers.fontSheet = blocks.take(screen::kFontSheetBufferBytes);
  buffers.scratchPacked = blocks.take(screen::kFontScratchBytes);
  buffers.scratchUnpacked = blocks.take(screen::kFontScratchBytes);
  buffers.workingPalette = blocks.take<screen::Palette>(sizeof(screen::Palette));
}

void loadFiles() {
  tables::readScratchTable(tables::kTunnelTableFile, buffers.tunnelTable);

  demo::File pcx;
  const uint32_t bodyBytes = screen::readPcxBody(pcx, screen::kTextureFile, buffers.scratchPacked);
  screen::readPcxPalette(pcx, buffers.picturePalette);
  demo::closeFile(pcx);
  // A body that unpacks short leaves zeros; a run past the picture's end is dropped.
  std::memset(buffers.texturePicture, 0, screen::kTexturePictureBytes);
  screen::unpackPicture(buffers.scratchPacked, bodyBytes, buffers.texturePicture,
                        screen::kTexturePictureBytes, screen::kTexturePictureBytes);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kTexturePictureBytes);

  // The picture twice across and four times down the 256 x 256 texture.
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x)
      buffers.texture[y * 256 + x] =
          buffers
              .texturePicture[(y % screen::kTexturePictureHeight) * screen::kTexturePictureWidth +
                              x % screen::kTexturePictureWidth];
  demo::machine().spend(pc::cost::Work::TextureByte, kTextureBytes);

  screen::readFileTail("gljus.sci", kLightBytes, buffers.light);
  screen::unpackFontSheet(buffers.fontSheet, buffers.scratchPacked, buffers.scratchUnpacked);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kSheetBytes);
}

// Entries 1 to 16 show the picture's colours; 17 to 32, 33 to 48 and 49 to 64 the same a
// quarter lit, half lit and white, which the light layers add in steps of 16.
void setUpPalette() {
  for (int i = 1; i <= 16; ++i) {
    uint16_t shade[4][3];
    for (int c = 0; c < 3; ++c) {
      const int p = buffers.picturePalette[i * 3 + c];
      shade[0][c] = static_cast<uint16_t>(p / 4);
      shade[1][c] = static_cast<uint16_t>((p + (255 - p) / 4) / 4);
      shade[2][c] = static_cast<uint16_t>((p + (255 - p) / 2) / 4);
      shade[3][c] = static_cast<uint16_t>((p + (255 - p)) / 4);
    }
    for (int layer = 0; layer < 4; ++layer)
      screen::setDacEntry(static_cast<uint16_t>(i + 16 * layer), shade[layer][0], shade[layer][1],
                          shade[layer][2]);
  }
  screen::readDacPalette(*buffers.workingPalette);
  screen::setFontColours(253);
}

uint16_t tunnelEntry(const uint8_t* table, uint32_t m) {
  // The table has no entries for the last four pixels of the upper half; they read 0.
  if (m >= kTunnelEntries) return 0;
  return static_cast<uint16_t>(table[2 * m] | (table[2 * m + 1] << 8));
}

void drawTunnel(uint16_t offset) {
  uint8_t* page = buffers.work;
  const uint8_t* texture = buffers.texture;
  const uint8_t* table = buffers.tunnelTable;
  for (uint32_t m = 0; m < kTunnelEntries; ++m) {
    const uint16_t e = tunnelEntry(table, m + kTunnelLookAhead);
    page[m] = texture[static_cast<uint16_t>(e + offset)];
    page[screen::kPageBytes - 1 - m] = texture[static_cast<uint16_t>(e + offset + 128)];
  }
}

// Three squares of the light picture around (160, 101), each adding 16 where the light
// reaches its level.
void drawLight() {
  struct Layer {
    screen::Combine rule;
    long double factor;
  };
  static constexpr Layer kLayers[] = {{screen::Combine::Level1, 2.0L},
                                      {screen::Combine::Level2, 1.5L},
                                      {screen::Combine::Level3, 0.5L}};
  for (const Layer& layer : kLayers) {
    const long double extent = layer.factor * state.lightSize + 55;
    const int32_t size = nearest(extent);
    const int32_t half = nearest(extent / 2);
    screen::blitScaled(160 - half, 101 - half, static_cast<uint16_t>(size),
                       static_cast<uint16_t>(size), 50, 49, buffers.light, buffers.work,
                       layer.rule);
  }
}

// Entries 0 to 252 one step towards white, every one written whether it changed or not.
void bleach() {
  screen::Palette& palette = *buffers.workingPalette;
  for (int i = 0; i <= 252; ++i) {
    for (uint8_t& component : palette[i])
      if (component < 62) ++component;
    screen::setDacEntry(static_cast<uint16_t>(i), palette[i][0], palette[i][1], palette[i][2]);
  }
}

void drawFrame() {
  constexpr long double kTwoPi = 2 * std::numbers::pi_v<long double>;
  if (state.pulseAngle > kTwoPi)
    state.pulseAngle = 0;
  else
    state.pulseAngle = storeReal(state.pulseAngle + 0.1L);
  state.travel = storeReal(state.travel + 1.4L);
  screen::clearPage(buffers.work, 0);

  const int32_t u = nearest(std::cos(state.pulseAngle) * 10);
  const int32_t v = nearest(state.travel);
  const uint16_t offset =
      static_cast<uint16_t>((static_cast<uint32_t>(v) & 255) * 257 + static_cast<uint32_t>(u));
  drawTunnel(offset);

  // Each test reads the clock afresh, so a frame in which 19 s passes between them draws
  // both forms of the light.
  if (sceneTime() <= 19) {
    state.lightSize = storeReal(-7 * std::cos(state.pulseAngle));
    drawLight();
  }
  if (sceneTime() > 19) {
    if (state.lightSize < 75) state.lightSize = storeReal(state.lightSize + 0.75L);
    bleach();
    drawLight();
    screen::drawText(102, 90, "p l i m", buffers.fontSheet, buffers.work);
  } else if (sceneTime() > 16) {
    screen::drawText(50, 50, "quib", buffers.fontSheet, buffers.work);
    screen::drawText(65, 110, "introduces", buffers.fontSheet, buffers.work);
  } else if (sceneTime() > 14) {
    screen::drawText(50, 50, "quib", buffers.fontSheet, buffers.work);
  }

  screen::showPage(buffers.work);
  screen::waitVerticalRetrace();
  ++state.framesShown;
}

// From white to black in 63 passes over the whole palette, back to back: the port writes
// alone make it take a fraction of a second.
void closingFlash() {
  screen::Palette& palette = *buffers.workingPalette;
  for (auto& entry : palette.entries) entry = {63, 63, 63};
  do {
    for (int i = 0; i < 256; ++i) {
      for (uint8_t& component : palette[i]) --component;
      screen::setDacEntry(static_cast<uint16_t>(i), palette[i][0], palette[i][1], palette[i][2]);
    }
    ++state.flashPasses;
  } while (palette[0][1] != 0);
}

}  // namespace

void resetTitlePartState() {
  state = State{};
  buffers = Buffers{};
  blocks = PartBlocks{};
}

}  // namespace parts::title

namespace parts {

void runTitlePart() {
  using namespace title;
  screen::setDacEntry(0, 0, 0, 0);
  takeBuffers();
  loadFiles();
  setUpPalette();
  state.pulseAngle = 0;
  state.travel = 0;
  state.lightSize = 0;
  do {
    drawFrame();
  } while (!(sceneTime() > 23));
  closingFlash();
  blocks.giveBack();
  buffers = Buffers{};
}

}  // namespace parts
