// The command line and the headless front end's own errors.
#include <gtest/gtest.h>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::runPlim;
using testing_support::TempDir;

TEST(Cli, BadOptionsExit64WithUsageBeforeAnythingRuns) {
  TempDir scratch;
  for (const char* args :
       {"--bogus", "--shot 12", "--shot x:f.png", "--gus 300", "--gus 22x", "--scale 0",
        "--seed abc", "--video-size 1920x1080", "--video-size 640", "--scaling bilinear"}) {
    auto run = runPlim(std::string("--headless --dir '") + scratch.path().string() + "' " + args,
                       scratch.path());
    EXPECT_EQ(run.status, 64) << args;
    EXPECT_NE(run.err.find("usage"), std::string::npos) << args << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << args;
  }
  EXPECT_FALSE(std::filesystem::exists(scratch / "mastkatt.mod"));
}

TEST(Cli, HelpAndVersion) {
  TempDir scratch;
  auto help = runPlim("--help", scratch.path());
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--dir", "--headless", "--seed", "--shot", "--frames", "--wav", "--esc-at", "--gus",
        "--video", "--start", "--music-trace", "--video-size", "--scaling"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  auto version = runPlim("--version", scratch.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("plim ", 0), 0u);
}

TEST(Cli, UnusableOutputsAreNamedAndNothingRuns) {
  TempDir scratch;
  std::string dir = scratch.path().string();
  struct Case {
    std::string args, mentions;
  };
  std::vector<Case> cases = {
      {"--dir '" + dir + "/missing'", "--dir"},
      {"--dir '" + dir + "' --shot '10:" + dir + "/no/such/dir/x.png'", "--shot"},
      {"--dir '" + dir + "' --wav '" + dir + "/no/such/dir/x.wav'", "--wav"},
      {"--dir '" + dir + "' --wav '" + dir + "'", "--wav"},
  };
  for (const Case& c : cases) {
    auto run = runPlim("--headless " + c.args, scratch.path());
    EXPECT_NE(run.status, 0) << c.args;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << c.args << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.args;
  }
}

TEST(Cli, HeadlessRunEndsWithTheClosingLine) {
  TempDir scratch;
  testing_support::copyData(scratch.path());  // the parts read their data files
  auto run = runPlim("--headless --seed 1 --dir '" + scratch.path().string() + "'", scratch.path());
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.out.size(), 24u);
  EXPECT_EQ(run.out.substr(run.out.size() - 24), "this was \"plim\" by quib\n");
}

TEST(Cli, WithoutADisplayTheWindowSaysHowToRenderInstead) {
  TempDir scratch;
  testing_support::copyData(scratch.path());
  std::string cmd = "--dir '" + scratch.path().string() + "'";
  auto run = runPlim(cmd, scratch.path(), "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
  EXPECT_EQ(run.status, 69) << run.err;
  EXPECT_NE(run.err.find("--headless --video"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
}

}  // namespace
