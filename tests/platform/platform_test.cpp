// The run time's file, memory and fatal-stop services over DOS, and their error tests.
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "support/bound_machine.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::TempDir;

// Results copied out of the machine, which is gone once runProgram returns.
struct Run {
  int exitCode;
  std::vector<std::string> console;
};

Run runProgram(pc::Config config, const std::function<void()>& program,
               pc::Dos::FaultHook hook = nullptr) {
  // The demo functions work on whichever machine is bound, so the binding has to last for the
  // whole run.
  testing_support::BoundMachine<> m(std::move(config));
  // Installed before the run, so that the hook sees the program's first DOS operation as well.
  if (hook) m->dos().setFaultHook(std::move(hook));
  // A fatal stop ends the program early, yet run still returns here, with the error number as its
  // exit code.
  const int exitCode = m.run(program);
  return {exitCode, m.console};
}

bool isErrorLine(const std::string& line, int number) {
  // The whole line must match: a segment and an offset of four upper-case hex digits each, and the
  // closing full stop.
  return std::regex_match(line, std::regex("Runtime error " + std::to_string(number) +
                                           " at [0-9A-F]{4}:[0-9A-F]{4}\\."));
}

TEST(Files, RecordsRoundTripWithSeekAndSize) {
  TempDir dir;
  auto run = runProgram({.dir = dir.path()}, [] {
    demo::File f;
    demo::createFile(f, "table.dat");
    const char text[] = "abcdefghijkl";
    demo::writeFile(f, text, 12);
    demo::closeFile(f);
    // Reopened with records of 6 bytes, so size, seek and read count records: 12 bytes make 2, and
    // record 1 starts at byte 6, the letter g. The file was created without a record size and its
    // write counted single bytes.
    demo::openFile(f, "table.dat", 6);
    EXPECT_EQ(demo::fileSize(f), 2u);
    demo::seekFile(f, 1);
    // The read fills six bytes; the seventh stays zero and ends the string.
    char got[7] = {};
    demo::readFile(f, got, 1);
    EXPECT_STREQ(got, "ghijkl");
    demo::closeFile(f);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.read("table.dat"), "abcdefghijkl");
}

TEST(Files, CreateReplacesAndDeleteWorksOnAnOpenFile) {
  TempDir dir;
  dir.write("old.t", std::string(100, 'x'));
  auto run = runProgram({.dir = dir.path()}, [] {
    demo::File f;
    demo::createFile(f, "old.t");
    // The 100 bytes that were there before are gone as soon as the file is created.
    EXPECT_EQ(demo::fileSize(f), 0u);
    demo::closeFile(f);
    demo::openFile(f, "old.t");
    demo::deleteFile(f);
    // Closing after the delete must still succeed; an error in either call would show as a nonzero
    // exit code.
    demo::closeFile(f);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "old.t"));
}

TEST(Files, EachFailureEndsWithItsNumber) {
  TempDir dir;
  dir.write("short.dat", "12345");
  struct Case {
    const char* what;
    pc::Config config;
    std::function<void()> program;
    int number;
  };
  std::vector<Case> cases = {
      {"missing file",
       {.dir = dir.path()},
       [] {
         demo::File f;
         demo::openFile(f, "nothere.dat");
       },
       2},
      {"short read",
       {.dir = dir.path()},
       [] {
         demo::File f;
         demo::openFile(f, "short.dat");
         char buf[10];
         // The file has 5 bytes of the 10 asked for. A partial read counts as a failure here, not
         // as a shorter result.
         demo::readFile(f, buf, 10);
       },
       100},
      {"full disk",
       {.dir = dir.path(), .diskFreeBytes = 1000},
       [] {
         demo::File f;
         demo::createFile(f, "big.dat");
         static char buf[4000];
         demo::writeFile(f, buf, 4000);
       },
       101},
      {"exhausted heap",
       {.dir = dir.path(), .heapBytes = 100000},
       [] {
         demo::allocate(64000);
         // The first block leaves 36,000 of the 100,000 bytes, too few for a second one.
         demo::allocate(64000);
       },
       203},
      {"block given back with another size",
       {.dir = dir.path()},
       [] {
         void* b = demo::allocate(100);
         // Sizes of 99 and 100 both round up to seven 16-byte paragraphs, so the error shows that
         // the exact byte count is compared.
         demo::release(b, 99);
       },
       204},
  };
  for (const Case& c : cases) {
    auto run = runProgram(c.config, c.program);
    EXPECT_EQ(run.exitCode, c.number) << c.what;
    // The error line must be the only console output, printed once.
    ASSERT_EQ(run.console.size(), 1u) << c.what;
    EXPECT_TRUE(isErrorLine(run.console[0], c.number)) << c.what << ": " << run.console[0];
  }
  // The disk-full case left the partial file behind, as DOS would; nothing else was made.
  EXPECT_TRUE(std::filesystem::exists(dir / "big.dat"));
}

TEST(Files, NamesCannotLeaveTheDirectory) {
  TempDir dir;
  for (const char* name :
       {"../escape.t", "sub/file.t", "/etc/passwd", "averylongname.dat", "a.b.c", ""}) {
    pc::Machine m(pc::Config{.dir = dir.path()});
    int handle = 0;
    // DOS is called directly, so the error code comes back instead of ending a program. Refused
    // are names with a path separator, a base name over 8 characters, a second dot or no
    // characters.
    EXPECT_EQ(m.dos().create(name, handle), 3) << name;
    EXPECT_EQ(m.dos().open(name, handle), 3) << name;
  }
  // A refused name must not create a file under some shortened form either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Files, AFileLargerThanDosHoldsIsNotTakenForASmallerOne) {
  TempDir dir;
  // Sparse: 4 GiB and 48 bytes, whose size taken modulo 2^32 would be 48.
  dir.write("big.sci", "");
  dir.write("edge.sci", "");
  std::filesystem::resize_file(dir / "big.sci", (uint64_t{1} << 32) + 48);
  // The largest size a 32-bit count can hold is still accepted and reported in full.
  std::filesystem::resize_file(dir / "edge.sci", UINT32_MAX);
  pc::Machine m(pc::Config{.dir = dir.path()});
  int handle = 0;
  EXPECT_EQ(m.dos().open("big.sci", handle), 5);
  ASSERT_EQ(m.dos().open("edge.sci", handle), 0);
  uint32_t bytes = 0;
  EXPECT_EQ(m.dos().size(handle, bytes), 0);
  EXPECT_EQ(bytes, UINT32_MAX);
}

TEST(Files, TheErrorLineAddressIsStableForACallSite) {
  auto a = demo::codeAddress(std::source_location::current());
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
  TempDir dir;
  // Both runs go through the one openFile call in this lambda, so they share a source location and
  // must print the same address.
  auto once = [&] {
    return runProgram({.dir = dir.path()},
                      [] {
                        demo::File f;
                        demo::openFile(f, "x.dat");
                      })
        .console;
  };
  EXPECT_EQ(once(), once());
}

TEST(Memory, BlocksAreAccountedInParagraphsAndGivenBack) {
  TempDir dir;
  runProgram({.dir = dir.path(), .heapBytes = 65536}, [] {
    auto& dos = demo::machine().dos();
    EXPECT_EQ(dos.freeBytes(), 65536u);
    void* a = demo::allocate(1);
    // One byte costs a whole paragraph of 16 bytes.
    EXPECT_EQ(dos.freeBytes(), 65536u - 16);
    // Exactly the rest of the heap, already a multiple of 16, so nothing is lost to rounding and
    // the free count reaches zero.
    void* b = demo::allocate(65536 - 16);
    EXPECT_EQ(dos.freeBytes(), 0u);
    // Blocks are given back with the size asked for, not the rounded one.
    demo::release(a, 1);
    demo::release(b, 65536 - 16);
    EXPECT_EQ(dos.freeBytes(), 65536u);
    EXPECT_EQ(static_cast<uint8_t*>(demo::allocate(10))[9], 0);  // fresh blocks read as zero
  });
}

TEST(FatalStop, RunsTheCleanupFirst) {
  TempDir dir;
  // Static, so that the cleanup lambda can reach it without a capture.
  static int cleaned = 0;
  // Set again on each run of the test, so that repeating it in one process still counts from zero.
  cleaned = 0;
  auto run = runProgram({.dir = dir.path()}, [] {
    demo::setFatalStopCleanup([] { ++cleaned; });
    demo::File f;
    demo::openFile(f, "gone.dat");
  });
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(cleaned, 1);
}

TEST(FaultHook, FailsTheChosenOperation) {
  TempDir dir;
  dir.write("a.dat", std::string(10, 'a'));
  // Counts hook calls: the open is the first and the read the second. The increment comes before
  // the test of the operation, so every call is counted.
  int n = 0;
  auto run = runProgram(
      {.dir = dir.path()},
      [] {
        demo::File f;
        demo::openFile(f, "a.dat");
        char buf[10];
        demo::readFile(f, buf, 10);
      },
      [&](pc::Dos::Op op, std::string_view) { return ++n == 2 && op == pc::Dos::Op::Read; });
  // All 10 bytes are in the file, so only the hook's true result can have made the read fail; it
  // ends like a short read.
  EXPECT_EQ(run.exitCode, 100);
}

}  // namespace
