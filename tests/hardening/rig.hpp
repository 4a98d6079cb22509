// Runs of the whole demo in a child process: a crash, a sanitizer report or a hang ends the
// child, not the test, and the test sees what the child saw of its machine.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc/bios.hpp"
#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "pc/pit_pic.hpp"
#include "platform/platform.hpp"
#include "show/sequence.hpp"
#include "timer/timer.hpp"

namespace hardening {

namespace fs = std::filesystem;

// The data files: PLIM_DATA when set, else the source tree's.
inline fs::path dataDir() {
  const char* d = std::getenv("PLIM_DATA");
  return d ? fs::path(d) : fs::path(PLIM_SOURCE_DATA);
}

inline constexpr const char* kClosingLine = "this was \"plim\" by quib";

// What a finished run left behind, as the child reports it.
struct Outcome {
  int exitCode = -1;
  std::vector<std::string> console;
  bool vectorRestored = false;  // INT 8 is the BIOS's handler again
  uint16_t pitLoaded = 0;       // the divisor last loaded (0: the BIOS's 65,536)
  int pitProgrammings = 0;
  uint32_t clockTicks = 0;
  int openFiles = 0;
  bool outsideUntouched = false;  // nothing beside the run directory changed
  bool onlyDemoFiles = false;     // the run directory holds none but the demo's own names

  std::string serialise() const {
    std::ostringstream out;
    out << exitCode << ' ' << vectorRestored << ' ' << pitLoaded << ' ' << pitProgrammings << ' '
        << clockTicks << ' ' << openFiles << ' ' << outsideUntouched << ' ' << onlyDemoFiles
        << '\n';
    for (const std::string& line : console) out << line << '\n';
    return out.str();
  }
  static Outcome parse(const std::string& text) {
    Outcome o;
    std::istringstream in(text);
    in >> o.exitCode >> o.vectorRestored >> o.pitLoaded >> o.pitProgrammings >> o.clockTicks >>
        o.openFiles >> o.outsideUntouched >> o.onlyDemoFiles;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) o.console.push_back(line);
    return o;
  }
  std::string lastLine() const { return console.empty() ? std::string() : console.back(); }
};

inline Outcome observe(pc::Machine& m, int exitCode, std::vector<std::string> console) {
  Outcome o;
  o.exitCode = exitCode;
  o.console = std::move(console);
  o.vectorRestored = m.vector(8) == pc::Bios::kTimerHandler;
  o.pitLoaded = m.pit().loadedValue();
  o.pitProgrammings = m.pit().programmings();
  o.clockTicks = m.monitor().clockTicks;
  o.openFiles = m.dos().openFiles();
  return o;
}

// The fatal-error line: "Runtime error N at SSSS:OOOO." with four hex digits each side.
inline bool isFatalLine(const std::string& line, int number) {
  const std::string head = "Runtime error " + std::to_string(number) + " at ";
  if (line.rfind(head, 0) != 0) return false;
  const std::string address = line.substr(head.size());
  if (address.size() != 10 || address[4] != ':' || address[9] != '.') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    const char c = address[static_cast<size_t>(i)];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// A pipe from a child: the child writes its report and ends with _exit, so nothing of the
// parent (test framework, buffered output, destructors) runs twice.
struct Child {
  pid_t pid = -1;
  int readEnd = -1;
};

// In the child: sends the report and ends the process at once.
[[noreturn]] inline void finishChild(int writeEnd, const std::string& report) {
  size_t done = 0;
  while (done < report.size()) {
    ssize_t n = ::write(writeEnd, report.data() + done, report.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(writeEnd);
  _exit(0);
}

// What the parent learns: the report and how the child ended.
struct ChildEnd {
  bool exitedCleanly = false;  // _exit(0) after its report
  int signal = 0;              // the signal that ended it (SIGALRM: over its time)
  int status = 0;              // exit status otherwise (a sanitizer report gives non-zero)
  std::string report;
  std::string describe() const {
    if (signal) return "ended by signal " + std::to_string(signal);
    if (!exitedCleanly) return "exited with status " + std::to_string(status);
    return "ran to its end";
  }
};

inline ChildEnd collect(const Child& c) {
  ChildEnd end;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(c.readEnd, buffer, sizeof buffer)) > 0)
    end.report.append(buffer, static_cast<size_t>(n));
  ::close(c.readEnd);
  int raw = 0;
  while (waitpid(c.pid, &raw, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
  if (WIFEXITED(raw)) {
    end.status = WEXITSTATUS(raw);
    end.exitedCleanly = end.status == 0;
  }
  return end;
}

// The names of the files in a directory.
inline std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Every name the demo may leave in its directory: its data files, its scratch files and the
// module file.
inline std::set<std::string> demoFileNames(const fs::path& dataDir) {
  std::set<std::string> names = listing(dataDir);
  names.insert({"saurkrau.t", "brattwur.st1", "brattwur.st2", "mastkatt.mod"});
  return names;
}

// A run directory inside a directory of its own, next to a file that must stay untouched.
struct Enclosure {
  fs::path root, run;
  static constexpr const char* kWitness = "witness.txt";
  static constexpr const char* kWitnessText = "not the demo's";

  explicit Enclosure(const fs::path& dataDir) {
    std::string pattern = (fs::temp_directory_path() / "plim-hardening-XXXXXX").string();
    root = mkdtemp(pattern.data());
    run = root / "run";
    fs::create_directory(run);
    for (const auto& e : fs::directory_iterator(dataDir))
      fs::copy_file(e.path(), run / e.path().filename());
    std::FILE* f = std::fopen((root / kWitness).c_str(), "wb");
    std::fputs(kWitnessText, f);
    std::fclose(f);
  }
  ~Enclosure() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Enclosure(const Enclosure&) = delete;
  Enclosure& operator=(const Enclosure&) = delete;

  // Nothing next to the run directory was created, removed or changed.
  bool outsideUntouched() const {
    if (listing(root) != std::set<std::string>{"run", kWitness}) return false;
    std::FILE* f = std::fopen((root / kWitness).c_str(), "rb");
    if (!f) return false;
    char text[64] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    return std::string(text, n) == kWitnessText;
  }
  // The run directory holds no name but these.
  bool holdsOnly(const std::set<std::string>& allowed) const {
    for (const std::string& name : listing(run))
      if (!allowed.count(name)) return false;
    return true;
  }
};

}  // namespace hardening
