// The demo sequence from start-up to the closing line.
#include "demo/sequence.hpp"

#include <gtest/gtest.h>

#include "pc/bios.hpp"
#include "pc/vga.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

// Runs the demo in process on an emulated machine and checks what it leaves: exit code, console
// lines and text screen. The console callback is set before runDemo so that no line is missed. One
// run has its data files and reaches the closing line; the other has no coprocessor and ends with
// code 255 and a single message.
TEST(Sequence, EndsInTextModeWithTheClosingLineOnTheFirstRow) {
  testing_support::TempDir dir;
  testing_support::copyData(dir.path());  // the parts read their data files
  pc::Machine m(pc::Config{.dir = dir.path(), .timeOfDay = 0});
  std::vector<std::string> console;
  m.onConsole([&](std::string_view line) { console.emplace_back(line); });
  EXPECT_EQ(demo::runDemo(m), 0);
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console.back(), "this was \"plim\" by quib");
  EXPECT_EQ(m.bios().videoMode(), 3);
  std::string row;
  // Text memory holds two bytes a cell, character then attribute, hence the step of 2.
  for (int i = 0; i < 23; ++i) row += static_cast<char>(m.vga().textMemory()[2 * i]);
  EXPECT_EQ(row, "this was \"plim\" by quib");
}

TEST(Sequence, WithoutACoprocessorItStopsAtOnce) {
  testing_support::TempDir dir;
  pc::Machine m(pc::Config{.dir = dir.path(), .hasFpu = false});
  std::vector<std::string> console;
  m.onConsole([&](std::string_view line) { console.emplace_back(line); });
  EXPECT_EQ(demo::runDemo(m), 255);
  EXPECT_EQ(console, (std::vector<std::string>{"Numeric co-processor required"}));
}

}  // namespace
