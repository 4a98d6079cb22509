// The greetings part: the names on their ticks, the pulsing zoom, the unpaced frame cycle and
// its end, and the files it needs.
#include "parts/greetings_part.hpp"

#include <gtest/gtest.h>

#include <set>

#include "part_run.hpp"
#include "parts/common.hpp"

namespace {

using namespace parts::greetings;
using parts_test::RetraceClockRun;

void writeDataFiles(const RetraceClockRun& run) {
  run.writeFile("gask.pcx", parts_test::pcxFile([](int x, int y) { return (x / 8 + y / 4) % 16; }));
  run.writeFile("gask2b.pal", parts_test::sciFile(parts_test::palFile(), 64));
  run.writeFile("puv2.dat", parts_test::puv2File() + "extra bytes that are never read");
}

const char* textAt(uint32_t ticks) {
  const Greeting* g = greetingAt([ticks] { return parts::sceneSeconds(ticks); });
  return g ? g->text.data() : "";
}

TEST(GreetingsTable, EachNameHoldsForItsSecond) {
  struct Case {
    uint32_t ticks;
    const char* text;
  };
  const Case cases[] = {
      {0, "vembrasil"},
      {1383, "vembrasil"},
      {1384, "kutu"},
      {1401, "kutu"},
      {1402, "zerik"},
      {1419, "zerik"},
      {1420, "hambrone"},
      {1437, "hambrone"},
      {1438, "delvaro"},
      {1455, "delvaro"},
      {1456, "fostrima"},
      {1474, "fostrima"},
      {1475, ""},
      {1546, ""},
      {1547, "xrn"},
      {1565, "xrn"},
      {1566, "m vark"},
      {1583, "m vark"},
      {1584, "wimo six"},
      {1601, "wimo six"},
      {1602, "strum"},
      {1619, "strum"},
      {1620, "and"},
      {1637, "and"},
      {1638, "vang of quib"},
      {1656, "vang of quib"},
      {1657, ""},
      {1729, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(textAt(c.ticks), c.text) << c.ticks;
  // "vang of quib" starts further left; the others step down in 30-row steps.
  const Greeting* last = greetingAt([] { return parts::sceneSeconds(1640); });
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->x0, 100);
  EXPECT_EQ(last->y0, 150);
}

TEST(GreetingsTable, AClockThatMovesBetweenTestsStillGivesOneLine) {
  // The first bound read at 1,383 passes "before 76 s"; if the clock has moved on by the
  // second read, that line fails and the next one is tried, with fresh readings.
  uint32_t readings[] = {1383, 1384, 1384, 1384};
  int i = 0;
  const Greeting* g = greetingAt([&] { return parts::sceneSeconds(readings[std::min(i++, 3)]); });
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->text, "kutu");
}

TEST(GreetingsZoom, PulsesBetweenOneAndOnePointFourFive) {
  demo::StateOwner<parts::CommonState> states;
  parts::commonState().randomSeed = 12345;
  std::set<long double> seen;
  for (int i = 0; i < 2000; ++i) {
    const long double z = pulseZoom();
    ASSERT_GE(z, 1.0L);
    ASSERT_LE(z, 1.45L + 1e-10L);
    seen.insert(z);
  }
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(*seen.begin(), 1.0L);
}

// Pixels of the font colours: only the text drawn in the frame itself has them, as the
// texture's colours are multiples of 16 up to 240 and the trail only halves.
int textPixels(const parts_test::Shown& s, int row0 = 0, int row1 = 199, int col0 = 0,
               int col1 = 319) {
  return parts_test::countAtLeast(s.pixels, 253, row0, row1, col0, col1);
}

TEST(GreetingsPart, ShowsTheNamesOnTheirTicksAndEndsAfterTheFrameThatReads1729) {
  RetraceClockRun run;
  run.clock = {{1383, 8}, {1384, 8}, {1475, 8}, {1546, 8}, {1657, 8}, {1729, 1}};
  writeDataFiles(run);
  std::vector<long double> zooms;
  uint16_t framesWhenEnding = 0;
  pc::Time startTime = 0;
  uint16_t startFrames = 0;
  run.onRetrace = [&](pc::Machine& m, int retrace) {
    if (framesDrawn() > 0) zooms.push_back(lastView().zoom);
    if (retrace == 3) {
      startTime = m.now();
      startFrames = framesDrawn();
    }
    if (timer::timerState().clockTicks == 1729 && framesWhenEnding == 0)
      framesWhenEnding = framesDrawn();
  };
  ASSERT_EQ(run.run(parts::runGreetingsPart), 0);

  // "vembrasil" at 150 + jitter, rows 1 to 41, columns 151 to 303.
  const auto at1383 = run.shownAt(1383);
  ASSERT_FALSE(at1383.empty());
  for (const parts_test::Shown* s : at1383) {
    EXPECT_GT(textPixels(*s, 1, 41, 151, 303), 0);
    EXPECT_EQ(textPixels(*s), textPixels(*s, 1, 41, 151, 303));
  }
  // "kutu" 30 rows lower: rows 31 to 71, columns 151 to 223.
  const auto at1384 = run.shownAt(1384);
  ASSERT_FALSE(at1384.empty());
  for (const parts_test::Shown* s : at1384) {
    EXPECT_GT(textPixels(*s, 31, 71, 151, 223), 0);
    EXPECT_EQ(textPixels(*s), textPixels(*s, 31, 71, 151, 223));
  }
  for (uint32_t quiet : {1475u, 1546u, 1657u}) {
    const auto frames = run.shownAt(quiet);
    ASSERT_FALSE(frames.empty()) << quiet;
    for (const parts_test::Shown* s : frames) EXPECT_EQ(textPixels(*s), 0) << quiet;
  }

  ASSERT_FALSE(zooms.empty());
  for (long double z : zooms) {
    EXPECT_GE(z, 1.0L);
    EXPECT_LE(z, 1.45L + 1e-10L);
  }

  // The frame whose end test read 1,729 was the last; it has been shown.
  ASSERT_GT(framesWhenEnding, 0);
  EXPECT_EQ(framesDrawn(), framesWhenEnding);

  // Unpaced, but charged like a machine of the era: 60 to 80 frames a second.
  const double seconds = static_cast<double>(run.machine->now() - startTime) / pc::kPicosPerSecond;
  const double rate = (framesDrawn() - startFrames) / seconds;
  EXPECT_GT(rate, 60.0);
  EXPECT_LT(rate, 80.0);

  for (const auto& entry : run.machine->vga().dac())
    EXPECT_EQ(entry, (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(run.freeAfter, run.freeBefore);
  EXPECT_EQ(run.blocksAfter, run.blocksBefore);
  for (const char* f : {"gask.pcx", "gask2b.pal", "puv2.dat"}) EXPECT_TRUE(run.exists(f)) << f;
}

TEST(GreetingsPart, SetsThePaletteFromTheFileAndTheFontColours) {
  RetraceClockRun run;
  run.clock = {{1729, 1}};
  writeDataFiles(run);
  // Entry 7 of the file: blue 10h, green 20h, red FFh.
  std::string pal = parts_test::palFile(0x80);
  pal[21] = '\x10';
  pal[22] = '\x20';
  pal[23] = '\xFF';
  run.writeFile("gask2b.pal", parts_test::sciFile(pal, 10));
  run.keepShown = true;
  ASSERT_EQ(run.run(parts::runGreetingsPart), 0);
  // Before the white end: look at the first frame shown in graphics mode.
  ASSERT_FALSE(run.shown.empty());
  const parts_test::Dac& dac = run.shown.front().dac;
  EXPECT_EQ(dac[7], (std::array<uint8_t, 3>{63, 8, 4}));
  EXPECT_EQ(dac[100], (std::array<uint8_t, 3>{32, 32, 32}));
  EXPECT_EQ(dac[253], (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(dac[254], (std::array<uint8_t, 3>{20, 20, 20}));
  EXPECT_EQ(dac[255], (std::array<uint8_t, 3>{63, 63, 63}));
}

TEST(GreetingsPart, MissingOrShortFilesEndTheProgram) {
  struct Case {
    const char* name;
    std::function<void(RetraceClockRun&)> spoil;
    int error;
  };
  const Case cases[] = {
      {"no palette file", [](RetraceClockRun& r) { std::filesystem::remove(r.dir / "gask2b.pal"); },
       2},
      {"short palette file",
       [](RetraceClockRun& r) { r.writeFile("gask2b.pal", std::string(767, '\0')); }, 100},
      {"no texture coordinates",
       [](RetraceClockRun& r) { std::filesystem::remove(r.dir / "puv2.dat"); }, 2},
      {"short texture coordinates",
       [](RetraceClockRun& r) { r.writeFile("puv2.dat", parts_test::puv2File().substr(0, 1411)); },
       100},
      {"no picture", [](RetraceClockRun& r) { std::filesystem::remove(r.dir / "gask.pcx"); }, 2},
      {"short picture", [](RetraceClockRun& r) { r.writeFile("gask.pcx", std::string(895, '\0')); },
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RetraceClockRun run;
    run.clock = {{1730, 1}};
    writeDataFiles(run);
    c.spoil(run);
    run.run(parts::runGreetingsPart);
    EXPECT_TRUE(run.endedWithFatal(c.error)) << run.exitCode;
  }
  RetraceClockRun small(250 * 1024);
  small.clock = {{1730, 1}};
  writeDataFiles(small);
  small.run(parts::runGreetingsPart);
  EXPECT_TRUE(small.endedWithFatal(203));
}

}  // namespace
