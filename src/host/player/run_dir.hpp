// The demo's directory for a run: the one given, the current one when it holds the data files,
// else a private copy of the built-in data; and the front end's words about what the demo did
// there.
#pragma once
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "host/player/options.hpp"
#include "pc/machine.hpp"

namespace host {

// With --dir: the directory must exist and hold the demo's data files (a directory that holds
// some of them is the user's: the demo stops at the first one missing, as it would). Returns
// what is wrong and what works instead, empty when all is well. Nothing is written.
std::string checkGivenDir(const Options& options);
// Without --dir: the current directory when it holds every data file, else a private temporary
// directory seeded from the built-in copy (removed by removeRunDir()). Sets options.dir; returns an
// error text, empty on success.
std::string prepareRunDir(Options& options);
// Every data file in the demo's directory must be one the demo can read: a regular file (also
// through a link) that opens, and no larger than a DOS file can be (4 GiB less a byte). One
// missing is left to the demo, which stops at it with its run-time error 2. Returns what is
// wrong and how to fix it, empty when all is well.
std::string checkDataFiles(const Options& options);

// The line that says the built-in copy is used (nothing otherwise).
void announceRunDir(const Options& options);
// The run is done with its directory: removes a private one, and gives up the directory's
// lock (host/player/run_lock.hpp) on every way out, also one that ends the program at once.
void removeRunDir(const Options& options);

// After run-time error 2 or 100: one line naming the file and the directory.
void noteFatalStop(pc::Machine& machine, int status, const std::filesystem::path& dir);

// The demo's run-time errors in people's words ("a data file is missing"), in the order of
// their numbers; a front end names an error with them (the page does).
struct RuntimeError {
  int status;
  std::string_view words;
};
std::span<const RuntimeError> runtimeErrors();

// Before the run: notes the scratch files in the demo's directory as they are, so that
// noteScratchLeft() tells the ones this run's demo left from an earlier run's.
void recordScratchFiles(const Options& options);
// After the run: one line naming the scratch files the demo wrote in this run and left (it
// ended early, also by Q in the window); nothing when there are none (it ran to its end, or
// never ran, whatever an earlier run left).
void noteScratchLeft(const Options& options);

// A command that renders the show instead of the window, from wherever plim was started.
std::string renderInsteadCommand(const Options& options);

}  // namespace host
