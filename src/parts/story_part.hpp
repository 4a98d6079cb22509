// The story part: a textured head in three places beside the credits, each change opened by
// a white flash, then in the middle with thirty glow spots while the story is told in two
// shaking blocks of text; it ends with a black palette.
#pragma once
#include <cstdint>
#include <string_view>

#include "engine3d/engine3d.hpp"
#include "parts/common.hpp"
#include "platform/state.hpp"
#include "screen/screen.hpp"

namespace parts::story {

struct GlowBlob {
  int16_t x, y;
};
inline constexpr int kGlowBlobCount = 30;

// The credits the part shows, one after the other: who made the show, in its own words.
inline constexpr std::string_view kCredits[] = {"code morv", "muzik tranq", "grfx pilk"};

// The memory blocks the part takes while it runs.
struct Buffers {
  uint8_t* work;
  uint8_t* noise;
  uint8_t* texture;
  uint8_t* scratchPacked;
  uint8_t* scratchUnpacked;
  uint8_t* glowSprite;
  uint8_t* glowPalette;
  uint8_t* picturePalette;
  uint8_t* fontSheet;
};

// The part's state, visible for tests and diagnostics.
struct State {
  int16_t swirlAngle = 0;
  long double spread = 0;
  uint8_t flickerCounter = 0;
  uint8_t flashRecovering = 0;
  engine3d::MeshEngine engine;
  GlowBlob* glowBlobs = nullptr;  // kGlowBlobCount records while the part runs
  screen::Palette* workingPalette = nullptr;
  screen::Palette* targetPalette = nullptr;
  uint32_t framesShown = 0;
  uint32_t flashes = 0;         // flashes started
  uint32_t recoveryPasses = 0;  // recovery passes run
  uint8_t lastMergeKey = 0;     // the noise merge key of the latest frame
  Buffers buffers{};
  PartBlocks blocks;
};
inline State& state() {
  return demo::state<State>();
}

// The thirty spots for an angle's cosine and sine.
void computeGlowBlobs(long double C, long double S, GlowBlob* blobs);

// Where the destination byte is 0 it takes the source byte; otherwise where the source byte
// equals the key and the destination byte is above 3, the destination falls by 3.
void mergeNoisePage(const uint8_t* source, uint8_t* destination, uint8_t key);

}  // namespace parts::story

namespace parts {
// The part's step in the show: runs the part from its start to its end.
void runStoryPart();
}  // namespace parts
