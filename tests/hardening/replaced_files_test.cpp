// The data files replaced: each cut to every length that matters to its reader, and each
// filled with random bytes of its own length. Every run must end either with the fatal-error
// line its reader calls for or as a normal run that shows what the bytes say, on the show's
// clock; never with a crash, a sanitizer report or a hang. Each run goes in a child process
// with a time limit, so that a hang is caught and a crash names its case.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "rig.hpp"
#include "show/sequence.hpp"
#include "show/steps.hpp"

namespace {

using namespace hardening;

constexpr unsigned kChildSeconds = 120;                 // a run that takes longer has hung
constexpr uint32_t kShowEndTicks = demo::kShowEndTick;  // the closing part has passed 125 s
constexpr uint32_t kTickSlack = 20;                     // a frame or a fade past the end, at most

// How each data file is read: the bytes a reader needs at least (fewer is a short read),
// and the size of the records or blocks it reads them in.
struct Reader {
  const char* file;
  uint32_t needs;
  uint32_t record;
  std::vector<uint32_t> extra;  // further lengths that matter to it
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> r = {
      {"bmap.sci", 4096, 64, {}},                     // the last 4,096 bytes, 64 rows of 64
      {"gask.pcx", 896, 0, {127, 128, 129, 897}},     // header, body and marker, palette
      {"gask2b.pal", 768, 0, {}},                     // the last 768 bytes
      {"gljus.sci", 2500, 0, {}},                     // the last 2,500 bytes
      {"plight.sci", 1024, 0, {255, 256, 767, 768}},  // 768 + 256 bytes; the last 256 alone
      {"ppoints.dat", 48, 2, {}},                     // 24 records of 2 bytes
      {"pfaces.dat", 72, 2, {}},                      // 36 records of 2 bytes
      {"puv.dat", 96, 6, {}},                         // 16 records of 6 bytes
      {"puv2.dat", 1412, 2, {}},                      // 706 records of 2 bytes
  };
  return r;
}

enum class Kind {
  Cut,        // the file cut to a length
  Random,     // random bytes of a length
  Zeros,      // zero bytes of the file's length
  Ones,       // FFh bytes of the file's length
  Grown,      // the file with random bytes appended
  Directory,  // a directory of the file's name
  Fifo,       // a named pipe of the file's name, with no writer
};

struct Case {
  std::string file;
  Kind kind = Kind::Cut;
  uint32_t length = 0;
  int error = 0;  // the fatal error it must give; 0: a normal run

  std::string name() const {
    static const char* const kinds[] = {"cut",   "random",    "zeros", "ones",
                                        "grown", "directory", "fifo"};
    std::string n = file + "_" + kinds[static_cast<int>(kind)] + "_" + std::to_string(length);
    for (char& c : n)
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
  }
};

// Lengths just short of every record boundary, all of them for short files; for long ones
// the first and last few and a spread between.
std::vector<uint32_t> cutLengths(const Reader& r, uint32_t size) {
  std::vector<uint32_t> lengths = {0, 1, size - 1};
  if (r.needs <= size) lengths.push_back(r.needs - 1);
  for (uint32_t x : r.extra) lengths.push_back(x);
  if (r.record) {
    const uint32_t records = r.needs / r.record;
    for (uint32_t k = 1; k <= records; ++k)
      if (records <= 48 || k <= 4 || k + 4 > records || k % 50 == 0)
        lengths.push_back(k * r.record - 1);
  }
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  lengths.erase(
      std::remove_if(lengths.begin(), lengths.end(), [&](uint32_t n) { return n >= size; }),
      lengths.end());
  return lengths;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  const fs::path data = dataDir();
  for (const Reader& r : readers()) {
    std::error_code ec;
    const auto size = static_cast<uint32_t>(fs::file_size(data / r.file, ec));
    if (ec) continue;
    for (uint32_t n : cutLengths(r, size))
      all.push_back({r.file, Kind::Cut, n, n < r.needs ? demo::kDiskReadError : 0});
    // Any bytes are a picture, a palette or a table like any other, except that mesh faces
    // naming vertices that do not exist are refused as unusable data.
    const bool faces = std::string(r.file) == "pfaces.dat";
    all.push_back({r.file, Kind::Random, size, faces ? demo::kBadFileData : 0});
    all.push_back({r.file, Kind::Zeros, size, 0});
    all.push_back({r.file, Kind::Ones, size, faces ? demo::kBadFileData : 0});
    all.push_back({r.file, Kind::Grown, size + 1000, 0});
    all.push_back({r.file, Kind::Directory, 0, 5});  // DOS: access denied
    all.push_back({r.file, Kind::Fifo, 0, 5});       // not a file: access denied
  }
  // A picture file far larger than its body buffer: only what fits is taken.
  all.push_back({"gask.pcx", Kind::Random, 70000, 0});
  return all;
}

std::string randomBytes(const std::string& file, uint32_t length) {
  std::seed_seq seed(file.begin(), file.end());
  std::mt19937 gen(seed);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

// Puts the replacement in place of the file.
void replace(const fs::path& target, const Case& c) {
  auto write = [&](const std::string& bytes) {
    std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
  };
  switch (c.kind) {
    case Kind::Cut:
      fs::resize_file(target, c.length);
      break;
    case Kind::Random:
      write(randomBytes(c.file, c.length));
      break;
    case Kind::Zeros:
      write(std::string(c.length, '\0'));
      break;
    case Kind::Ones:
      write(std::string(c.length, '\xFF'));
      break;
    case Kind::Grown: {
      const auto size = static_cast<uint32_t>(fs::file_size(target));
      std::ofstream(target, std::ios::binary | std::ios::app)
          << randomBytes(c.file, c.length - size);
      break;
    }
    case Kind::Directory:
      fs::remove(target);
      fs::create_directory(target);
      break;
    case Kind::Fifo:
      fs::remove(target);
      mkfifo(target.c_str(), 0600);
      break;
  }
}

// A data file that no case covers would go untested.
TEST(ReplacedFiles, EveryDataFileHasItsReader) {
  for (const auto& e : fs::directory_iterator(dataDir())) {
    const std::string name = e.path().filename().string();
    bool known = false;
    for (const Reader& r : readers()) known = known || name == r.file;
    EXPECT_TRUE(known) << name;
  }
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name();
}

class ReplacedFile : public testing::TestWithParam<Case> {};

// Runs the whole demo in a child with a time limit; `beforeOpen` sees every file about to be
// opened for reading.
template <typename BeforeOpen>
Outcome runInChild(const Enclosure& box, BeforeOpen beforeOpen, ChildEnd& end) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(ends[0]);
    alarm(kChildSeconds);
    pc::Machine m(pc::Config{.dir = box.run, .timeOfDay = 0});
    std::vector<std::string> console;
    m.onConsole([&](std::string_view line) { console.emplace_back(line); });
    m.dos().setFaultHook([&](pc::Dos::Op op, std::string_view name) {
      if (op == pc::Dos::Op::Open) beforeOpen(name);
      return false;
    });
    const int rc = demo::runDemo(m);
    Outcome o = observe(m, rc, console);
    o.outsideUntouched = box.outsideUntouched();
    o.onlyDemoFiles = box.holdsOnly(demoFileNames(dataDir()));
    finishChild(ends[1], o.serialise());
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return {};
  }
  end = collect(Child{pid, ends[0]});
  return Outcome::parse(end.report);
}

// What every run must show: a normal end on the show's clock, or the fatal-error line, and
// the timer, the vector and everything outside the directory as they were.
void checkEnd(const Outcome& o) {
  EXPECT_TRUE(o.vectorRestored);
  EXPECT_TRUE(o.outsideUntouched);
  EXPECT_TRUE(o.onlyDemoFiles);
  if (o.exitCode == 0) {
    EXPECT_EQ(o.lastLine(), kClosingLine);
    EXPECT_GE(o.clockTicks, kShowEndTicks);
    EXPECT_LE(o.clockTicks, kShowEndTicks + kTickSlack) << "the show ran past its end";
  } else {
    EXPECT_TRUE(isFatalLine(o.lastLine(), o.exitCode)) << o.lastLine();
    for (const std::string& line : o.console) EXPECT_NE(line, kClosingLine);
  }
  if (o.pitProgrammings > 0) {
    EXPECT_EQ(o.pitLoaded, timer::kStandardDivisor);
  }
}

TEST_P(ReplacedFile, EndsAsItsReaderSaysOrRunsOnItsClock) {
  const Case& c = GetParam();
  Enclosure box(dataDir());
  const fs::path target = box.run / c.file;
  replace(target, c);
  if (c.kind != Kind::Directory && c.kind != Kind::Fifo) {
    ASSERT_EQ(fs::file_size(target), c.length);
  }
  ChildEnd end;
  const Outcome o = runInChild(
      box, [](std::string_view) {}, end);
  ASSERT_TRUE(end.exitedCleanly) << end.describe();
  checkEnd(o);
  EXPECT_EQ(o.exitCode, c.error) << o.lastLine();
}

// The scratch files replaced after the demo wrote them, just before a part opens them: any
// 64,000 bytes are a table like any other, fewer are a short read.
struct ScratchCase {
  std::string file;
  Kind kind;  // Random, Zeros or Ones
  uint32_t length;
  int error;
};

std::string scratchName(const ScratchCase& c) {
  return Case{c.file, c.kind, c.length, c.error}.name();
}

void PrintTo(const ScratchCase& c, std::ostream* out) {
  *out << scratchName(c);
}

class ReplacedScratchFile : public testing::TestWithParam<ScratchCase> {};

TEST_P(ReplacedScratchFile, IsATableLikeAnyOtherOrAShortRead) {
  const ScratchCase& c = GetParam();
  Enclosure box(dataDir());
  const fs::path target = box.run / c.file;
  const auto before = [&](std::string_view opened) {
    if (opened == c.file) replace(target, Case{c.file, c.kind, c.length, c.error});
  };
  ChildEnd end;
  const Outcome o = runInChild(box, before, end);
  ASSERT_TRUE(end.exitedCleanly) << end.describe();
  checkEnd(o);
  EXPECT_EQ(o.exitCode, c.error) << o.lastLine();
}

std::vector<ScratchCase> scratchCases() {
  std::vector<ScratchCase> all;
  for (const char* file : {"saurkrau.t", "brattwur.st1", "brattwur.st2"}) {
    all.push_back({file, Kind::Random, 64000, 0});
    all.push_back({file, Kind::Zeros, 64000, 0});
    all.push_back({file, Kind::Ones, 64000, 0});
    all.push_back({file, Kind::Random, 63999, demo::kDiskReadError});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(ScratchFiles, ReplacedScratchFile, testing::ValuesIn(scratchCases()),
                         [](const auto& tp) { return scratchName(tp.param); });

INSTANTIATE_TEST_SUITE_P(DataFiles, ReplacedFile, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name(); });

}  // namespace
