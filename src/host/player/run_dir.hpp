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
// The line that says the built-in copy is used (nothing otherwise).
void announceRunDir(const Options& options);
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

// After a run that ended early: one line naming the scratch files left in the directory.
void noteScratchLeft(const Options& options);

// A command that renders the show instead of the window, from wherever plim was started.
std::string renderInsteadCommand(const Options& options);

}  // namespace host
