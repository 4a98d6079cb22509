// One run at a time in a demo directory: two runs there would overwrite each other's module and
// scratch files. The run holds a lock on a hidden file in the directory (.plim-lock) for as
// long as it runs; the system drops the lock when the process ends in any way, so a run that
// was killed never blocks the next one. The file names the run that holds it (its process
// number and start time) for the run that finds it taken, and is removed with the lock.
#pragma once
#include <filesystem>
#include <string>

namespace host {

inline constexpr const char* kRunLockName = ".plim-lock";

class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  enum class Result { Held, Busy, Failed };
  // Takes the lock of `dir`. Busy: another run holds it, and `error` names that run; Failed:
  // the lock file cannot be made (`error` says why), empty when the directory cannot be written
  // at all (the checks of the outputs say so in their words). Nothing in `dir` is changed
  // unless it is Held.
  Result take(const std::filesystem::path& dir, std::string& error);
  // Removes the lock file and drops the lock.
  void release();
  bool held() const { return fd_ >= 0; }
  // Releases the lock this process holds, if any (for a way out that skips destructors).
  static void releaseHeld();

 private:
  int fd_ = -1;
  int slot_ = -1;
  std::string pathText_;  // the path the signal handler removes
  static RunLock* held_;
};

}  // namespace host
