// What the whole show displays while the PC loads and computes: the text screen with
// "precalcs..." before the music, the white screens left up between parts while the next one
// loads, the black screen of the bump map while it reads its tables and makes its surface,
// and the greetings' first still through its pause. Every shown frame of one run is
// recorded with the demo clock it was shown at.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/cost_model.hpp"
#include "pc/machine.hpp"
#include "pc/vga.hpp"
#include "screen/pictures.hpp"
#include "screen/text.hpp"
#include "show/sequence.hpp"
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

enum class Shows { PrecalcsText, White, Black, Still };

// The frames of [fromTick, toTick) that show the moment, which must follow one another: the
// first is returned through `first`, and their count is the result.
int framesShowing(Shows what, uint32_t fromTick, uint32_t toTick, bool beforeMusic,
                  const std::vector<Seen>& frames, size_t& first) {
  auto inWindow = [&](const Seen& s) {
    return beforeMusic ? !s.clockRunning
                       : s.clockRunning && s.ticks >= fromTick && s.ticks < toTick;
  };
  // A still, or a black screen, is the first such picture in the window: the fade after a
  // black screen is black too at first, but the frames are not that picture.
  uint64_t still = 0;
  for (const Seen& s : frames)
    if (inWindow(s) && s.mode == 0x13 && !s.white && s.black == (what == Shows::Black)) {
      still = s.picture;
      break;
    }
  auto shows = [&](const Seen& s) {
    switch (what) {
      case Shows::PrecalcsText:
        return s.mode == 3 && s.firstRow.rfind("precalcs...", 0) == 0;
      case Shows::White:
        return s.white;
      case Shows::Black:
        return s.mode == 0x13 && s.black && s.picture == still;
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

// What the cost model charges for the work behind each moment (cost_model.hpp).
pc::Time calls(int calls, int lookups) {
  return calls * pc::cost::kDosFileCall + lookups * pc::cost::kDosDirectoryLookup;
}
pc::Time work(pc::cost::Work w, uint64_t units) {
  return pc::cost::workCost(w, units);
}

TEST_F(LoadingTime, TheMomentsThePcSpentLoadingStayOnScreen) {
  ASSERT_EQ(exitCode(), 0);
  using pc::cost::Work, pc::cost::diskTransferCost, pc::cost::cacheHitCost;
  const uint64_t pcxBytes =
      std::filesystem::file_size(std::filesystem::path(testing_support::dataDir()) / "gask.pcx");
  struct Case {
    const char* name;
    Shows what;
    uint32_t fromTick, toTick;  // the window searched, on the demo clock
    bool beforeMusic;           // instead: the frames before the clock runs
    pc::Time modelled;          // how long the work behind the moment takes
    pc::Time alsoUpTo;          // other work that may follow before the screen changes
    int atLeast = 0;            // frames, whatever the model
  };
  const Case cases[] = {
      // The three tables of 32,000 and 64,000 entries and their scratch files (create, write,
      // close); the music start (the module file written and read back, the samples sent to
      // the card) follows before the object part sets its mode.
      {"precalcs... on the text screen", Shows::PrecalcsText, 0, 0, true,
       work(Work::TableEntry, 96'000) + 3 * calls(3, 1) + diskTransferCost(3 * 64'000),
       pc::kPicosPerSecond / 10},
      // The title part's start: the tunnel table read back (from the disk cache, written at
      // start-up) and deleted, the picture (all but its header) and the light read from the
      // disk, the picture and the font unpacked, the texture tiled.
      {"white after the object part", Shows::White, 164, 182, false,
       calls(15, 4) + cacheHitCost(64'000) + diskTransferCost((pcxBytes - 128) + 2'500) +
           work(Work::UnpackedByte, screen::kTexturePictureBytes + screen::kSheetBytes) +
           work(Work::TiledTexel, 65'536),
       0, 2},
      // The bump map's start after its mode set: its two tables read back from the cache and
      // deleted, the relief's 64 rows read from the disk, the relief tiled and smoothed; the
      // palette set up before the first frame of the fade in.
      {"black at the bump map's start", Shows::Black, 1030, 1050, false,
       calls(8, 4) + cacheHitCost(2 * 64'000) + calls(68, 1) + diskTransferCost(64 * 64) +
           work(Work::ReliefByte, 65'536) + work(Work::SmoothedByte, 65'536),
       pc::kPicosPerSecond / 100},
      // The greetings part's start before its mode set: the font, the trig tables and the 706
      // two-byte reads of the head's texture positions.
      {"white after the bump map", Shows::White, 1365, 1383, false,
       work(Work::UnpackedByte, screen::kSheetBytes) + work(Work::TrigDegree, 360) +
           calls(2 + 706, 1) + diskTransferCost(706 * 2),
       0, 2},
      // The closing part sets its mode first: nothing charged runs before it.
      {"white after the greetings", Shows::White, 1729, 1747, false, 0, 0},
      // The still's copy to the screen and the 64,001 draws of the pause; the head unmoved.
      {"the greetings' first still", Shows::Still, 1365, 1383, false,
       pc::cost::videoCopyCost(64'000) + work(Work::RandomDraw, 64'001), 0},
  };
  // A moment of d covers d / frame or one more retrace, a frame being 1 / 70.086 s. Between
  // parts the white screen is a flash of at least two frames on the music's beat.
  const pc::Time frame = pc::Vga::retraceStart(1) - pc::Vga::retraceStart(0);
  for (const Case& c : cases) {
    size_t first = 0;
    const int n = framesShowing(c.what, c.fromTick, c.toTick, c.beforeMusic, frames(), first);
    EXPECT_GE(n, c.atLeast) << c.name;
    EXPECT_GE(n, c.modelled / frame) << c.name;
    EXPECT_LE(n, (c.modelled + c.alsoUpTo) / frame + 1) << c.name;
    if (c.beforeMusic) {
      EXPECT_EQ(first, 0u) << c.name << ": the recording starts with it";
    }
  }
}

}  // namespace
