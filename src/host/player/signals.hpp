// Interrupting signals (SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM)
// and the standard streams, so that a run that is stopped leaves no half-written file behind.
// A signal the parent left ignored (a job started with & from a script) stays ignored.
//
// While a run is on (RunPolls), the first signal is only noted: the run sees it at the next
// retrace, stops, removes its temporary outputs, and the program ends by that signal (the
// usual exit status, 128 + N). A second signal, or one that comes while no run is on, removes
// every temporary file registered here at once, in the handler, and ends the program the same
// way. Once the outputs have their names (settle()), a signal is only noted: the run has done
// what it was asked, and its status stands.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host::signals {

// Reopens standard input, output and error on /dev/null where they were closed at start, so
// that no file the run opens takes their numbers. Call before anything opens a file.
void reopenClosedStandardStreams();

// Installs the handlers. `slots` is how many single temporary files may be registered at once.
void install(size_t slots);

// The signal that asked the run to stop, 0 when none did.
int received();

// Marks a run that looks at received() often enough to stop by itself.
class RunPolls {
 public:
  RunPolls();
  ~RunPolls();
  RunPolls(const RunPolls&) = delete;
  RunPolls& operator=(const RunPolls&) = delete;
};

// The outputs have their final names: from now on signals are only noted.
void settle();
bool settled();

// Ends the program by that signal, as its default action does (without a core file: the
// run's files are already removed).
[[noreturn]] void endBy(int signal);

// Keeps the signals away while outputs get their final names, so that a stop never comes
// half way through (a signal waiting is delivered by the release).
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;
};

// Registration of what the handler removes. Every path given must stay valid and unchanged
// until it is released (or for the rest of the run).
// A single temporary file; gives a slot number for release(), or -1 when all slots are taken.
int track(const char* path);
void release(int slot);
// A numbered series of temporary files: DIR/PREFIX000000SUFFIX to DIR/PREFIX(count-1)SUFFIX;
// with `removeDir`, DIR itself (plim made it) is removed after them when it is empty.
void trackSeries(const char* dir, const char* prefix, const char* suffix, bool removeDir = false);
void setSeriesCount(uint64_t count);
// A private directory: the handler removes the listed names in it, then the directory.
void trackDirectory(const char* dir, const char* const* names, size_t count);

}  // namespace host::signals
