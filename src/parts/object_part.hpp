// The object part: a textured mesh that grows from a speck and spins over flickering noise,
// with a cluster of glow spots behind it, ending in a white screen.
#pragma once
#include <cstdint>

#include "engine3d/engine3d.hpp"
#include "parts/common.hpp"
#include "platform/state.hpp"

namespace parts::object {

struct GlowBlob {
  int16_t x, y, size;
};
inline constexpr int kGlowBlobCount = 15;

// The memory blocks the part takes while it runs.
struct Buffers {
  uint8_t* work;
  uint8_t* noise;
  uint8_t* texture;
  uint8_t* packedCopy;
  uint8_t* decoded;
  uint8_t* glowSprite;
  uint8_t* glowPalette;
};

// The part's state, visible for tests and diagnostics.
struct State {
  long double spread = 0;
  int16_t swirlAngle = 0;
  uint8_t flickerCounter = 0;  // zero when the program starts; the part never resets it
  engine3d::MeshEngine engine;
  GlowBlob* glowBlobs = nullptr;  // kGlowBlobCount records while the part runs
  uint32_t framesShown = 0;
  Buffers buffers{};
  PartBlocks blocks;
};
inline State& state() {
  return demo::state<State>();
}

// The fifteen spots for an angle's cosine and sine and a spread.
void computeGlowBlobs(long double C, long double S, long double t, GlowBlob* blobs);

}  // namespace parts::object

namespace parts {
// The part's step in the show: runs the part from its start to its end.
void runObjectPart();
}  // namespace parts
