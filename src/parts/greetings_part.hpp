// The greetings part's own steps, open to tests: the head pulsing and bobbing on the left
// with a fading trail, and a name a second on the right.
#pragma once
#include <cstdint>
#include <string_view>

#include "engine3d/engine3d.hpp"
#include "parts/common.hpp"
#include "platform/state.hpp"
#include "screen/screen.hpp"

namespace parts::greetings {

// One line of the greetings: shown while from <= scene time < until, at (x0, y0) plus a
// jitter of 0 to 9 pixels each way.
struct Greeting {
  long double from, until;  // seconds
  std::string_view text;
  int16_t x0, y0;
};

// In the order of the tests; the first line covers all time before 76 s.
inline constexpr Greeting kGreetings[] = {
    {0.0L, 76.0L, "vembrasil", 150, 0},  {76.0L, 77.0L, "kutu", 150, 30},
    {77.0L, 78.0L, "zerik", 150, 60},    {78.0L, 79.0L, "hambrone", 150, 90},
    {79.0L, 80.0L, "delvaro", 150, 120}, {80.0L, 81.0L, "fostrima", 150, 150},
    {85.0L, 86.0L, "xrn", 150, 0},       {86.0L, 87.0L, "m vark", 150, 30},
    {87.0L, 88.0L, "wimo six", 150, 60}, {88.0L, 89.0L, "strum", 150, 90},
    {89.0L, 90.0L, "and", 150, 120},     {90.0L, 91.0L, "vang of quib", 100, 150},
};

// The greeting for the scene time, or null when none shows. now() is called for every test,
// as the part reads the clock afresh each time; the first line whose tests pass is taken.
template <typename Clock>
const Greeting* greetingAt(Clock now) {
  for (const Greeting& g : kGreetings)
    if (now() >= g.from && now() < g.until) return &g;
  return nullptr;
}

// The next pulse of the head's size: 1 + random(10) / 20, as a six-byte real holds it.
long double pulseZoom();

// Observers for tests: frames drawn so far and the settings of the last one.
uint16_t framesDrawn();
const engine3d::ViewSettings& lastView();

// The part's global data.
struct State {
  PartBlocks blocks;
  uint8_t* workPage;
  uint8_t* trailPage;
  uint8_t* texturePage;
  uint8_t* packedBuffer;
  uint8_t* fontSheet;
  screen::Palette* palette;
  engine3d::MeshEngine engine;
  uint16_t f;  // frames drawn
};
inline State& state() {
  return demo::state<State>();
}

}  // namespace parts::greetings

namespace parts {
// The part's step in the show: runs the part from its start to its end.
void runGreetingsPart();
}  // namespace parts
