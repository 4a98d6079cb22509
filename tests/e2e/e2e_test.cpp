// The whole show end to end: the binary from PLIM_BINARY in a directory holding a copy of the
// data files from PLIM_DATA, and the same demo in process where the machine's state after
// the run is to be seen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "pc/dos.hpp"
#include "pc/gus.hpp"
#include "pc/machine.hpp"
#include "pc/pit_pic.hpp"
#include "show/sequence.hpp"
#include "support/run_binary.hpp"
#include "support/run_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::BinaryRun;
using testing_support::TempDir;

constexpr const char* kScratchFiles[] = {"saurkrau.t", "brattwur.st1", "brattwur.st2"};

struct ShowRun {
  TempDir runDir, scratch;
  BinaryRun result;

  // "{scratch}" in the options stands for a directory of the test's own.
  explicit ShowRun(std::string options = "") {
    testing_support::copyData(runDir.path());
    if (auto at = options.find("{scratch}"); at != std::string::npos)
      options.replace(at, 9, scratch.path().string());
    result = testing_support::runPlim(
        "--headless --seed 1 --dir '" + runDir.path().string() + "' " + options, scratch.path());
  }
  bool has(const std::string& name) const { return std::filesystem::exists(runDir / name); }
};

TEST(WholeShow, RunsToTheClosingLineAndLeavesOnlyTheModule) {
  ASSERT_TRUE(
      std::filesystem::exists(std::filesystem::path(testing_support::dataDir()) / "bmap.sci"))
      << "PLIM_DATA must name the data directory";
  ShowRun show;
  EXPECT_EQ(show.result.status, 0) << show.result.err;
  EXPECT_EQ(show.result.out, "precalcs...\nthis was \"plim\" by quib\n");
  for (const char* f : kScratchFiles) EXPECT_FALSE(show.has(f)) << f;
  EXPECT_TRUE(show.has("mastkatt.mod"));
  for (const auto& e : std::filesystem::directory_iterator(testing_support::dataDir()))
    EXPECT_TRUE(show.has(e.path().filename().string())) << e.path().filename();
}

TEST(WholeShow, EscAt1800EndsTheClosingPartAtOnce) {
  // A shot a few ticks later is never taken: the show ended first, and the status says so.
  ShowRun show("--esc-at 1800 --shot '1805:{scratch}/late.png'");
  EXPECT_EQ(show.result.status, 1) << show.result.err;
  EXPECT_EQ(show.result.out, "precalcs...\nthis was \"plim\" by quib\n");
  EXPECT_NE(show.result.err.find("ended before clock tick 1805"), std::string::npos)
      << show.result.err;
  EXPECT_TRUE(show.has("mastkatt.mod"));
}

// The video goes on after the last graphics frame with what the window shows then: the text
// screen with the closing line and the cursor below it, for 1.5 s (105 frames at 70.086 Hz).
TEST(WholeShow, TheVideoEndsWithTheClosingTextScreen) {
  if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  ShowRun show("--video-exact --video '{scratch}/show.mp4'");
  ASSERT_EQ(show.result.status, 0) << show.result.err;
  // The last two seconds as 640 x 400 grey pictures.
  const std::string tail = (show.scratch / "tail.gray").string();
  std::string cmd = "ffmpeg -v error -sseof -2 -i '" + (show.scratch / "show.mp4").string() +
                    "' -vf format=gray -f rawvideo -y '" + tail + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string grey = show.scratch.read("tail.gray");
  constexpr size_t kFrame = 640 * 400;
  ASSERT_GT(grey.size() / kFrame, 120u);
  const size_t frames = grey.size() / kFrame;
  auto at = [&](size_t frame, int x, int y) {
    return static_cast<unsigned char>(grey[frame * kFrame + size_t(y) * 640 + size_t(x)]);
  };
  // Bright pixels only where the closing line (row 0, 23 characters) and the cursor (row 1,
  // column 0) are; the line itself has plenty of them.
  auto isTextScreen = [&](size_t f) {
    int lit = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        if (at(f, x, y) < 80) continue;
        bool inLine = y < 16 && x < 23 * 8, inCursor = y >= 16 && y < 32 && x < 8;
        if (!inLine && !inCursor) return false;
        lit += inLine;
      }
    return lit > 300;
  };
  size_t run = 0;
  while (run < frames && isTextScreen(frames - 1 - run)) ++run;
  EXPECT_EQ(run, 105u) << "frames of the closing text screen at the end of the video";
}

// The default video is one to post as it is: 1440 x 1080 square pixels at 60 frames a second,
// H.264 High and AAC, BT.709 tags, the show's name, makers and the run's seed in its tags, the
// sound at -14 LUFS (or as near as a true peak of -1 dBTP allows) by ffmpeg's own meter, and the
// pictures as long as the sound. From the closing part on, to keep it short.
TEST(WholeShow, TheDefaultVideoIsOneToPost) {
  if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  ShowRun show("--start 118 --video '{scratch}/show.mp4'");
  ASSERT_EQ(show.result.status, 0) << show.result.err;
  EXPECT_NE(show.result.err.find("the video's sound: "), std::string::npos) << show.result.err;
  const std::string file = (show.scratch / "show.mp4").string();
  std::string probe = testing_support::runShell(
                          "ffprobe -v error -show_entries stream=codec_name,profile,width,height,"
                          "sample_aspect_ratio,display_aspect_ratio,avg_frame_rate,color_space,"
                          "color_transfer,color_primaries,duration -show_entries format_tags "
                          "-of default=nw=1 '" +
                              file + "'",
                          show.scratch.path())
                          .out;
  for (const char* expected :
       {"codec_name=h264\nprofile=High\nwidth=1440\nheight=1080\nsample_aspect_ratio=1:1\n"
        "display_aspect_ratio=4:3\ncolor_space=bt709\ncolor_transfer=bt709\n"
        "color_primaries=bt709\navg_frame_rate=60/1\n",
        "codec_name=aac\n", "TAG:title=plim\n", "TAG:artist=quib\n",
        "TAG:comment=\"plim\" by quib: code morv, muzik tranq, grfx pilk. Recorded by plim ",
        " with --seed 1, --start 118.\n"})
    EXPECT_NE(probe.find(expected), std::string::npos) << expected << "\n" << probe;
  std::vector<double> durations;
  std::smatch m;
  for (std::string rest = probe; std::regex_search(rest, m, std::regex("duration=([0-9.]+)"));
       rest = m.suffix())
    durations.push_back(std::stod(m[1]));
  ASSERT_EQ(durations.size(), 2u) << probe;
  EXPECT_NEAR(durations[0], durations[1], 1.5 / 60) << "pictures and sound end together";
  EXPECT_NEAR(durations[0], 125 - 118 + 1.5, 0.3)
      << "the demo clock from 118 s to its end, and the closing screen";

  std::string meter = testing_support::runShell(
                          "ffmpeg -hide_banner -nostats -i '" + file +
                              "' -map 0:a -af ebur128=peak=true:framelog=verbose -f null - 2>&1",
                          show.scratch.path())
                          .out;
  ASSERT_TRUE(std::regex_search(meter, m, std::regex("I:\\s+(-?[0-9.]+) LUFS"))) << meter;
  const double loudness = std::stod(m[1]);
  ASSERT_TRUE(std::regex_search(meter, m, std::regex("Peak:\\s+(-?[0-9.]+) dBFS"))) << meter;
  const double peak = std::stod(m[1]);
  EXPECT_LE(peak, -1.0);
  EXPECT_LE(loudness, -13.9);
  EXPECT_TRUE(loudness >= -14.1 || peak >= -1.4)
      << "below -14 LUFS only where the true peak holds the gain: " << loudness << " LUFS, " << peak
      << " dBTP";
}

TEST(WholeShow, TheSameSeedGivesTheSameFramesAndAnotherMovesTheGreetings) {
  auto shots = [](const std::string& seed) {
    TempDir runDir, scratch;
    testing_support::copyData(runDir.path());
    std::string args = "--headless --seed " + seed + " --dir '" + runDir.path().string() + "'";
    for (const char* tick : {"1200", "1390", "2050"})
      args += std::string(" --shot '") + tick + ":" + (scratch / tick).string() + ".png'";
    auto result = testing_support::runPlim(args, scratch.path());
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> pictures;
    for (const char* tick : {"1200", "1390", "2050"})
      pictures.push_back(scratch.read(std::string(tick) + ".png"));
    return pictures;
  };
  const auto first = shots("1"), again = shots("1"), other = shots("2");
  for (const auto& p : first) EXPECT_GT(p.size(), 100u);
  EXPECT_EQ(first, again);
  // The greetings part seeds its jitter and pulse from the time of day; the other two parts
  // do not depend on it.
  EXPECT_EQ(first[0], other[0]);
  EXPECT_NE(first[1], other[1]);
  EXPECT_EQ(first[2], other[2]);
}

TEST(WholeShow, InProcessTheTimerAndVectorAreBackAndNoVoiceSounds) {
  TempDir runDir;
  testing_support::copyData(runDir.path());
  pc::Machine m(pc::Config{.dir = runDir.path(), .timeOfDay = 100});
  const pc::FarPtr biosTimer = m.vector(8);
  std::vector<std::string> console;
  m.onConsole([&](std::string_view line) { console.emplace_back(line); });
  ASSERT_EQ(demo::runDemo(m), 0);
  EXPECT_EQ(console, (std::vector<std::string>{"precalcs...", "this was \"plim\" by quib"}));
  EXPECT_EQ(m.pit().loadedValue(), 65535);
  EXPECT_EQ(m.vector(8), biosTimer);
  EXPECT_EQ(m.dos().openFiles(), 0);
  // A tenth of a second of the card's output after the end: silence.
  if (m.gus()) {
    std::vector<int16_t> out;
    m.onAudio(
        [&](std::span<const int16_t> s, uint32_t) { out.insert(out.end(), s.begin(), s.end()); });
    m.gus()->renderTo(m.now() + pc::kPicosPerSecond / 10);
    ASSERT_FALSE(out.empty());
    for (int16_t v : out) ASSERT_EQ(v, 0);
  }
}

// A data file of one of the last three parts that is missing or too short ends the show with
// the fatal-error line; the module stays, and so do the data files.
struct Spoiled {
  const char* file;
  int size;  // -1: removed
  int error;
};

class SpoiledShow : public testing::TestWithParam<Spoiled> {};

TEST_P(SpoiledShow, EndsWithTheFatalErrorLine) {
  const Spoiled& s = GetParam();
  TempDir runDir, scratch;
  testing_support::copyData(runDir.path());
  const auto path = runDir / s.file;
  if (s.size < 0) {
    std::filesystem::remove(path);
  } else {
    std::filesystem::resize_file(path, static_cast<uintmax_t>(s.size));
  }
  auto result = testing_support::runPlim(
      "--headless --seed 1 --dir '" + runDir.path().string() + "'", scratch.path());
  EXPECT_EQ(result.status, s.error) << result.err;
  const std::string prefix = "precalcs...\nRuntime error " + std::to_string(s.error) + " at ";
  EXPECT_EQ(result.out.rfind(prefix, 0), 0u) << result.out;
  EXPECT_EQ(result.out.back(), '\n');
  EXPECT_EQ(result.out.substr(result.out.size() - 2), ".\n");
  EXPECT_EQ(result.out.find("this was"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(runDir / "mastkatt.mod"));
  // Every scratch file was read (and deleted) before these parts.
  for (const char* f : kScratchFiles) EXPECT_FALSE(std::filesystem::exists(runDir / f)) << f;
  for (const auto& e : std::filesystem::directory_iterator(testing_support::dataDir())) {
    if (e.path().filename() == s.file && s.size < 0) continue;
    EXPECT_TRUE(std::filesystem::exists(runDir / e.path().filename())) << e.path().filename();
  }
}

INSTANTIATE_TEST_SUITE_P(LastParts, SpoiledShow,
                         testing::Values(Spoiled{"bmap.sci", -1, 2}, Spoiled{"bmap.sci", 4095, 100},
                                         Spoiled{"gask2b.pal", -1, 2},
                                         Spoiled{"gask2b.pal", 767, 100}),
                         [](const testing::TestParamInfo<Spoiled>& p) {
                           std::string name = p.param.file;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name + (p.param.size < 0 ? "_missing" : "_short");
                         });

}  // namespace
