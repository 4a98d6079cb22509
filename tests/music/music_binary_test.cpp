// The binary leaves the module file it wrote and loaded in the demo's directory, and its music
// trace has the documented form.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "assets/assets.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

// Runs the real program without a display in a temporary directory and checks the two files it
// leaves there. The module file must equal the built-in bytes exactly, and each trace line must
// match one pattern as a whole.
TEST(MusicBinary, LeavesTheBuiltInModuleInTheDirectoryAndTracesEveryTick) {
  testing_support::TempDir dir;
  testing_support::copyData(dir.path());
  // The older file shows that the program overwrites it and does not keep or append to what it
  // finds.
  dir.write("mastkatt.mod", "whatever was there before");
  auto run = testing_support::runPlim("--headless --seed 0 --dir '" + dir.path().string() +
                                          "' --wav '" + (dir / "out.wav").string() +
                                          "' --music-trace '" + (dir / "trace.txt").string() + "'",
                                      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      dir.read("mastkatt.mod"),
      std::string(reinterpret_cast<const char*>(assets::builtInModule), assets::kModuleBytes));
  const std::regex line(
      "clock=\\d+ pos=\\d+ row=\\d+ tick=\\d+ speed=\\d+ tempo=\\d+"
      "( ch[0-3]=\\d+,\\d+,\\d+,([0-9A-F]{3}|---)){4}");
  std::ifstream trace(dir / "trace.txt");
  ASSERT_TRUE(trace.good());
  int count = 0;
  for (std::string text; std::getline(trace, text); ++count) {
    ASSERT_TRUE(std::regex_match(text, line)) << text;
    // The first 45 characters reach up to the space before the first channel, so the channels'
    // values are left open here.
    if (count == 0) {
      EXPECT_EQ(text.substr(0, 45), "clock=0 pos=0 row=0 tick=1 speed=8 tempo=135 ");
    }
  }
}

}  // namespace
