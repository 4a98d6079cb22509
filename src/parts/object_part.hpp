// The object part: a textured mesh that grows from a speck and spins over flickering noise,
// with a cluster of glow spots behind it, ending in a white screen.
#pragma once
#include <cstdint>

#include "engine3d/engine3d.hpp"

namespace parts::object {

struct GlowBlob {
  int16_t x, y, size;
};
inline constexpr int kGlowBlobCount = 15;

// The part's state, visible for tests and diagnostics.
struct State {
  long double spread = 0;
  int16_t swirlAngle = 0;
  uint8_t flickerCounter = 0;  // zero when the program starts; the part never resets it
  engine3d::MeshEngine engine;
  GlowBlob* glowBlobs = nullptr;  // kGlowBlobCount records while the part runs
  uint32_t framesShown = 0;
};
extern State state;

// The fifteen spots for an angle's cosine and sine and a spread.
void computeGlowBlobs(long double C, long double S, long double t, GlowBlob* blobs);

void resetObjectPartState();

}  // namespace parts::object
