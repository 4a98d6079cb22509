// Runs a shell script in a directory, with PLIM set to the binary (from PLIM_BINARY), and
// collects its output (kept outside that directory) and exit status.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace testing_support {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The status is the script's: 128 + N when its last command was ended by signal N.
inline BinaryRun runShell(const std::string& script, const std::filesystem::path& cwd) {
  TempDir logs;
  // The script on a line of its own: a job it starts with & is its own, not the set-up's.
  std::ofstream(logs / "script.sh")
      << "cd '" << cwd.string() << "' || exit 99\nexport PLIM='" << plimBinary() << "'\n"
      << script << "\n";
  std::string cmd = "bash '" + (logs / "script.sh").string() + "' >'" + (logs / "out").string() +
                    "' 2>'" + (logs / "err").string() + "' </dev/null";
  int raw = std::system(cmd.c_str());
  BinaryRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(logs / "out");
  r.err = slurp(logs / "err");
  return r;
}

}  // namespace testing_support
