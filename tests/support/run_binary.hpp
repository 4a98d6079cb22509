// Runs the plim binary (from PLIM_BINARY) and collects what it printed and its exit status.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

struct BinaryRun {
  int status = -1;
  std::string out, err;
};

inline std::string plimBinary() {
  const char* b = std::getenv("PLIM_BINARY");
  return b ? b : "plim";
}

inline std::string dataDir() {
  const char* d = std::getenv("PLIM_DATA");
  return d ? d : "data";
}

// Runs `plim ARGS` through the shell (arguments are the test's own, not outside input).
inline BinaryRun runPlim(const std::string& args, const std::filesystem::path& scratch,
                         const std::string& prefix = "") {
  auto outFile = scratch / "stdout.txt", errFile = scratch / "stderr.txt";
  std::string cmd = prefix + "'" + plimBinary() + "' " + args + " >'" + outFile.string() + "' 2>'" +
                    errFile.string() + "' </dev/null";
  int raw = std::system(cmd.c_str());
  BinaryRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  run.out = slurp(outFile);
  run.err = slurp(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return run;
}

// A run directory holding a copy of the data files.
inline void copyData(const std::filesystem::path& to) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dataDir(), ec))
    std::filesystem::copy_file(e.path(), to / e.path().filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace testing_support
