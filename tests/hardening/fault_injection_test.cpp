// The whole demo run once for every file operation and allocation it makes, with that one
// operation failed: each must end the program with the fatal-error line and its number as
// exit code, with the timer and its vector given back and nothing outside the demo's
// directory touched. The module loader's first open and read are the exception: their
// failure is recorded, and the demo runs on without music to its normal end.
//
// One run of the demo goes from start to end; at each operation it forks, and the child
// fails that operation while the parent waits and then carries on unharmed. So every
// operation is tried for the price of one run and a fork each.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "rig.hpp"

namespace {

using namespace hardening;
using Op = pc::Dos::Op;

constexpr unsigned kChildSeconds = 300;  // a child that takes longer has hung

const char* opName(Op op) {
  switch (op) {
    case Op::Open:
      return "open";
    case Op::Create:
      return "create";
    case Op::Size:
      return "size";
    case Op::Seek:
      return "seek";
    case Op::Read:
      return "read";
    case Op::Write:
      return "write";
    case Op::Delete:
      return "delete";
    case Op::Close:
      return "close";
    case Op::Allocate:
      return "allocate";
    case Op::Free:
      return "free";
  }
  return "?";
}

// The run-time error number of each failed service (a short read or write has its own).
int errorNumber(Op op) {
  switch (op) {
    case Op::Open:
      return 2;
    case Op::Create:
      return 5;
    case Op::Size:
      return 6;
    case Op::Seek:
      return 25;
    case Op::Read:
      return 100;
    case Op::Write:
      return 101;
    case Op::Delete:
      return 5;
    case Op::Close:
      return 6;
    case Op::Allocate:
      return 203;
    case Op::Free:
      return 204;
  }
  return -1;
}

struct Attempt {
  uint64_t index = 0;
  Op op = Op::Open;
  std::string name;
  bool timerInstalled = false;  // the program's timer handler was installed before this operation
  bool recordedOnly = false;    // the loader's first open or read: failure only recorded
  Outcome outcome;
  ChildEnd end;

  std::string describe() const {
    return "operation " + std::to_string(index) + " (" + opName(op) +
           (name.empty() ? "" : " " + name) + ")";
  }
};

// The file positions of the process's open files in a directory. A child shares them with
// its parent, so the parent puts them back after each child.
class FilePositions {
 public:
  explicit FilePositions(const fs::path& dir) {
    const std::string prefix = fs::canonical(dir).string() + "/";
    DIR* d = opendir("/proc/self/fd");
    if (!d) return;
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      const int fd = std::atoi(e->d_name);
      if (e->d_name[0] == '.' || fd == own) continue;
      char target[4096];
      const std::string link = std::string("/proc/self/fd/") + e->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      if (std::string(target, static_cast<size_t>(n)).rfind(prefix, 0) != 0) continue;
      saved_.emplace_back(fd, lseek(fd, 0, SEEK_CUR));
    }
    closedir(d);
  }
  void restore() const {
    for (auto [fd, position] : saved_) lseek(fd, position, SEEK_SET);
  }

 private:
  std::vector<std::pair<int, off_t>> saved_;
};

struct Sweep {
  std::vector<Attempt> attempts;
  std::vector<std::string> badNames;  // names that would reach beyond the directory
  Outcome parent;                     // the run that carried on after every child
};

// Runs the demo once in `box`; at every operation whose index passes `pick`, a child fails it.
template <typename Pick>
Sweep sweep(const Enclosure& box, const std::set<std::string>& allowed, Pick pick) {
  Sweep result;
  pc::Machine m(pc::Config{.dir = box.run, .timeOfDay = 0});
  std::vector<std::string> console;
  m.onConsole([&](std::string_view line) { console.emplace_back(line); });

  bool inChild = false;
  int childWrite = -1;
  uint64_t index = 0;
  bool loaderOpened = false, loaderReadSeen = false, everInstalled = false;
  m.dos().setFaultHook([&](Op op, std::string_view name) {
    if (inChild) return false;  // only the one operation fails
    Attempt a;
    a.index = index++;
    a.op = op;
    a.name = std::string(name);
    everInstalled = everInstalled || m.vector(8) != pc::Bios::kTimerHandler;
    a.timerInstalled = everInstalled;
    if (!name.empty() && !pc::Dos::validName(name)) result.badNames.push_back(a.name);
    if (name == "mastkatt.mod" && op == Op::Open && !loaderOpened) {
      loaderOpened = a.recordedOnly = true;
    } else if (name == "mastkatt.mod" && op == Op::Read && loaderOpened && !loaderReadSeen) {
      loaderReadSeen = a.recordedOnly = true;
    }
    if (!pick(a.index)) return false;
    if (a.recordedOnly) {
      // The child would run on through the shared directory (and delete its scratch files):
      // such a failure is tried by a run of its own (freshRun).
      result.attempts.push_back(std::move(a));
      return false;
    }

    int ends[2];
    if (pipe(ends) != 0) return false;
    const FilePositions positions(box.run);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      ::close(ends[0]);
      inChild = true;
      childWrite = ends[1];
      alarm(kChildSeconds);
      return true;
    }
    ::close(ends[1]);
    if (pid < 0) {
      ::close(ends[0]);
      return false;
    }
    a.end = collect(Child{pid, ends[0]});
    positions.restore();
    a.outcome = Outcome::parse(a.end.report);
    result.attempts.push_back(std::move(a));
    return false;
  });

  const int rc = demo::runDemo(m);
  Outcome o = observe(m, rc, console);
  o.outsideUntouched = box.outsideUntouched();
  o.onlyDemoFiles = box.holdsOnly(allowed);
  if (inChild) finishChild(childWrite, o.serialise());
  m.dos().setFaultHook(nullptr);
  result.parent = o;
  return result;
}

// The demo started afresh in a directory of its own, with operation `index` failed.
Outcome freshRun(const fs::path& data, const std::set<std::string>& allowed, uint64_t index) {
  Enclosure box(data);
  pc::Machine m(pc::Config{.dir = box.run, .timeOfDay = 0});
  std::vector<std::string> console;
  m.onConsole([&](std::string_view line) { console.emplace_back(line); });
  uint64_t at = 0;
  m.dos().setFaultHook([&](Op, std::string_view) { return at++ == index; });
  const int rc = demo::runDemo(m);
  Outcome o = observe(m, rc, console);
  o.outsideUntouched = box.outsideUntouched();
  o.onlyDemoFiles = box.holdsOnly(allowed);
  return o;
}

// Whether the child's end is the one the failed operation calls for.
void checkAttempt(const Attempt& a) {
  SCOPED_TRACE(a.describe());
  const Outcome& o = a.outcome;
  ASSERT_TRUE(a.end.exitedCleanly) << a.end.describe();
  EXPECT_TRUE(o.vectorRestored);
  EXPECT_TRUE(o.outsideUntouched);
  EXPECT_TRUE(o.onlyDemoFiles);
  for (const std::string& line : o.console) EXPECT_NE(line, "Numeric co-processor required");
  if (a.recordedOnly) {
    // The demo runs on without music and ends as always.
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.lastLine(), kClosingLine);
    EXPECT_EQ(o.pitLoaded, timer::kStandardDivisor);
    return;
  }
  const int number = errorNumber(a.op);
  EXPECT_EQ(o.exitCode, number);
  EXPECT_TRUE(isFatalLine(o.lastLine(), number)) << o.lastLine();
  for (const std::string& line : o.console) EXPECT_NE(line, kClosingLine);
  if (a.timerInstalled) {
    EXPECT_EQ(o.pitLoaded, timer::kStandardDivisor);
  } else {
    EXPECT_EQ(o.pitProgrammings, 0) << "the timer was changed before it was installed";
  }
}

// PLIM_FAULT_STRIDE=n tries every n-th operation (the first and last always), for slow
// builds; unset, every operation is tried.
uint64_t stride() {
  const char* s = std::getenv("PLIM_FAULT_STRIDE");
  const long n = s ? std::atol(s) : 1;
  return n > 1 ? static_cast<uint64_t>(n) : 1;
}

class FaultInjection : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = dataDir();
    allowed_ = demoFileNames(data_);
    every_ = stride();
    Enclosure box(data_);
    sweep_ = sweep(box, allowed_, [](uint64_t i) { return i % every_ == 0; });
    for (Attempt& a : sweep_.attempts) {
      if (!a.recordedOnly) continue;
      a.outcome = freshRun(data_, allowed_, a.index);
      a.end.exitedCleanly = true;
    }
  }
  static inline fs::path data_;
  static inline std::set<std::string> allowed_;
  static inline uint64_t every_ = 1;
  static inline Sweep sweep_;
};

TEST_F(FaultInjection, EveryFileOperationAndAllocationFailedInTurn) {
  // The run that lent its state to every child carried on to its normal end.
  EXPECT_EQ(sweep_.parent.exitCode, 0);
  EXPECT_EQ(sweep_.parent.lastLine(), kClosingLine);
  EXPECT_TRUE(sweep_.parent.outsideUntouched);
  EXPECT_TRUE(sweep_.badNames.empty()) << sweep_.badNames.front();

  std::map<std::string, int> tried;
  int recorded = 0;
  for (const Attempt& a : sweep_.attempts) {
    checkAttempt(a);
    ++tried[opName(a.op)];
    recorded += a.recordedOnly;
  }
  ASSERT_FALSE(sweep_.attempts.empty());
  if (every_ == 1) {
    EXPECT_EQ(recorded, 2) << "the loader's first open and first read";
  }
  std::string counts;
  for (auto& [op, n] : tried) counts += " " + op + " " + std::to_string(n);
  std::cout << "fault injection: " << sweep_.attempts.size() << " operations failed in turn (every "
            << every_ << "):" << counts << "\n";
  RecordProperty("operations_tried", static_cast<int>(sweep_.attempts.size()));

  // The children start from a copy of a run in progress; a run started afresh with the same
  // operation failed must end the same way. Checked for the first operation of each kind and
  // the very last one.
  const std::vector<Attempt>& forked = sweep_.attempts;
  std::vector<const Attempt*> chosen;
  std::set<Op> seen;
  for (const Attempt& a : forked)
    if (seen.insert(a.op).second) chosen.push_back(&a);
  chosen.push_back(&forked.back());

  for (const Attempt* a : chosen) {
    if (a->recordedOnly) continue;
    SCOPED_TRACE(a->describe());
    const Outcome fresh = freshRun(data_, allowed_, a->index);
    EXPECT_EQ(fresh.exitCode, a->outcome.exitCode);
    EXPECT_EQ(fresh.console, a->outcome.console);
    EXPECT_EQ(fresh.pitLoaded, a->outcome.pitLoaded);
    EXPECT_EQ(fresh.clockTicks, a->outcome.clockTicks);
  }
}

}  // namespace
