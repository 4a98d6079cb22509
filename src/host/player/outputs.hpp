// The files a run writes besides the demo's own: checked before the show, written under hidden
// temporary names in their own directories and named only when the run has completed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/player/options.hpp"

namespace host {

// Every name the demo reads or writes in its directory: the data files, the module it writes
// at music start and the three scratch files of its start-up tables.
std::span<const char* const> demoFileNames();
std::span<const char* const> dataFileNames();
std::span<const char* const> scratchFileNames();
// The module the demo writes at the music's start and leaves there.
const char* moduleFileName();

// Temporary outputs are hidden names beginning with this; an output may not be named so.
inline constexpr std::string_view kTemporaryPrefix = ".plim-";

// "cannot write FILE: <the system's words for err>".
std::string writeError(const std::filesystem::path& file, int err);

// Checks, before the show, every output the options name (the checks are listed in the
// README). Returns an error text, empty when all is well. Nothing is written.
std::string checkOutputs(const Options& options);

// A frame's name as --frames gives it: six digits or more, then ".png".
bool isFrameName(std::string_view name);

// Gives finished temporary files their final names, all or none. Before the first rename every
// final name is checked (free, or a regular file) and each file standing under one is kept
// aside (a hard link beside it, or a rename where the file system has no links); when a rename
// then fails, the renames made are undone from those, so that either every name has its new
// content or every name is as it was. Run it with the signals held.
class Replacement {
 public:
  // `temporary` gets the name `final`; an empty `temporary` removes `final` (a frame of an
  // earlier run that is replaced).
  void add(std::filesystem::path temporary, std::filesystem::path final);
  bool empty() const { return steps_.empty(); }

  struct Outcome {
    std::string error;      // empty: every name has its new content
    bool untouched = true;  // on an error: every name is as it was before apply()
  };
  Outcome apply();

  // For tests: called before each change of a name ("keep aside", "rename", "put back"); an
  // error number it gives makes that change fail as the system would.
  using FaultHook = std::function<int(std::string_view op, const std::filesystem::path& name)>;
  void injectFaults(FaultHook hook) { fault_ = std::move(hook); }

 private:
  struct Step {
    std::filesystem::path temporary, final, aside;
    bool hadFile = false;  // something stood under `final`
    bool movedAside = false;
    bool done = false;
  };
  // Puts step's name back as it was; false when that failed (its earlier content stays aside).
  bool undo(Step& step);
  bool put(std::string_view op, const std::filesystem::path& name,
           const std::function<int()>& call);
  std::vector<Step> steps_;
  FaultHook fault_;
};

// One output file. open() creates a hidden temporary file next to the final name (exclusively,
// so nothing already there is ever written to); commit() gives it the final name; anything else
// (discard(), destruction, a signal) removes it.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;

  // Returns an error text, empty on success. `temporaryName` (a name in the same directory)
  // replaces the generated one; such a file is not registered for removal by a signal (its
  // owner does that).
  std::string open(const std::filesystem::path& file, std::string temporaryName = {});
  bool isOpen() const { return stream_ != nullptr; }
  std::FILE* stream() const { return stream_; }
  // Writes all of it; returns an error text naming the file, empty on success.
  std::string write(const void* data, size_t bytes);
  // Flushes and closes the temporary file, which stays until commit() or discard().
  std::string close();
  // close(), and the file's data on the disk: the file is complete under its temporary name,
  // ready for a Replacement.
  std::string finish();
  // finish(), then the final name (a Replacement of this file alone).
  std::string commit();
  // A Replacement gave the temporary file its final name: nothing is left to remove.
  void committed();
  // The temporary file exists (opened, not yet committed nor discarded).
  bool pending() const { return pending_; }
  void discard();

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  std::string fail(int err);

  std::filesystem::path file_, temporary_;
  std::string temporaryText_;  // the path the signal handler removes
  std::FILE* stream_ = nullptr;
  int slot_ = -1;
  bool pending_ = false;  // the temporary file exists
  int error_ = 0;         // the first write error
  friend class FrameFiles;
};

// The numbered pictures of --frames: each is written to a hidden temporary file in the
// directory at once, and all get their names (000000.png on) with the other outputs, by a
// Replacement (stage(), then committed()).
class FrameFiles {
 public:
  FrameFiles() = default;
  ~FrameFiles() { discard(); }
  FrameFiles(const FrameFiles&) = delete;
  FrameFiles& operator=(const FrameFiles&) = delete;

  // Makes the directory when it does not exist (and removes it again unless committed).
  // Returns an error text, empty on success.
  std::string open(const std::filesystem::path& dir);
  // The next picture (final name NNNNNN.png): `writeInto` fills the open file.
  std::string add(const std::function<std::string(OutputFile&)>& writeInto);
  // Adds the pictures' renames to `replacement`. The directory may hold no frame names but
  // the pictures' own, unless `replaceOld`: then every frame of an earlier run is replaced or
  // removed, so that the directory never holds a mix. An error text when it holds what may
  // not be replaced.
  std::string stage(Replacement& replacement, bool replaceOld);
  void committed();
  void discard();
  uint64_t count() const { return count_; }

 private:
  std::filesystem::path finalName(uint64_t n) const;
  std::filesystem::path temporaryName(uint64_t n) const;

  std::filesystem::path dir_;
  std::string dirText_, prefix_;
  uint64_t count_ = 0;
  bool open_ = false, made_ = false;
};

}  // namespace host
