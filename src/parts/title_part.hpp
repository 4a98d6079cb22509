// The title part: a flight through a textured tunnel with a pulsing light at its end, the
// makers' name, "introduces" and the title, the bleaching to white and the closing flash.
#pragma once
#include <cstdint>

#include "parts/common.hpp"
#include "platform/state.hpp"
#include "screen/screen.hpp"

namespace parts::title {

// The memory blocks the part takes while it runs.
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

// The part's animation state, visible for tests and diagnostics.
struct State {
  long double pulseAngle = 0;  // radians: the light's pulse and the tunnel's sway
  long double travel = 0;      // how far down the tunnel
  long double lightSize = 0;   // size parameter of the light
  uint32_t framesShown = 0;    // frames drawn and shown so far
  uint32_t flashPasses = 0;    // passes of the closing flash
  Buffers buffers{};
  PartBlocks blocks;
};
inline State& state() {
  return demo::state<State>();
}

}  // namespace parts::title

namespace parts {
// The part's step in the show: runs the part from its start to its end.
void runTitlePart();
}  // namespace parts
