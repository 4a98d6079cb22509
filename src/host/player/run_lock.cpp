#include "host/player/run_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/player/signals.hpp"

namespace host {

namespace {

struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// "process 1234, started 2027-01-03 07:20:11 UTC", from the lock and the file's words.
std::string holderOf(int fd) {
  struct flock probe = wholeFile(F_WRLCK);
  long pid = 0;
  if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) pid = probe.l_pid;
  char text[64] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  long filePid = 0;
  long long started = 0;
  if (n > 0) std::sscanf(text, "%ld %lld", &filePid, &started);
  if (pid == 0) pid = filePid;
  std::string who = pid > 0 ? "process " + std::to_string(pid) : "another process";
  if (started > 0 && (filePid == pid || pid == 0)) {
    std::time_t t = static_cast<std::time_t>(started);
    std::tm tm{};
    char when[64];
    if (gmtime_r(&t, &tm) && std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm) > 0)
      who += std::string(", started ") + when;
  }
  return who;
}

}  // namespace

RunLock* RunLock::held_ = nullptr;

void RunLock::releaseHeld() {
  if (held_) held_->release();
}

RunLock::Result RunLock::take(const std::filesystem::path& dir, std::string& error) {
  release();
  error.clear();
  const std::filesystem::path path = dir / kRunLockName;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Made with the signals held, so that a signal never leaves it behind untracked.
    signals::HoldSignals hold;
    bool made = false;
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      made = fd >= 0;
      if (fd < 0 && errno == EEXIST) continue;  // another run made it just now
    }
    if (fd < 0) {
      int err = errno;
      // A directory this run cannot write: the check of the outputs says so in its words.
      if ((err == EACCES || err == EROFS || err == EPERM) &&
          ::access(dir.c_str(), W_OK | X_OK) != 0)
        return Result::Failed;
      error = "cannot lock the demo's directory " + dir.string() +
              " for this run: " + path.string() + ": " + std::strerror(err);
      if (err == ELOOP) error += " (a link stands there: remove it)";
      if (err == EACCES) error += " (another user's: remove it when no plim runs there)";
      return Result::Failed;
    }
    struct flock lock = wholeFile(F_WRLCK);
    if (fcntl(fd, F_SETLK, &lock) != 0) {
      int err = errno;
      if (err != EACCES && err != EAGAIN) {
        if (made) ::unlink(path.c_str());
        ::close(fd);
        error = "cannot lock the demo's directory " + dir.string() + ": " + std::strerror(err);
        return Result::Failed;
      }
      error = "the demo's directory " + dir.string() + " is in use by another plim run (" +
              holderOf(fd) +
              "): two runs there would overwrite each other's files; wait until it ends, or "
              "give this one --dir with a copy of the data files of its own";
      ::close(fd);
      return Result::Busy;
    }
    // The run before may have removed the file between our open and our lock: the lock is
    // then on a file nobody else finds. Only the file under the name counts.
    struct stat mine {
    }, named{};
    if (fstat(fd, &mine) != 0 || ::lstat(path.c_str(), &named) != 0 ||
        mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    held_ = this;
    pathText_ = path.string();
    slot_ = signals::track(pathText_.c_str());
    char text[64];
    int n = std::snprintf(text, sizeof text, "%ld %lld\n", static_cast<long>(::getpid()),
                          static_cast<long long>(std::time(nullptr)));
    // Only words for the next run: a failure here costs nothing but them.
    if (::ftruncate(fd, 0) == 0 && n > 0) {
      ssize_t w = ::pwrite(fd, text, static_cast<size_t>(n), 0);
      (void)w;
    }
    return Result::Held;
  }
  error = "cannot lock the demo's directory " + dir.string() + ": its lock file keeps changing";
  return Result::Failed;
}

void RunLock::release() {
  if (fd_ < 0) return;
  // Removed while still locked, so that the next run never locks a file on its way out.
  ::unlink(pathText_.c_str());
  signals::release(slot_);
  slot_ = -1;
  ::close(fd_);
  fd_ = -1;
  if (held_ == this) held_ = nullptr;
}

}  // namespace host
