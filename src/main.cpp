// plim: the command line, then a front end runs the demo.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/cli/command_line.hpp"
#include "host/headless/headless.hpp"
#include "host/player/outputs.hpp"
#include "host/player/run_dir.hpp"
#include "host/player/run_lock.hpp"
#include "host/player/signals.hpp"
#include "host/window/realtime.hpp"

namespace {

int fail(int status, const std::string& message, bool usage = false) {
  std::fprintf(stderr, "plim: %s\n%s", message.c_str(),
               usage ? "usage: plim [options]; see plim --help\n" : "");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: no output may take the number of a closed standard stream.
  host::signals::reopenClosedStandardStreams();

  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  host::CommandLine line =
      host::parseCommandLine(args, argc > 0 && argv[0] ? argv[0] : "", std::getenv("ULTRASND"));
  if (!line.run) {
    std::fputs(line.text.c_str(), line.status == 0 ? stdout : stderr);
    return line.status;
  }
  host::Options& options = line.options;
  if (auto e = host::checkGivenDir(options); !e.empty()) return fail(host::kUsageError, e, true);

  // From here on a signal removes every temporary file and ends plim by that signal.
  host::signals::install(options.shots.size() + 8);
  if (auto e = host::prepareRunDir(options); !e.empty()) return fail(host::kCannotCreate, e);
  if (auto e = host::checkDataFiles(options); !e.empty()) return fail(host::kUnreadableData, e);
  // One run at a time in a directory (a private one is this run's alone).
  host::RunLock lock;
  if (!options.privateDir) {
    std::string e;
    host::RunLock::Result held = lock.take(options.dir, e);
    if (held == host::RunLock::Result::Busy) return fail(host::kDirectoryBusy, e);
    if (held == host::RunLock::Result::Failed && !e.empty()) return fail(host::kCannotCreate, e);
  }
  if (auto e = host::checkOutputs(options); !e.empty()) {
    host::removeRunDir(options);
    return fail(host::kCannotCreate, e);
  }
  host::announceRunDir(options);

  host::recordScratchFiles(options);
  int status = options.headless ? host::runHeadless(options) : host::runRealtime(options);
  host::noteScratchLeft(options);
  host::removeRunDir(options);
  lock.release();
  // A signal after the outputs got their names changes nothing: the run did what was asked.
  if (int sig = host::signals::received(); sig && !host::signals::settled())
    host::signals::endBy(sig);
  return status;
}
