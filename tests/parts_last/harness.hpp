// Runs one demo part on a fresh emulated PC with a scripted demo clock, and writes the small
// data files the parts read.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "pc/vga.hpp"
#include "platform/platform.hpp"
#include "show/demo_state.hpp"
#include "support/temp_dir.hpp"
#include "timer/timer.hpp"

namespace parts_last {

using Dac = std::array<std::array<uint8_t, 3>, 256>;

// What the display showed at one retrace, with the clock reading it was drawn under.
struct Shown {
  uint32_t ticks;  // clockTicks when the retrace came
  std::vector<uint8_t> pixels;
  Dac dac;
};

// The clock as a list of steps: ticks for so many retraces each; the last holds on.
struct ClockStep {
  uint32_t ticks;
  int retraces;
};

class PartRun {
 public:
  explicit PartRun(uint32_t heapBytes = 600 * 1024) : heapBytes_(heapBytes) {}

  testing_support::TempDir dir;
  std::vector<ClockStep> clock{{0, 1}};
  bool keepShown = true;
  // Called at every retrace after the clock has been set (retrace numbers from 1).
  std::function<void(pc::Machine&, int retrace)> onRetrace;
  // Called just before the part starts.
  std::function<void(pc::Machine&)> beforePart;

  std::vector<Shown> shown;
  std::vector<std::string> console;
  int exitCode = -1;
  uint32_t freeBefore = 0, freeAfter = 0;
  int blocksBefore = 0, blocksAfter = 0;
  std::unique_ptr<pc::Machine> machine;
  // The demo's global data, fresh for each run and bound while the run lives.
  std::unique_ptr<demo::DemoState> states;

  void writeFile(const std::string& name, const std::string& bytes) const {
    dir.write(name, bytes);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }

  // Runs the part; the clock starts at the first step's ticks.
  int run(void (*part)()) {
    machine = std::make_unique<pc::Machine>(
        pc::Config{.dir = dir.path(), .heapBytes = heapBytes_, .timeOfDay = 4321});
    pc::Machine& m = *machine;
    demo::bindMachine(m);
    states = std::make_unique<demo::DemoState>();
    m.onConsole([this](std::string_view line) { console.emplace_back(line); });
    int retrace = 0;
    m.onFrame([this, &m, &retrace](const pc::Frame& frame) {
      ++retrace;
      timer::timerState().clockTicks = ticksAt(retrace);
      if (keepShown && frame.mode == 0x13)
        shown.push_back({timer::timerState().clockTicks,
                         std::vector<uint8_t>(frame.pixels, frame.pixels + 64000), *frame.dac});
      if (onRetrace) onRetrace(m, retrace);
    });
    exitCode = m.run([&] {
      timer::timerState().clockTicks = clock.front().ticks;
      freeBefore = m.dos().freeBytes();
      blocksBefore = m.dos().liveBlocks();
      if (beforePart) beforePart(m);
      part();
      freeAfter = m.dos().freeBytes();
      blocksAfter = m.dos().liveBlocks();
    });
    return exitCode;
  }

  uint32_t ticksAt(int retrace) const {
    int at = 0;
    for (const ClockStep& s : clock) {
      at += s.retraces;
      if (retrace < at) return s.ticks;
    }
    return clock.back().ticks;
  }

  // The frames shown while the clock read exactly these ticks, less the first `settle` of
  // them (drawn while the clock was still changing).
  std::vector<const Shown*> shownAt(uint32_t ticks, size_t settle = 2) const {
    std::vector<const Shown*> all;
    for (const Shown& s : shown)
      if (s.ticks == ticks) all.push_back(&s);
    if (all.size() <= settle) return {};
    return {all.begin() + static_cast<long>(settle), all.end()};
  }

  bool endedWithFatal(int number) const {
    return exitCode == number && !console.empty() &&
           console.back().rfind("Runtime error " + std::to_string(number) + " at ", 0) == 0;
  }

 private:
  uint32_t heapBytes_;
};

// ---- data files ---------------------------------------------------------------------------

inline std::string bytes(size_t n, uint8_t value = 0) {
  return std::string(n, static_cast<char>(value));
}

// A ".sci" file: some bytes the readers skip, then the tail.
inline std::string sciFile(const std::string& tail, size_t prefix = 100) {
  return std::string(prefix, '\x5A') + tail;
}

// A PCX file whose 128 x 64 picture has pixel (x, y) = colour(x, y) (0 to 15), as literals.
template <typename Colour>
std::string pcxFile(Colour colour) {
  std::string f(128, '\0');
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) f += static_cast<char>(colour(x, y) & 0x0F);
  f += '\x0C';
  f += std::string(768, '\x40');
  return f;
}

// A palette file of 768 bytes in blue, green, red order with 8-bit components.
inline std::string palFile(uint8_t level = 0x80) {
  return std::string(768, static_cast<char>(level));
}

// "puv2.dat": a texture position for each of the 353 head vertices.
inline std::string puv2File() {
  std::string f;
  for (int v = 0; v < 353; ++v) {
    const uint16_t u = static_cast<uint16_t>((v * 7) % 256),
                   w = static_cast<uint16_t>((v * 3) % 255);
    f += static_cast<char>(u & 0xFF);
    f += static_cast<char>(u >> 8);
    f += static_cast<char>(w & 0xFF);
    f += static_cast<char>(w >> 8);
  }
  return f;
}

inline int countAtLeast(const std::vector<uint8_t>& pixels, uint8_t level, int row0 = 0,
                        int row1 = 199, int col0 = 0, int col1 = 319) {
  int n = 0;
  for (int y = row0; y <= row1; ++y)
    for (int x = col0; x <= col1; ++x)
      if (pixels[static_cast<size_t>(y * 320 + x)] >= level) ++n;
  return n;
}

}  // namespace parts_last
