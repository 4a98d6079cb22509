// The title part: a flight through a textured tunnel with a pulsing light at its end, the
// makers' name, "introduces" and the title, the bleaching to white and the closing flash.
#pragma once
#include <cstdint>

namespace parts::title {

// The part's animation state, visible for tests and diagnostics.
struct State {
  long double pulseAngle = 0;  // radians: the light's pulse and the tunnel's sway
  long double travel = 0;      // how far down the tunnel
  long double lightSize = 0;   // size parameter of the light
  uint32_t framesShown = 0;    // frames drawn and shown so far
  uint32_t flashPasses = 0;    // passes of the closing flash
};
extern State state;

void resetTitlePartState();

}  // namespace parts::title
