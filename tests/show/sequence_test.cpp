// The demo sequence from start-up to the closing line.
#include "show/sequence.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>

#include "pc/bios.hpp"
#include "pc/vga.hpp"
#include "show/steps.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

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
  for (int i = 0; i < 23; ++i) row += static_cast<char>(m.vga().textMemory()[2 * i]);
  EXPECT_EQ(row, "this was \"plim\" by quib");
  // The title and makers a recording is tagged with are the ones the closing line names.
  EXPECT_EQ(console.back(), "this was \"" + std::string(demo::kShowTitle) + "\" by " +
                                std::string(demo::kShowMakers));
}

TEST(Sequence, WithoutACoprocessorItStopsAtOnce) {
  testing_support::TempDir dir;
  pc::Machine m(pc::Config{.dir = dir.path(), .hasFpu = false});
  std::vector<std::string> console;
  m.onConsole([&](std::string_view line) { console.emplace_back(line); });
  EXPECT_EQ(demo::runDemo(m), 255);
  EXPECT_EQ(console, (std::vector<std::string>{"Numeric co-processor required"}));
}

// A digest of everything a whole run shows and plays, and its exit code.
struct RunDigest {
  uint64_t picture = 14695981039346656037u, sound = 14695981039346656037u;
  int exitCode = -1;
  friend bool operator==(const RunDigest&, const RunDigest&) = default;
};

void mix(uint64_t& h, const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211u;
}

RunDigest runWhole(const std::filesystem::path& dir) {
  RunDigest d;
  pc::Machine m(pc::Config{.dir = dir, .timeOfDay = 0});
  m.onFrame([&](const pc::Frame& f) {
    if (f.mode != 0x13) return;
    mix(d.picture, f.pixels, 64000);
    mix(d.picture, f.dac->data(), sizeof *f.dac);
  });
  m.onAudio([&](std::span<const int16_t> s, uint32_t) { mix(d.sound, s.data(), s.size_bytes()); });
  d.exitCode = demo::runDemo(m);
  return d;
}

// The demo's global data belongs to each run: a machine run after another in the same
// process, also after one that ended in a fatal error halfway, shows and plays the same.
TEST(Sequence, RunsAgainInTheSameProcessAsTheFirstTime) {
  testing_support::TempDir dir;
  testing_support::copyData(dir.path());
  const RunDigest first = runWhole(dir.path());
  EXPECT_EQ(first.exitCode, 0);

  testing_support::TempDir broken;
  testing_support::copyData(broken.path());
  std::filesystem::remove(broken.path() / "bmap.sci");  // the bump-map part's relief
  EXPECT_EQ(runWhole(broken.path()).exitCode, 2);

  EXPECT_EQ(runWhole(dir.path()), first);
}

}  // namespace
