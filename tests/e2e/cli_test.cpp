// The command line and the headless front end's own errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "support/run_binary.hpp"
#include "support/run_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::runPlim;
using testing_support::runShell;
using testing_support::TempDir;

// Hidden files count as well, so a true result means that the directory has no entry of any kind.
bool isEmpty(const fs::path& dir) {
  return fs::is_empty(dir);
}

TEST(Cli, BadOptionsExit64WithUsageBeforeAnythingRuns) {
  TempDir scratch;
  for (const char* args :
       {"--bogus", "--shot 12", "--shot x:f.png", "--gus 300", "--gus 22x", "--scale 0",
        "--seed abc", "--video-size 1920x1080", "--video-size 640", "--scaling bilinear"}) {
    // The bad option comes after a valid --headless and --dir, so the line must be refused as a
    // whole. The quotes keep a path with spaces in one piece.
    auto run = runPlim(std::string("--headless --dir '") + scratch.path().string() + "' " + args,
                       scratch.path());
    EXPECT_EQ(run.status, 64) << args;
    EXPECT_NE(run.err.find("usage"), std::string::npos) << args << ": " << run.err;
    // A run that starts prints "precalcs..." on standard output, so nothing there means that the
    // show did not begin.
    EXPECT_TRUE(run.out.empty()) << args;
  }
  // Every run leaves its module in the directory it works in. The rows share one directory, so
  // this single check after the loop covers them all.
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
  // With the data files in place, the output path is the one thing wrong in the rows for --shot
  // and --wav.
  testing_support::copyData(scratch.path());
  std::string dir = scratch.path().string();
  struct Case {
    std::string args, mentions;
  };
  // The rows cover a directory that does not exist, files whose parent directory is missing, and a
  // --wav path that is itself a directory.
  std::vector<Case> cases = {
      {"--dir '" + dir + "/missing'", "--dir"},
      {"--dir '" + dir + "' --shot '10:" + dir + "/no/such/dir/x.png'", "--shot"},
      {"--dir '" + dir + "' --wav '" + dir + "/no/such/dir/x.wav'", "--wav"},
      {"--dir '" + dir + "' --wav '" + dir + "'", "--wav"},
  };
  for (const Case& c : cases) {
    auto run = runPlim("--headless " + c.args, scratch.path());
    // The exact status is left open here: any failure will do, as long as the message names the
    // option.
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
  // The closing line is 24 characters with its line break. A shorter output must stop the test
  // here, because size() - 24 would wrap around and substr would throw.
  ASSERT_GE(run.out.size(), 24u);
  EXPECT_EQ(run.out.substr(run.out.size() - 24), "this was \"plim\" by quib\n");
  // The show ends at the clock tick the option ranges are checked against (kShowEndTicks).
  EXPECT_NE(run.err.find("(clock 2275)"), std::string::npos) << run.err;
}

TEST(Cli, NumbersAreCheckedForRangeAndEmptyValuesRefusedBeforeAnythingRuns) {
  struct Case {
    std::string args, mentions;
  };
  // Some rows add --wav x.wav or --video, which are good outputs by themselves. They show that an
  // output file is not created before the whole line has been checked.
  const std::vector<Case> cases = {
      {"--start 1e308", "--start"},
      {"--start nan", "--start"},
      {"--start inf", "--start"},
      {"--start -1", "--start"},
      {"--start 200", "--start"},
      {"--start 125.1", "--start"},
      {"--start 5x", "--start"},
      {"--start ''", "--start"},
      {"--shot -5:x.png", "--shot"},
      {"--shot 4294967296:f", "--shot"},
      {"--shot 2276:f", "--shot"},
      {"--shot +5:f", "--shot"},
      {"--shot 5:", "--shot"},
      {"--esc-at -1", "--esc-at"},
      {"--esc-at 2276", "--esc-at"},
      {"--esc-at ''", "--esc-at"},
      {"--seed ''", "--seed"},
      {"--seed -1", "--seed"},
      {"--seed 4294967296", "--seed"},
      {"--wav ''", "--wav"},
      {"--video ''", "--video"},
      {"--frames ''", "--frames"},
      {"--music-trace ''", "--music-trace"},
      {"--dir ''", "--dir"},
      {"--gus ''", "--gus"},
      {"--gus 200", "--gus"},
      {"--gus ' 220'", "--gus"},
      {"--start 0x10", "--start"},
      {"--start ' 5'", "--start"},
      {"--seed 0x10", "--seed"},
      {"--esc-at 1800 --start 110 --wav x.wav", "--esc-at 1800 comes before the --start point"},
      {"--dir missing --wav x.wav", "--dir"},
      {"--video a.mp4 --video b.mp4", "--video is given twice"},
  };
  for (const Case& c : cases) {
    // Each row starts in a new directory, so a file found there afterwards can come only from that
    // row.
    TempDir here;
    auto run = runShell("$PLIM --headless " + c.args, here.path());
    EXPECT_EQ(run.status, 64) << c.args;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << c.args << ": " << run.err;
    EXPECT_NE(run.err.find("usage"), std::string::npos) << c.args;
    // Written out in full, 1e308 alone takes 309 digits and would break this limit.
    EXPECT_LT(run.err.size(), 300u) << c.args << ": " << run.err;  // no 310-digit bound
    EXPECT_TRUE(run.out.empty()) << c.args;
    EXPECT_TRUE(isEmpty(here.path())) << c.args;
  }
}

// A --dir that holds none of the data files (a new or empty one) is refused before the show,
// with the way that works, and nothing is written there.
TEST(Cli, ADirWithoutTheDataFilesIsRefusedBeforeTheShow) {
  // Two directories are needed: dir is the one named by --dir, and here is where the relative
  // plim.mp4 would land. Both must still be empty at the end.
  TempDir here, dir;
  auto run = runShell("$PLIM --headless --dir '" + dir.path().string() + "' --video plim.mp4",
                      here.path());
  EXPECT_EQ(run.status, 64) << run.err;
  EXPECT_NE(run.err.find("holds none of the demo's data files"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("leave out --dir"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(isEmpty(dir.path()));
  EXPECT_TRUE(isEmpty(here.path()));
}

// The current directory serves when it holds the data files; when it cannot be written the
// words name it as the current directory, not as a --dir nobody gave.
TEST(Cli, AReadOnlyCurrentDirectoryWithTheDataFilesIsNamedAsSuch) {
  TempDir here, scratch;
  testing_support::copyData(here.path());
  std::string run;
  // Permission bits do not hold back the superuser, so each kind of user needs its own way to a
  // directory that cannot be written.
  if (geteuid() != 0) {
    // Only the write bits go. The data files can still be read, so the directory is still chosen
    // as the one to run in.
    fs::permissions(here.path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    run = "$PLIM --headless";
  } else {
    // The superuser writes anywhere: a read-only file system of the test's own instead.
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "cannot make a read-only directory here (superuser without unshare -m)";
    fs::create_directory(scratch / "ro");
    // The mount lives in a namespace of its own and goes away with the command. Inside the script
    // $1 is the mount point, $2 the copy of the data files and $3 the program; the word sh before
    // them fills $0. The copy has to come before the remount, after which nothing can be written.
    run =
        "unshare -m sh -c 'mount -t tmpfs -o size=4m tmpfs \"$1\" && cp -r \"$2\"/. \"$1\" "
        "&& mount -o remount,ro \"$1\" && cd \"$1\" && exec \"$3\" --headless' sh '" +
        (scratch / "ro").string() + "' '" + here.path().string() + "' \"$PLIM\"";
  }
  auto result = runShell(run, here.path());
  // Deleting the entries of a directory needs write permission on it, so it is given back before
  // the results are checked.
  fs::permissions(here.path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(result.status, 73) << result.err;
  // Equal positions mean that the first "--dir" in the message is the one in the advice. An
  // earlier one, blaming an option that was not given, would make the left side smaller.
  EXPECT_EQ(result.err.find("--dir"), result.err.find("--dir DIR with a copy")) << result.err;
  EXPECT_NE(result.err.find("the current directory "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("cannot be written"), std::string::npos) << result.err;
  EXPECT_TRUE(result.out.empty());
}

TEST(Cli, HelpDescriptionsStartInOneColumn) {
  TempDir scratch;
  auto help = runPlim("--help", scratch.path());
  // Group 1 takes the option and its value, words one space apart, and group 3 starts after the
  // first wider gap. In "  --seed N      text" they are "--seed N" and "text". Continuation lines
  // do not match, as their third character is not a dash.
  std::regex line("^  (-\\S*( \\S+)*) +(\\S.*)$");
  std::set<size_t> columns;
  size_t start = 0;
  for (size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string text = help.out.substr(start, end - start);
    std::smatch m;
    // The set keeps each different column once. One entry means that all descriptions line up; no
    // matching line at all leaves it empty and fails the check too.
    if (std::regex_match(text, m, line)) columns.insert(static_cast<size_t>(m.position(3)));
  }
  EXPECT_EQ(columns.size(), 1u) << help.out;
}

TEST(Cli, WithoutADisplayTheAdviceWorksFromWherePlimWasStarted) {
  TempDir here;
  // The display variables are removed for this command, so the test gives the same result on a
  // desktop as on a machine without a screen.
  auto run = runShell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $PLIM", here.path());
  EXPECT_EQ(run.status, 69) << run.err;
  EXPECT_TRUE(run.out.empty());
  std::smatch m;
  // The match refers to the text in run.err, which must stay unchanged while m is in use. This is
  // an ASSERT because the captured command is run next.
  ASSERT_TRUE(std::regex_search(run.err, m, std::regex("instead: (.*--headless --video .*)\n")))
      << run.err;
  // The very command, in the same (empty) directory.
  auto rendered = runShell(m[1].str(), here.path());
  EXPECT_EQ(rendered.status, 0) << m[1] << ": " << rendered.err;
  EXPECT_GT(fs::file_size(here / "plim.mp4"), 100'000u);
}

TEST(FirstRun, FromAnEmptyDirectoryTheWholeShowPlaysAndNothingIsLeft) {
  TempDir here, tmp;
  // TMPDIR points into the test's own directory, so the private directory is made where the last
  // check can see whether it was removed.
  auto run = runShell("TMPDIR='" + tmp.path().string() + "' $PLIM --headless", here.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "precalcs...\nthis was \"plim\" by quib\n");
  EXPECT_NE(run.err.find("built-in copy"), std::string::npos) << run.err;
  EXPECT_TRUE(isEmpty(here.path()));
  EXPECT_TRUE(isEmpty(tmp.path()));  // the private directory is gone
}

TEST(FirstRun, TheCurrentDirectoryServesOnlyWhenItHoldsEveryDataFile) {
  struct Case {
    const char* what;
    bool allData;
  };
  for (Case c : {Case{"some data files", false}, Case{"all data files", true}}) {
    TempDir here, tmp;
    testing_support::copyData(here.path());
    // One missing file is enough for the current directory to be passed over.
    if (!c.allData) fs::remove(here / "gljus.sci");
    // The entries are counted after the removal above, so the difference later is due to the run
    // alone.
    auto before = std::distance(fs::directory_iterator(here.path()), fs::directory_iterator());
    auto run = runShell("TMPDIR='" + tmp.path().string() + "' $PLIM --headless", here.path());
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    auto after = std::distance(fs::directory_iterator(here.path()), fs::directory_iterator());
    EXPECT_EQ(fs::exists(here / "mastkatt.mod"), c.allData) << c.what;
    // With all the data, the run works here and adds one entry, its module; any scratch file left
    // behind would raise the count. Otherwise it works in the private directory and adds nothing.
    EXPECT_EQ(after, before + (c.allData ? 1 : 0)) << c.what;
    EXPECT_EQ(run.err.find("built-in copy") != std::string::npos, !c.allData) << run.err;
    if (!c.allData) {
      EXPECT_NE(run.err.find("lacks gljus.sci"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(isEmpty(tmp.path())) << c.what;
  }
}

TEST(FirstRun, AnInterruptedRunRemovesItsPrivateDirectory) {
  for (const char* signal : {"INT", "TERM"}) {
    TempDir here, tmp;
    std::string t = tmp.path().string();
    // Without set -m the shell would start the background job with INT ignored. The loop waits up
    // to 500 times 0.01 s, about 5 s, for the module to appear in the private directory, so that
    // the signal arrives when there is something to remove.
    auto run = runShell("set -m; TMPDIR='" + t + "' $PLIM --headless --start 60 & pid=$!; " +
                            "for i in $(seq 500); do ls '" + t +
                            "'/*/mastkatt.mod >/dev/null 2>&1 && break; sleep 0.01; done; " +
                            "kill -" + signal + " $pid; wait $pid",
                        here.path());
    // The shell reports a death by signal N as 128 + N: 130 for INT (2) and 143 for TERM (15).
    EXPECT_EQ(run.status, std::string(signal) == "INT" ? 130 : 143) << run.err;
    EXPECT_TRUE(isEmpty(here.path()));
    EXPECT_TRUE(isEmpty(tmp.path())) << signal;
  }
}

TEST(Cli, FatalStopsTwoAndHundredNameTheFileAndTheDirectoryAndWhatTheDemoLeft) {
  struct Case {
    const char* spoil;  // shell commands on the copy of the data files
    int status;
    const char* says;
    const char* left;  // the scratch files named as left, or nullptr: no such line
  };
  for (Case c :
       {Case{"rm D/gljus.sci", 2, "found no file gljus.sci in ", "brattwur.st1, brattwur.st2 in "},
        Case{"rm D/ppoints.dat", 2, "found no file ppoints.dat in ",
             "saurkrau.t, brattwur.st1, brattwur.st2 in "},
        // The bump map has read its tables when it finds the relief short.
        Case{"truncate -s 100 D/bmap.sci", 100, "bmap.sci in ", nullptr}}) {
    TempDir here;
    fs::create_directory(here / "D");
    testing_support::copyData(here / "D");
    // The && keeps the program from running on good data when the spoiling command itself fails.
    auto run =
        runShell(std::string(c.spoil) + " && $PLIM --headless --seed 1 --dir D", here.path());
    EXPECT_EQ(run.status, c.status) << c.spoil;
    // The directory is given as the relative D, but the message must name it by its full path.
    std::string says = std::string(c.says) + (here / "D").string();
    EXPECT_NE(run.err.find(says), std::string::npos) << c.spoil << ": " << run.err;
    const size_t line = run.err.find("ended early and left its scratch files ");
    if (!c.left) {
      EXPECT_EQ(line, std::string::npos) << c.spoil << ": " << run.err;
      continue;
    }
    // Every file the demo wrote and left is named: the tables it had not read yet, and the
    // module, which every run leaves.
    std::string left = std::string(c.left) + (here / "D").string() +
                       " (and, as every run does, its module mastkatt.mod)";
    // The search starts at the sentence found above, so the names must come after it. If that
    // sentence is missing, line is npos and this search fails as well.
    EXPECT_NE(run.err.find(left, line), std::string::npos) << c.spoil << ": " << run.err;
  }
}

}  // namespace
