// The music's start-up and stop with the built-in tune on the emulated card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "music/music.hpp"
#include "music_fixture.hpp"
#include "pc/dos.hpp"
#include "pc/gus.hpp"
#include "pc/pit_pic.hpp"

namespace music_test {
namespace {

std::string builtIn() {
  // The length is passed explicitly because the module contains zero bytes, at which a plain C
  // string would end.
  return std::string(reinterpret_cast<const char*>(assets::builtInModule), assets::kModuleBytes);
}

class MusicStart : public ::testing::Test {
 protected:
  // Unlike MusicTest, this fixture sets no card ports; startMusic() has to fill them in.
  MusicStart() : bound(pc::Config{.dir = dir.path(), .timeOfDay = 0}) {}
  // The directory must be declared before the machine, whose configuration takes its path; members
  // are built in the order of declaration.
  testing_support::TempDir dir;
  testing_support::BoundMachine<timer::TimerState, music::DriverState, music::LoaderState,
                                music::ReplayState>
      bound;
  pc::Machine& m = bound.machine;
};

TEST_F(MusicStart, WritesTheModuleLoadsItBackAndStopPutsEverythingBack) {
  dir.write("mastkatt.mod", "an older file that is longer than nothing at all");
  // Vector 8 is the timer interrupt. Its handler is kept here to show that the music replaces it
  // and puts the same one back.
  const pc::FarPtr systemHandler = m.vector(8);
  int rc = m.run([&] {
    music::startMusic();
    EXPECT_EQ(music::driverState().cardBase, 0x220);
    EXPECT_EQ(music::loaderState().loadState, music::kLoaded);
    EXPECT_EQ(m.pit().loadedValue(), timer::kMusicDivisor);
    EXPECT_NE(m.vector(8), systemHandler);
    m.advanceTo(m.now() + 2 * pc::kPicosPerSecond);
    EXPECT_GT(timer::timerState().clockTicks, 30u);
    // The watch is made only now, so that it sees the card traffic of the stop and not that of the
    // start-up.
    CardWatch watch(m);
    music::stopMusic();
    for (int v = 1; v <= 14; ++v) EXPECT_NE(watch.voice(v).find("stop"), std::string::npos) << v;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(m.pit().loadedValue(), timer::kStandardDivisor);
  EXPECT_EQ(m.vector(8), systemHandler);
  EXPECT_EQ(m.dos().liveBlocks(), 0);
  EXPECT_EQ(m.dos().openFiles(), 0);
  EXPECT_EQ(dir.read("mastkatt.mod"), builtIn());
}

TEST_F(MusicStart, BuiltInTunePlaysFromTheFirstTickToItsSpeedZeroStop) {
  struct Line {
    pc::Time at;
    std::string text;
  };
  std::vector<Line> lines;
  // The text is copied because the view need not outlive the callback.
  m.onTrace([&](std::string_view line) { lines.push_back({m.now(), std::string(line)}); });
  // Sound in every second of the song.
  std::vector<int64_t> loudness(126, 0);
  size_t values = 0;
  m.onAudio([&](std::span<const int16_t> stereo, uint32_t rate) {
    // Left and right values are counted together across all callbacks, so a second is 2 * rate
    // values: at 44,100 Hz, value 88,200 opens second 1. The count goes on past the end of the
    // table.
    for (int16_t s : stereo)
      if (size_t second = values++ / (2 * rate); second < loudness.size())
        loudness[second] += std::abs(s);
  });
  pc::Time started = 0;
  int rc = m.run([&] {
    music::startMusic();
    started = m.now();
    // Starting the music plays no tick by itself; the trace begins with the first interrupt.
    EXPECT_TRUE(lines.empty());
    m.advanceTo(started + 126 * pc::kPicosPerSecond);
    music::stopMusic();
  });
  ASSERT_EQ(rc, 0);
  ASSERT_FALSE(lines.empty());
  // The first interrupt after installation reads the first row.
  EXPECT_EQ(lines[0].text.substr(0, 45), "clock=0 pos=0 row=0 tick=1 speed=8 tempo=135 ");
  size_t stop = 0;
  while (stop < lines.size() && lines[stop].text.find("speed=0") == std::string::npos) ++stop;
  ASSERT_LT(stop, lines.size()) << lines.back().text;
  EXPECT_NE(lines[stop].text.find("pos=25 row=18 tick=1 speed=0"), std::string::npos)
      << lines[stop].text;
  double seconds = static_cast<double>(lines[stop].at - started) / pc::kPicosPerSecond;
  EXPECT_NEAR(seconds, 124.6, 0.3);
  // From there on nothing changes: every later line is the same.
  for (size_t i = stop + 1; i < lines.size(); ++i) {
    // The first field, the clock, goes on counting after the stop, so the comparison begins at the
    // first space.
    std::string a = lines[i].text.substr(lines[i].text.find(' '));
    std::string b = lines[stop].text.substr(lines[stop].text.find(' '));
    ASSERT_EQ(a, b) << i;
  }
  // The tune stops within second 124, so only the full seconds before it must have sound.
  for (int second = 0; second < 124; ++second) EXPECT_GT(loudness[second], 0) << second;
  // The first sample's data start at card address 20.
  const uint32_t firstData = 1084 + 1024u * music::loaderState().patternCount;
  const auto& card = m.gus()->memory();
  for (uint32_t i = 0; i < 64; ++i)
    ASSERT_EQ(card[20 + i], assets::builtInModule[firstData + i]) << i;
  EXPECT_EQ(music::loaderState().sampleInfo[1].cardAddress, 0u);  // cleared at the stop
}

}  // namespace
}  // namespace music_test
