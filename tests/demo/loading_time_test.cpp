// What the whole show displays while the PC loads and computes: the text screen with
// "precalcs..." before the music, the white screens left up between parts while the next one
// loads, and the greetings' first still through its pause. Every shown frame of one run is
// recorded with the demo clock it was shown at.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demo/sequence.hpp"
#include "pc/machine.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

struct Seen {
  bool clockRunning = false;
  uint32_t ticks = 0;
  uint8_t mode = 0;
  bool white = false, black = false;  // every pixel shows (63, 63, 63), or (0, 0, 0)
  uint64_t picture = 0;               // digest of the pixels and the DAC
  std::string firstRow;               // text mode: the first row's characters
};

Seen see(const pc::Frame& f, const pc::Monitor& monitor) {
  Seen s{monitor.clockRunning, monitor.clockTicks, f.mode};
  if (f.mode == 0x13) {
    s.white = s.black = true;
    uint64_t h = 14695981039346656037u;
    for (int i = 0; i < 64000; ++i) {
      const auto& c = (*f.dac)[f.pixels[i]];
      s.white = s.white && c[0] == 63 && c[1] == 63 && c[2] == 63;
      s.black = s.black && c[0] == 0 && c[1] == 0 && c[2] == 0;
      h = (h ^ f.pixels[i]) * 1099511628211u;
    }
    for (const auto& c : *f.dac)
      for (uint8_t v : c) h = (h ^ v) * 1099511628211u;
    s.picture = h;
  } else {
    for (int col = 0; col < 80; ++col) s.firstRow += static_cast<char>(f.text[2 * col]);
  }
  return s;
}

class LoadingTime : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_support::TempDir dir;
    testing_support::copyData(dir.path());
    pc::Machine m(pc::Config{.dir = dir.path(), .timeOfDay = 1});
    m.onFrame([&m](const pc::Frame& f) { frames().push_back(see(f, m.monitor())); });
    exitCode() = demo::runDemo(m);
  }
  static std::vector<Seen>& frames() {
    static std::vector<Seen> all;
    return all;
  }
  static int& exitCode() {
    static int code = -1;
    return code;
  }
};

enum class Shows { PrecalcsText, White, Still };

// The frames of [fromTick, toTick) that show the moment, which must follow one another: the
// first is returned through `first`, and their count is the result.
int framesShowing(Shows what, uint32_t fromTick, uint32_t toTick, bool beforeMusic,
                  const std::vector<Seen>& frames, size_t& first) {
  auto inWindow = [&](const Seen& s) {
    return beforeMusic ? !s.clockRunning
                       : s.clockRunning && s.ticks >= fromTick && s.ticks < toTick;
  };
  uint64_t still = 0;
  for (const Seen& s : frames)
    if (inWindow(s) && s.mode == 0x13 && !s.white && !s.black) {
      still = s.picture;
      break;
    }
  auto shows = [&](const Seen& s) {
    switch (what) {
      case Shows::PrecalcsText:
        return s.mode == 3 && s.firstRow.rfind("precalcs...", 0) == 0;
      case Shows::White:
        return s.white;
      case Shows::Still:
        return s.mode == 0x13 && s.picture == still;
    }
    return false;
  };
  int count = 0;
  first = frames.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!inWindow(frames[i]) || !shows(frames[i])) continue;
    if (count == 0) first = i;
    EXPECT_EQ(i, first + static_cast<size_t>(count)) << "frame " << i << " shows it again";
    ++count;
  }
  return count;
}

TEST_F(LoadingTime, TheMomentsThePcSpentLoadingStayOnScreen) {
  ASSERT_EQ(exitCode(), 0);
  // Each moment lasts as long as the cost model makes the work behind it (cost_model.hpp);
  // a frame is 1 / 70.086 s = 14.27 ms, and where the moment starts within a frame gives one
  // frame more or less.
  struct Case {
    const char* name;
    Shows what;
    uint32_t fromTick, toTick;  // the window searched, on the demo clock
    bool beforeMusic;           // instead: the frames before the clock runs
    int minFrames, maxFrames;
  };
  const Case cases[] = {
      // 96,000 table entries of 1,300 clocks at 66 MHz (1.891 s) and three 64,000-byte
      // scratch files at 1,075,200 bytes a second (0.179 s): 2.07 s, 145 frames; the module
      // file written and read back and the samples sent to the card add about 0.08 s.
      {"precalcs... on the text screen", Shows::PrecalcsText, 0, 0, true, 145, 153},
      // The title part's start: the 64,000-byte table, the picture and the light from their
      // files (77 ms with the calls), unpacking 8,192 bytes, tiling 65,536 and unpacking the
      // font (31 ms): 103 ms, 7.2 frames.
      {"white after the object part", Shows::White, 164, 182, false, 7, 8},
      // The greetings part's start before its mode set: the font (4 ms), the trig tables
      // (5 ms) and 706 two-byte reads of the head's texture positions (37 ms): 47 ms, 3.3
      // frames.
      {"white after the bump map", Shows::White, 1365, 1383, false, 3, 4},
      // The closing part sets its mode first: only the greetings' freeing runs before it.
      {"white after the greetings", Shows::White, 1729, 1747, false, 0, 1},
      // The still's copy (2.5 ms) and the 64,001 draws of 120 clocks (116 ms): 119 ms, 8.3
      // frames, the head unmoved.
      {"the greetings' first still", Shows::Still, 1365, 1383, false, 8, 9},
  };
  for (const Case& c : cases) {
    size_t first = 0;
    const int n = framesShowing(c.what, c.fromTick, c.toTick, c.beforeMusic, frames(), first);
    EXPECT_GE(n, c.minFrames) << c.name;
    EXPECT_LE(n, c.maxFrames) << c.name;
    if (c.beforeMusic) {
      EXPECT_EQ(first, 0u) << c.name << ": the recording starts with it";
    }
  }
}

}  // namespace
