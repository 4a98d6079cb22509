// The greetings part: the textured head spins and bobs on the left, pulsing in size, and
// leaves a trail that halves every frame; the names show on the right, one a second, each
// jittering by a few pixels. The frame cycle runs unpaced. A white screen after 95 s.
#include "parts/greetings_part.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "parts/common.hpp"
#include "platform/platform.hpp"
#include "screen/pictures.hpp"
#include "screen/screen.hpp"
#include "screen/text.hpp"

namespace parts::greetings {

namespace {

constexpr std::string_view kPaletteFile = "gask2b.pal";
constexpr long double kEndAfter = 95.0L;
// Random numbers drawn, and not used, between the first still and the first frame.
constexpr int kPauseDraws = 64001;

void drawHead() {
  State& s = state();
  engine3d::rotateMesh(s.engine);
  engine3d::projectMesh(s.engine);
  engine3d::drawMesh(s.engine);
}

// Every byte halves: the previous frame fades one step towards 0.
void halveTrail(uint8_t* page) {
  for (int k = 0; k < screen::kPageBytes; ++k) page[k] = static_cast<uint8_t>(page[k] >> 1);
}

void writeWholeDacWhite() {
  for (int e = 0; e < 256; ++e) screen::setDacEntry(static_cast<uint16_t>(e), 63, 63, 63);
}

}  // namespace

long double pulseZoom() {
  return storeReal(1.0L + static_cast<long double>(random(10)) / 20.0L);
}

uint16_t framesDrawn() {
  return state().f;
}
const engine3d::ViewSettings& lastView() {
  return state().engine.view;
}

}  // namespace parts::greetings

namespace parts {

void runGreetingsPart() {
  using namespace greetings;
  State& s = state();
  engine3d::ViewSettings& view = s.engine.view;

  s.workPage = s.blocks.take(screen::kPageBytes);
  s.trailPage = s.blocks.take(screen::kPageBytes);
  s.texturePage = s.blocks.take(screen::kTextureBytes);
  s.packedBuffer = s.blocks.take(screen::kPcxBufferBytes);
  s.fontSheet = s.blocks.take(screen::kFontSheetBufferBytes);
  s.palette = s.blocks.take<screen::Palette>(sizeof(screen::Palette));
  engine3d::allocateEngine(s.engine, engine3d::kHeadVertexCount, engine3d::kHeadFaceCount,
                           engine3d::TexelRule::WriteAll);
  // The trail page is the unpacking buffer while the part starts.
  screen::unpackFontSheet(s.fontSheet, s.packedBuffer, s.trailPage);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kSheetBytes);

  engine3d::buildTrigTables(s.engine);
  demo::machine().spend(pc::cost::Work::TrigDegree, 360);
  engine3d::loadHeadMesh(s.engine.mesh);

  view.viewDistance = 100;
  view.angleX = 0;  // stays 0: the turn about x is skipped throughout

  screen::setVideoMode(0x13);
  seedRandomFromTimeOfDay();
  view.angleY = 1;
  view.angleZ = 1;

  std::memset(s.texturePage, 0, screen::kTextureBytes);
  screen::loadTexture(s.packedBuffer, s.trailPage, s.texturePage, nullptr,
                      screen::TextureColours::TimesSixteen);
  demo::machine().spend(pc::cost::Work::UnpackedByte, screen::kTexturePictureBytes);
  demo::machine().spend(pc::cost::Work::ScaledColourByte, screen::kTexturePictureBytes);
  demo::machine().spend(pc::cost::Work::TiledTexel, screen::kTextureBytes);

  screen::readPalFile(kPaletteFile, *s.palette);
  for (int e = 0; e < 256; ++e) {
    const auto& c = (*s.palette)[e];
    screen::setDacEntry(static_cast<uint16_t>(e), c[0], c[1], c[2]);
  }
  screen::setFontColours(253);

  screen::clearPage(s.trailPage, 0);

  s.engine.filler.page = s.workPage;
  s.engine.filler.texture = s.texturePage;

  // The first still, on a cleared page.
  view.centreX = 160;
  view.centreY = 100;
  view.zoom = storeReal(1.5L);
  screen::clearPage(s.workPage, 0);
  drawHead();
  screen::showPage(s.workPage);
  for (int i = 0; i < kPauseDraws; ++i) random(10);
  demo::machine().spend(pc::cost::Work::RandomDraw, kPauseDraws);

  const long double pi = std::numbers::pi_v<long double>;
  for (;;) {
    ++s.f;
    view.angleY = static_cast<int16_t>((view.angleY + 1) % 360);
    view.angleY = static_cast<int16_t>((view.angleY + 3) % 360);
    view.angleZ = static_cast<int16_t>((view.angleZ + 2) % 360);
    view.zoom = pulseZoom();
    const long double phase = (static_cast<long double>(s.f) + 100.0L * pi) / 6.0L;
    view.centreX = static_cast<int16_t>(nearest(std::cos(phase) * 7.0L + 110.0L));
    view.centreY = static_cast<int16_t>(nearest(std::sin(phase) * 40.0L + 115.0L));

    halveTrail(s.trailPage);
    screen::copyPage(s.trailPage, s.workPage);
    drawHead();

    if (const Greeting* g = greetingAt(sceneTime)) {
      const int x = g->x0 + random(10);
      const int y = g->y0 + random(10);
      screen::drawText(x, y, g->text, s.fontSheet, s.workPage);
    }

    // No retrace wait: the frame cycle runs as fast as it draws.
    screen::showPage(s.workPage);
    screen::copyPage(s.workPage, s.trailPage);

    if (sceneTime() > kEndAfter) break;
  }

  writeWholeDacWhite();
  engine3d::releaseEngine(s.engine);
  s.blocks.giveBack();
  s.workPage = s.trailPage = s.texturePage = s.packedBuffer = s.fontSheet = nullptr;
  s.palette = nullptr;
}

}  // namespace parts
