// The outputs of a headless run, on the binary: what may be written, what is left on disk after
// every way a run ends (done, refused, failed, interrupted, out of space), and nothing else.
//
// Each case runs in a fresh directory T with a copy of the data files in T/D; the command is
// `plim --headless --seed 1 --dir D ARGS` run by the shell in T, after the case's set-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "support/run_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Names = std::set<std::string>;

using testing_support::slurp;
using Result = testing_support::BinaryRun;

Result shell(const std::string& script, const fs::path& cwd) {
  return testing_support::runShell(script, cwd);
}

// Every name under `dir`, relative, with a mark for what is not a regular file (a slash for a
// directory, (c) a device, (l) a link, (p) a named pipe); D's data files aside.
Names leftIn(const fs::path& dir) {
  Names names;
  Names data;
  for (const auto& e : fs::directory_iterator(testing_support::dataDir()))
    data.insert("D/" + e.path().filename().string());
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = it->path().lexically_relative(dir).string();
    switch (fs::symlink_status(it->path()).type()) {
      case fs::file_type::directory:
        rel += "/";
        break;
      case fs::file_type::character:
        rel += "(c)";
        break;
      case fs::file_type::symlink:
        rel += "(l)";
        break;
      case fs::file_type::fifo:
        rel += "(p)";
        break;
      case fs::file_type::socket:
        rel += "(s)";
        break;
      default:
        break;
    }
    if (!data.count(rel) && rel != "D/") names.insert(rel);
  }
  return names;
}

std::string listed(const Names& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return "{" + s + "}";
}

struct Case {
  std::string what;   // the fault the row shows
  std::string setup;  // shell commands run in T first
  std::string args;   // after --headless --seed 1 --dir D; or "!" and a whole shell command
  int status;
  Names left;        // every name left in T besides D's data files
  std::string says;  // a part of the error output
  // The run stops at a point of the demo the row cannot fix (a failed write, a full disk): D's
  // module and scratch files are then the demo's business, not listed in `left`, and every
  // scratch file left must be named on stderr.
  bool early = false;
  // Files the set-up wrote "previous" into that must hold it still (nothing was replaced);
  // names in `left` not listed here hold something else.
  Names previous = {};
  // D's module and scratch files are the demo's business and not looked at (a run ended at
  // once by a second signal says nothing about them).
  bool outsideD = false;
  // A text the error output must not hold.
  std::string never = {};
};

class Outputs : public ::testing::Test {
 protected:
  void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      TempDir t;
      fs::create_directory(t / "D");
      testing_support::copyData(t / "D");
      // A set-up this machine cannot do (mknod needs root) skips its row, said in the log.
      if (!c.setup.empty() && shell(c.setup, t.path()).status != 0) {
        std::cout << "[ skipped  ] " << c.what << ": cannot " << c.setup << "\n";
        continue;
      }
      std::string command = c.args.rfind('!', 0) == 0
                                ? c.args.substr(1)
                                : "$PLIM --headless --seed 1 --dir D " + c.args;
      Result r = shell(command, t.path());
      EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
      Names left = leftIn(t.path());
      if (c.outsideD)
        for (const char* name : {"saurkrau.t", "brattwur.st1", "brattwur.st2", "mastkatt.mod"})
          left.erase("D/" + std::string(name));
      for (const std::string& name : left)
        if (fs::is_regular_file(t / name) && name.rfind("D/", 0) != 0) {
          EXPECT_EQ(slurp(t / name) == "previous\n", c.previous.count(name) == 1)
              << c.what << ": " << name << " "
              << (c.previous.count(name) ? "was replaced" : "was not written");
        }
      if (c.early) {
        for (const char* name : {"saurkrau.t", "brattwur.st1", "brattwur.st2"})
          if (left.erase("D/" + std::string(name)) > 0) {
            EXPECT_NE(r.err.find("left its scratch files"), std::string::npos) << c.what;
            EXPECT_NE(r.err.find(name), std::string::npos) << c.what << ": " << r.err;
          }
        left.erase("D/mastkatt.mod");
      }
      EXPECT_EQ(listed(left), listed(c.left)) << c.what << "\n" << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
      if (!c.never.empty()) {
        EXPECT_EQ(r.err.find(c.never), std::string::npos) << c.what << ": " << r.err;
      }
      // The data files are never touched (one a case removes aside or replaces).
      for (const auto& e : fs::directory_iterator(testing_support::dataDir())) {
        fs::path copy = t / "D" / e.path().filename();
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(copy, ec)) &&
            fs::file_size(copy, ec) == fs::file_size(e.path())) {
          EXPECT_TRUE(slurp(copy) == slurp(e.path())) << c.what << ": " << e.path().filename();
        }
      }
    }
  }
};

const Names kModule = {"D/mastkatt.mod"};
Names with(Names a, const Names& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST_F(Outputs, NothingButARegularFileOrAFreeNameIsWritten) {
  runCases({
      {"a device", "mknod full c 1 7", "--wav full", 73, {"full(c)"}, "full is a device"},
      {"a device node", "mknod null c 1 3", "--video null", 73, {"null(c)"}, "null is a device"},
      {"a link to a stream",
       "ln -s /proc/self/fd/1 out",
       "--shot 100:out",
       73,
       {"out(l)"},
       "out is a symbolic link"},
      {"a dangling link",
       "ln -s nowhere out",
       "--music-trace out",
       73,
       {"out(l)"},
       "out is a symbolic link"},
      {"a named pipe", "mkfifo pipe", "--wav pipe", 73, {"pipe(p)"}, "pipe is a named pipe"},
      {"a directory", "mkdir sub", "--wav sub", 73, {"sub/"}, "sub is a directory"},
      {"a directory's name", "", "--wav sub/", 73, {}, "names a directory"},
      {"an existing file is replaced", "echo old >a.wav", "--wav a.wav", 0,
       with({"a.wav"}, kModule), ""},
  });
}

TEST_F(Outputs, EachOutputHasItsOwnNameApartFromTheDemos) {
  runCases({
      {"wav and video on one name", "", "--wav o1 --video o1", 73, {}, "both name"},
      {"shot and wav", "", "--shot 100:o3 --wav o3", 73, {}, "both name"},
      {"wav and trace", "", "--wav o2 --music-trace o2", 73, {}, "both name"},
      {"one name spelled two ways",
       "mkdir sub",
       "--wav sub/../o4 --music-trace o4",
       73,
       {"sub/"},
       "both name"},
      {"two shots", "", "--shot 100:p.png --shot 200:p.png", 73, {}, "both name"},
      {"a name that was once a temporary name is just a name", "",
       "--wav o7.wav --shot 100:o7.wav.part", 0, with({"o7.wav", "o7.wav.part"}, kModule), ""},
      {"plim's temporary names", "", "--wav .plim-abc", 73, {}, "temporary files"},
      {"a file and --frames", "", "--wav fr --frames fr", 73, {}, "both name"},
      {"a frame's name in --frames",
       "mkdir fr",
       "--frames fr --shot 100:fr/000100.png",
       73,
       {"fr/"},
       "--frames gives"},
      {"a data file", "", "--music-trace D/gask.pcx", 73, {}, "demo's own file gask.pcx"},
      {"a data file under --wav", "", "--wav D/gask.pcx", 73, {}, "demo's own file"},
      {"a data file under --shot", "", "--shot 1:D/gask2b.pal", 73, {}, "demo's own file"},
      {"a scratch file", "", "--music-trace D/saurkrau.t", 73, {}, "saurkrau.t"},
      {"a scratch file's name for --frames", "", "--frames D/saurkrau.t", 73, {}, "saurkrau.t"},
      {"the module, in capitals", "", "--wav D/MASTKATT.MOD", 73, {}, "mastkatt.mod"},
      {"the demo's directory, spelled otherwise",
       "",
       "--wav ./D/brattwur.st1",
       73,
       {},
       "brattwur.st1"},
  });
}

TEST_F(Outputs, AFailedRunNamesNoOutputAndLeavesNoTemporaryFile) {
  const Names scratch = {"D/brattwur.st1", "D/brattwur.st2"};
  runCases({
      {"run-time error 2 after the title part's picture went missing", "rm D/gljus.sci",
       "--wav a.wav --music-trace t.txt --shot 50:s.png --frames fr", 2, with(scratch, kModule),
       "found no file gljus.sci in"},
  });
}

TEST_F(Outputs, NamesUpToTheLimitWork) {
  std::string n255(255, 'a'), n254(254, 'b'), n256(256, 'c');
  runCases({
      {"255 and 254 bytes", "", "--shot 100:" + n255 + " --wav " + n254, 0,
       with({n255, n254}, kModule), ""},
      {"256 bytes, refused before the show",
       "",
       "--shot 100:" + n256,
       73,
       {},
       "File name too long"},
  });
}

TEST_F(Outputs, AShotThatWasNotTakenMakesTheStatusNonZeroAndTheRestIsKept) {
  runCases({
      {"the show ended at Esc before the shot", "", "--esc-at 1800 --shot 2000:s.png --wav a.wav",
       1, with({"a.wav"}, kModule), "was not taken"},
      {"the last tick of the show is taken", "", "--shot 2275:s.png", 0, with({"s.png"}, kModule),
       ""},
  });
}

TEST_F(Outputs, SignalsAndClosedPipesEndTheRunWithTheUsualStatusAndRemoveTemporaries) {
  const Names scratch = {"D/saurkrau.t", "D/brattwur.st1", "D/brattwur.st2"};
  // The run is stopped once its temporary files exist, early in the show.
  auto stopped = [](const char* signal) {
    return std::string(
               "set -m; $PLIM --headless --seed 1 --dir D --wav a.wav --video v.mp4 "
               "--music-trace t.txt --shot 2000:s.png --frames fr & pid=$!; "
               "for i in $(seq 500); do [ -e D/mastkatt.mod ] && break; sleep 0.01; done; "
               "kill -") +
           signal + " $pid; wait $pid";
  };
  runCases({
      {"SIGINT", "", "!" + stopped("INT"), 130, with(scratch, kModule), "left its scratch files"},
      {"SIGTERM", "", "!" + stopped("TERM"), 143, with(scratch, kModule), "left its scratch files"},
      {"SIGTERM to the window",
       "",
       "!set -m; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $PLIM --seed 1 --dir D --start 20 "
       "--wav a.wav --music-trace t.txt --shot 2000:s.png & pid=$!; "
       "for i in $(seq 1000); do [ -e D/mastkatt.mod ] && [ ! -e D/saurkrau.t ] && break; "
       "sleep 0.01; done; "
       "kill -TERM $pid; wait $pid",
       143,
       {"D/brattwur.st1", "D/brattwur.st2", "D/mastkatt.mod"},
       "left its scratch files"},
      {"standard output on a full device",
       "mknod full c 1 7",
       "--wav a.wav >full",
       73,
       {"full(c)"},
       "cannot write the standard output: No space"},
      // The reader goes away at the first line; the next one, the closing line, meets a
      // closed pipe.
      {"SIGPIPE", "",
       "--start 120 --wav a.wav --video v.mp4 --music-trace t.txt | head -c1; "
       "exit ${PIPESTATUS[0]}",
       141, kModule, ""},
  });
}

// Waits (up to 10 s) until the shell's condition holds, in the background run's script.
std::string until(const std::string& condition) {
  return "for i in $(seq 1000); do " + condition + " && break; sleep 0.01; done; ";
}

TEST_F(Outputs, EveryWayOutRemovesTheTemporariesWithTheStatusOfItsCause) {
  const Names scratch = {"D/saurkrau.t", "D/brattwur.st1", "D/brattwur.st2"};
  // Stopped by a signal once its temporary files exist, early in the show; job control on, so
  // that the job started with & keeps SIGINT and SIGQUIT as at a terminal.
  auto stopped = [](const char* signal, const std::string& then = "") {
    return "set -m; echo previous >prev.wav; $PLIM --headless --seed 1 --dir D --wav prev.wav "
           "--video v.mp4 --music-trace t.txt --shot 2000:s.png --frames fr & pid=$!; " +
           until("[ -e D/mastkatt.mod ]") + "kill -" + signal + " $pid; " + then + "wait $pid";
  };
  std::vector<Case> cases;
  for (auto [signal, status] : std::vector<std::pair<const char*, int>>{
           {"HUP", 129}, {"QUIT", 131}, {"USR1", 138}, {"USR2", 140}, {"ALRM", 142}})
    cases.push_back({std::string("SIG") + signal,
                     "",
                     "!" + stopped(signal),
                     status,
                     with(with(scratch, kModule), {"prev.wav"}),
                     "left its scratch files",
                     false,
                     {"prev.wav"}});
  cases.push_back({"a second signal right after the first leaves no frames directory",
                   "",
                   "!" + stopped("INT", "kill -INT $pid; "),
                   130,
                   {"prev.wav"},
                   "",
                   false,
                   {"prev.wav"},
                   true});
  cases.push_back(
      {"SIGHUP to a first run from a directory without data files: its private "
       "directory goes too",
       "mkdir tmp empty",
       "!set -m; cd empty; TMPDIR=$PWD/../tmp $PLIM --headless --seed 1 --wav a.wav & "
       "pid=$!; " +
           until("ls ../tmp/*/mastkatt.mod >/dev/null 2>&1") + "kill -HUP $pid; wait $pid",
       129,
       {"empty/", "tmp/"},
       ""});
  // Without job control a script's background job starts with SIGINT ignored: plim leaves it
  // so (as sleep does) and plays on.
  cases.push_back({"SIGINT the parent ignored stays ignored", "",
                   "!$PLIM --headless --seed 1 --dir D --wav a.wav & pid=$!; " +
                       until("[ -e D/mastkatt.mod ]") + "kill -INT $pid; wait $pid",
                   0, with({"a.wav"}, kModule), ""});
  runCases(cases);
}

// All or nothing: a run that fails at its end renames no output, and every earlier file keeps
// its content; a run that completes replaces them all.
TEST_F(Outputs, OutputsGetTheirNamesAllOrNone) {
  // A run long enough to change things under it: a whole video.
  const std::string run =
      "echo previous >prev.wav; $PLIM --headless --seed 1 --dir D --video-size 640x400 "
      "--wav prev.wav --video v.mp4 ";
  runCases({
      {"the trace's name becomes a directory during the run",
       "",
       "!" + run + "--music-trace t.txt & pid=$!; " + until("[ -e D/mastkatt.mod ]") +
           "mkdir t.txt; wait $pid",
       73,
       with({"prev.wav", "t.txt/"}, kModule),
       "t.txt: it is now a directory",
       false,
       {"prev.wav"}},
      {"a frame's name is taken by a directory during the run",
       "",
       "!" + run + "--start 100 --frames fx & pid=$!; " +
           until("[ -e D/mastkatt.mod ] && [ -d fx ]") + "mkdir fx/000300.png; wait $pid",
       73,
       with({"prev.wav", "fx/", "fx/000300.png/"}, kModule),
       "this run did not write",
       false,
       {"prev.wav"}},
      {"a completed run replaces every earlier file", "echo previous >t.txt",
       "!" + run + "--music-trace t.txt", 0, with({"prev.wav", "t.txt", "v.mp4"}, kModule), ""},
  });
}

// Signals from the closing line on, one or again and again, while the outputs get their names:
// either the run says it was stopped and left nothing, or it says it completed (0) and every
// output is in place.
TEST_F(Outputs, ASignalAtTheEndGivesTheStatusOfWhatIsOnDisk) {
  int completed = 0, stopped = 0;
  // The run plays about 1.8 s once its frames directory is there; the signals begin at
  // moments around its end (where they land depends on the machine's speed).
  std::vector<std::string> kills;
  for (const char* wait : {"1.0", "1.5", "1.65", "1.75", "1.85"})
    kills.push_back(until("[ -d fr ]") + "sleep " + wait +
                    "; while kill -INT $pid 2>/dev/null; do sleep 0.001; done");
  kills.push_back(until("grep -q 'this was' out.txt") + "kill -INT $pid");
  kills.push_back(until("grep -q 'this was' out.txt") +
                  "while kill -TERM $pid 2>/dev/null; do :; done");
  for (const std::string& kill : kills) {
    TempDir t;
    fs::create_directory(t / "D");
    testing_support::copyData(t / "D");
    Result r = shell(
        "set -m; echo previous >prev.wav; $PLIM --headless --seed 1 --dir D "
        "--start 100 --wav prev.wav --music-trace t.txt --frames fr >out.txt & pid=$!; " +
            kill + "; wait $pid",
        t.path());
    Names left = leftIn(t.path());
    for (const char* name :
         {"D/mastkatt.mod", "D/saurkrau.t", "D/brattwur.st1", "D/brattwur.st2", "out.txt"})
      left.erase(name);
    bool hidden = false;
    for (const std::string& name : left)
      hidden = hidden || name.find("/.plim-") != std::string::npos || name.rfind(".plim-", 0) == 0;
    EXPECT_FALSE(hidden) << kill << ": " << listed(left);
    if (r.status == 0) {
      ++completed;
      EXPECT_NE(slurp(t / "prev.wav"), "previous\n") << kill;
      EXPECT_TRUE(fs::exists(t / "t.txt")) << kill;
      EXPECT_TRUE(fs::exists(t / "fr" / "000000.png")) << kill;
    } else {
      ++stopped;
      EXPECT_TRUE(r.status == 130 || r.status == 143) << kill << ": " << r.status << r.err;
      EXPECT_EQ(listed(left), "{prev.wav}") << kill << "\n" << r.err;
      EXPECT_EQ(slurp(t / "prev.wav"), "previous\n") << kill;
    }
  }
  std::cout << "[ outcomes ] " << completed << " completed, " << stopped << " stopped\n";
}

// --frames never mixes two runs' frames, nor takes a user's file for one of them. From
// --start 125 the run shows one frame, 000000.png.
TEST_F(Outputs, FramesGoIntoANewOrEmptyDirectoryOrReplaceAnEarlierRunsFrames) {
  const std::string frames = "--start 125 --frames fr";
  runCases({
      {"an empty directory", "mkdir fr", frames, 0, with({"fr/", "fr/000000.png"}, kModule), ""},
      {"a user's file there",
       "mkdir fr && echo previous >fr/notes.txt",
       frames,
       73,
       {"fr/", "fr/notes.txt"},
       "holds notes.txt, which is not a frame of plim's",
       false,
       {"fr/notes.txt"}},
      {"an earlier run's frames, not to be replaced",
       "mkdir fr && echo previous >fr/000005.png",
       frames,
       73,
       {"fr/", "fr/000005.png"},
       "give --replace-frames",
       false,
       {"fr/000005.png"}},
      {"an earlier run's frames replaced: none of them is left",
       "mkdir fr && for n in 000000 000005 1000000; do echo previous >fr/$n.png; done",
       frames + " --replace-frames", 0, with({"fr/", "fr/000000.png"}, kModule), ""},
      {"--replace-frames and a user's file there",
       "mkdir fr && echo previous >fr/00001.png",
       frames + " --replace-frames",
       73,
       {"fr/", "fr/00001.png"},
       "not a frame of plim's",
       false,
       {"fr/00001.png"}},
      {"a frame's name that is a directory",
       "mkdir -p fr/000001.png",
       frames + " --replace-frames",
       73,
       {"fr/", "fr/000001.png/"},
       "not a frame of plim's"},
  });
}

// One run at a time in a demo directory, with two processes (or six) on it.
TEST_F(Outputs, ASecondRunOnADirectoryInUseIsToldWhichRunHoldsItAndTouchesNothing) {
  // The first run plays long enough (a whole video) for the second to meet it.
  const std::string first =
      "$PLIM --headless --seed 1 --dir D --video-size 640x400 --video a.mp4 & pid=$!; " +
      until("[ -e D/.plim-lock ] && [ -e D/mastkatt.mod ]") + "ino=$(stat -c %i D/.plim-lock); ";
  // The second: refused, the holder named, the lock file the same; then the first completes.
  const std::string second =
      "$PLIM --headless --seed 1 --dir D --wav b.wav 2>b.err; s=$?; cat b.err >&2; "
      "grep -q \"process $pid, started \" b.err || exit 99; "
      "[ \"$(stat -c %i D/.plim-lock)\" = \"$ino\" ] || exit 98; ";
  runCases({
      {"a second headless run", "", "!" + first + second + "wait $pid || exit 97; exit $s", 75,
       with({"a.mp4", "b.err"}, kModule), "is in use by another plim run"},
      {"a render while the window plays from the same directory",
       "",
       "!set -m; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $PLIM --seed 1 --dir D --start 20 & "
       "pid=$!; " +
           until("[ -e D/.plim-lock ] && [ -e D/mastkatt.mod ]") +
           "ino=$(stat -c %i D/.plim-lock); " + second + "kill -TERM $pid; wait $pid; exit $s",
       75,
       {"b.err"},
       "is in use by another plim run",
       false,
       {},
       true},
      {"a run killed outright leaves its lock file but not its lock",
       "",
       "!set -m; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $PLIM --seed 1 --dir D --start 20 & "
       "pid=$!; " +
           until("[ -e D/.plim-lock ]") +
           "kill -KILL $pid; wait $pid; [ -e D/.plim-lock ] || exit 99; "
           "$PLIM --headless --seed 1 --dir D --start 125 --wav b.wav",
       0,
       {"b.wav"},
       "",
       false,
       {},
       true},
      {"two first runs without --dir from a directory without data files, at once",
       "mkdir e tmp",
       "!cd e; export TMPDIR=$PWD/../tmp; $PLIM --headless --seed 1 --wav a.wav & p=$!; "
       "$PLIM --headless --seed 1 --wav b.wav; s=$?; wait $p || exit 99; cmp a.wav b.wav && "
       "exit $s",
       0,
       {"e/", "e/a.wav", "e/b.wav", "tmp/"},
       ""},
      {"a link in the lock file's place",
       "ln -s nowhere D/.plim-lock",
       "",
       73,
       {"D/.plim-lock(l)"},
       "a link stands there"},
      // Each run either plays alone and writes the WAV every run writes, or is refused.
      {"six runs at once on one directory", "mkdir R && cp D/* R/",
       "!$PLIM --headless --seed 1 --dir R --wav ref.wav 2>/dev/null || exit 99; "
       "for i in 1 2 3 4 5 6; do $PLIM --headless --seed 1 --dir D --wav w$i.wav 2>e$i & "
       "p[$i]=$!; done; played=0; "
       "for i in 1 2 3 4 5 6; do wait ${p[$i]}; s=$?; "
       "if [ $s = 0 ]; then cmp ref.wav w$i.wav || exit 98; played=$((played+1)); "
       "elif [ $s = 75 ]; then grep -q 'in use by another plim run' e$i || exit 97; "
       "else cat e$i >&2; exit $s; fi; rm -f e$i w$i.wav; done; "
       "[ $played -ge 1 ] || exit 96; rm ref.wav; rm -r R",
       0, kModule, ""},
  });
}

// A data file the demo cannot read is named, with the system's reason, before the show; as
// root, the unreadable file is tried by an unprivileged user (root reads it anyway).
TEST_F(Outputs, AnotherUsersLockFileIsToldNotPassedBy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user's";
  runCases({
      {"left by another user's killed run",
       "chmod 755 . && chmod 777 D && echo 1 1 >D/.plim-lock",
       "!setpriv --reuid=65534 --regid=65534 --clear-groups $PLIM --headless --seed 1 --dir D",
       73,
       {"D/.plim-lock"},
       "another user's"},
  });
}

TEST_F(Outputs, AnUnreadableDataFileIsNamedBeforeTheShow) {
  const bool root = geteuid() == 0;
  const std::string asUser =
      root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : std::string();
  const std::string opened = root ? "chmod 755 . && chmod 777 D && " : "";
  runCases({
      {"mode 000",
       opened + "chmod 000 D/gask.pcx",
       "!" + asUser + "$PLIM --headless --seed 1 --dir D",
       66,
       {},
       "gask.pcx in --dir",
       false,
       {},
       false,
       "Runtime error"},
      {"a named pipe",
       "rm D/gask.pcx && mkfifo D/gask.pcx",
       "",
       66,
       {"D/gask.pcx(p)"},
       "gask.pcx in --dir"},
      {"a device",
       "rm D/bmap.sci && mknod D/bmap.sci c 1 3",
       "",
       66,
       {"D/bmap.sci(c)"},
       "bmap.sci in --dir"},
      {"a directory",
       "rm D/gljus.sci && mkdir D/gljus.sci",
       "",
       66,
       {"D/gljus.sci/"},
       "cannot be read: it is a directory"},
      {"a socket",
       "rm D/puv.dat && python3 -c \"import socket; "
       "socket.socket(socket.AF_UNIX).bind('D/puv.dat')\"",
       "",
       66,
       {"D/puv.dat(s)"},
       "cannot be read: it is a socket"},
      {"a link loop",
       "rm D/ppoints.dat && ln -s ppoints.dat D/ppoints.dat",
       "",
       66,
       {"D/ppoints.dat(l)"},
       "ppoints.dat in --dir"},
      {"4 GiB and 48 bytes (sparse)",
       "truncate -s 4294967344 D/bmap.sci",
       "",
       66,
       {},
       "it is 4294967344 bytes, more than a DOS file can hold"},
      {"in the current directory, without --dir",
       "rm D/gask.pcx && mkfifo D/gask.pcx",
       "!cd D && $PLIM --headless --seed 1",
       66,
       {"D/gask.pcx(p)"},
       "gask.pcx in the current directory"},
  });
}

// "Left its scratch files" only when this run's demo left them.
TEST_F(Outputs, TheScratchFilesLineOnlyWhenThisRunLeftThem) {
  runCases({
      {"the window never opened: a stale scratch file from before is not this run's",
       "echo previous >D/saurkrau.t",
       "!DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11 $PLIM --dir D",
       69,
       {"D/saurkrau.t"},
       "",
       false,
       {"D/saurkrau.t"},
       false,
       "scratch"},
      {"a run to the end leaves none",
       "",
       "--wav a.wav",
       0,
       with({"a.wav"}, kModule),
       "",
       false,
       {},
       false,
       "scratch"},
      {"a stale one the run replaced and read",
       "echo previous >D/saurkrau.t",
       "--start 125",
       0,
       kModule,
       "",
       false,
       {},
       false,
       "scratch"},
  });
}

// The progress bar on a terminal 40 columns wide: every redraw (the text between two carriage
// returns that ends by clearing the rest of the line) fits one line.
TEST_F(Outputs, TheProgressBarFitsANarrowTerminal) {
  // The bar measures the terminal it draws on: the case needs a pseudo-terminal (a chroot
  // without /dev/pts has none).
  TempDir probe;
  if (shell("script -qec true /dev/null", probe.path()).status != 0)
    GTEST_SKIP() << "no pseudo-terminal here for script(1)";
  runCases({
      {"40 columns", "",
       "!script -qfec \"stty cols 40; $PLIM --headless --seed 1 --dir D --start 60\" /dev/null "
       ">tty.txt && tr '\\r' '\\n' <tty.txt | grep -a '\\[K$' | sed 's/.\\[K$//' >bars.txt && "
       "grep -q 'story  .*%' bars.txt && "
       "awk 'length > 39 { print \"too long: \" $0 > \"/dev/stderr\"; bad = 1 } END { exit bad }' "
       "bars.txt && rm tty.txt bars.txt",
       0, kModule, ""},
  });
}

TEST_F(Outputs, ClosedStandardStreamsNeverBecomeOutputs) {
  TempDir t;
  fs::create_directory(t / "D");
  testing_support::copyData(t / "D");
  Result r =
      shell("$PLIM --headless --seed 1 --dir D --wav a.wav --music-trace t.txt >&- 2>&-", t.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(slurp(t / "a.wav").substr(0, 4), "RIFF");
  std::string trace = slurp(t / "t.txt");
  EXPECT_GT(trace.size(), 1000u);
  EXPECT_EQ(trace.find("plim"), std::string::npos);
  EXPECT_EQ(trace.find("this was"), std::string::npos);
}

// A full disk and a read-only one: small file systems of the test's own, mounted in a mount
// namespace of its own (needs root; skipped otherwise).
TEST_F(Outputs, AFullDiskIsFoundAtTheFailedWriteInTheSystemsWords) {
  TempDir probe;
  if (shell("unshare -m sh -c 'mount -t tmpfs -o size=16k tmpfs .'", probe.path()).status != 0)
    GTEST_SKIP() << "no mount namespace with tmpfs here";
  const Names mount = {"m/"};
  auto inFull = [&](const std::string& args, const std::string& check) {
    return "unshare -m bash -c 'mkdir m && mount -t tmpfs -o size=16k tmpfs m && "
           "$PLIM --headless --seed 1 --dir D " +
           args + "; s=$?; " + check + "; exit $s'";
  };
  const std::string empty = "[ -z \"$(ls -A m)\" ] || { echo left: $(ls -A m) >&2; exit 99; }";
  // The video's index moves to the front of the file at its end, which takes a few pages more
  // than the file: the disk is filled to a page less than the whole video (measured first).
  const std::string video = "$PLIM --headless --seed 1 --dir D --start 120 --video ";
  const std::string fullAtTheEnd =
      "mkdir probe && " + video +
      "probe/v.mp4 >/dev/null 2>&1 && "
      "pages=$(( $(stat -c %s probe/v.mp4) / 4096 - 1 )) && rm -r probe && "
      "echo previous >prev.wav && unshare -m bash -c 'mkdir m && mount -t tmpfs -o size=2m tmpfs m "
      "&& head -c $(( (512 - '$pages') * 4096 )) /dev/zero >m/fill && " +
      video + "m/v.mp4 --wav prev.wav; s=$?; rm m/fill; " + empty + "; exit $s'";
  runCases({
      {"--wav", "", "!" + inFull("--wav m/a.wav", empty), 73, mount, "No space left on device",
       true},
      {"--video", "", "!" + inFull("--video m/v.mp4", empty), 73, mount, "No space left on device",
       true},
      {"--music-trace", "", "!" + inFull("--music-trace m/t.txt", empty), 73, mount,
       "No space left on device", true},
      {"--frames", "", "!" + inFull("--frames m/fr", empty), 73, mount, "No space left on device",
       true},
      {"--shot", "", "!" + inFull("--shot 0:m/s.png --wav m/a.wav", empty), 73, mount,
       "No space left on device", true},
      {"a full disk at the video's end: the WAV written before it is not renamed",
       "",
       "!" + fullAtTheEnd,
       73,
       {"m/", "prev.wav"},
       "No space left on device",
       true,
       {"prev.wav"}},
      {"--frames on a read-only disk",
       "",
       "!unshare -m bash -c 'mkdir m && mount -t tmpfs -o ro tmpfs m && "
       "$PLIM --headless --seed 1 --dir D --frames m/fr'",
       73,
       {"m/"},
       "Read-only file system"},
  });
}

TEST_F(Outputs, WithoutACardTheWavIsSilenceAsLongAsTheShow) {
  TempDir t;
  fs::create_directory(t / "D");
  testing_support::copyData(t / "D");
  Result r = shell(
      "$PLIM --headless --seed 1 --dir D --gus none --wav quiet.wav && "
      "$PLIM --headless --seed 1 --dir D --wav sound.wav",
      t.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string quiet = slurp(t / "quiet.wav"), sound = slurp(t / "sound.wav");
  ASSERT_GT(quiet.size(), 44u);
  double quietSeconds = (quiet.size() - 44) / 4 / 44100.0;
  double soundSeconds = (sound.size() - 44) / 4 / 44100.0;
  EXPECT_NEAR(quietSeconds, soundSeconds, 0.1);
  EXPECT_EQ(quiet.find_first_not_of('\0', 44), std::string::npos);
}

}  // namespace
