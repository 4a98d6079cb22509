#include "host/player/signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace host::signals {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

std::atomic<int> receivedSignal{0};
std::atomic<int> pollingRuns{0};
std::atomic<bool> outputsSettled{false};

// Slots of single temporary files. Allocated once by install(), never resized, so the handler
// can read them at any moment.
std::unique_ptr<std::atomic<const char*>[]> slots;
size_t slotCount = 0;

struct Series {
  std::atomic<const char*> dir{nullptr}, prefix{nullptr}, suffix{nullptr};
  std::atomic<uint64_t> count{0};
  std::atomic<bool> removeDir{false};
} series;

struct Directory {
  std::atomic<const char*> dir{nullptr};
  const char* const* names = nullptr;
  size_t count = 0;
} directory;

static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// Builds DIR/NAME in `out` with async-signal-safe means only; false when it does not fit.
bool joinPath(char* out, size_t size, const char* a, const char* b, const char* c = "",
              const char* d = "") {
  size_t n = 0;
  for (const char* part : {a, "/", b, c, d}) {
    size_t len = std::strlen(part);
    if (n + len + 1 > size) return false;
    std::memcpy(out + n, part, len);
    n += len;
  }
  out[n] = '\0';
  return true;
}

void removeEverything() {
  for (size_t i = 0; i < slotCount; ++i)
    if (const char* p = slots[i].load()) ::unlink(p);
  const char* dir = series.dir.load();
  if (dir) {
    const char* prefix = series.prefix.load();
    const char* suffix = series.suffix.load();
    uint64_t count = series.count.load();
    for (uint64_t i = 0; i < count; ++i) {
      // The number with at least six digits, as the series names it.
      char digits[24];
      int len = 0;
      for (uint64_t v = i; v > 0 || len < 6; v /= 10)
        digits[len++] = static_cast<char>('0' + v % 10);
      char number[24];
      for (int k = 0; k < len; ++k) number[k] = digits[len - 1 - k];
      number[len] = '\0';
      char path[4096];
      if (joinPath(path, sizeof path, dir, prefix, number, suffix)) ::unlink(path);
    }
    if (series.removeDir.load()) ::rmdir(dir);
  }
  if (const char* d = directory.dir.load()) {
    for (size_t i = 0; i < directory.count; ++i) {
      char path[4096];
      if (joinPath(path, sizeof path, d, directory.names[i])) ::unlink(path);
    }
    ::rmdir(d);
  }
}

extern "C" void onSignal(int sig) {
  int saved = errno;
  int expected = 0;
  bool first = receivedSignal.compare_exchange_strong(expected, sig);
  if (outputsSettled.load()) {
    // The outputs have their names; what is left to do is the program's own to finish.
    errno = saved;
    return;
  }
  if (first && pollingRuns.load() > 0) {
    // The run stops at its next retrace and cleans up after itself.
    errno = saved;
    return;
  }
  // A second signal, or nothing running that could stop: clean up here and end.
  removeEverything();
  endBy(sig);
}

}  // namespace

void reopenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one.
    int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got != fd && got >= 0) ::close(got);
  }
}

void install(size_t count) {
  slots = std::make_unique<std::atomic<const char*>[]>(count);
  slotCount = count;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kSignals) {
    // What the parent ignored stays ignored (sh gives a background job SIGINT and SIGQUIT so).
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void settle() {
  outputsSettled.store(true);
}

bool settled() {
  return outputsSettled.load();
}

int received() {
  return receivedSignal.load();
}

RunPolls::RunPolls() {
  pollingRuns.fetch_add(1);
}

RunPolls::~RunPolls() {
  pollingRuns.fetch_sub(1);
}

void endBy(int sig) {
  // SIGQUIT's default action writes a core file into the current directory.
  struct rlimit none {};
  setrlimit(RLIMIT_CORE, &none);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: the default action of these signals ends the program
}

HoldSignals::HoldSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

HoldSignals::~HoldSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int track(const char* path) {
  for (size_t i = 0; i < slotCount; ++i) {
    const char* expected = nullptr;
    if (slots[i].compare_exchange_strong(expected, path)) return static_cast<int>(i);
  }
  return -1;
}

void release(int slot) {
  if (slot >= 0 && static_cast<size_t>(slot) < slotCount) slots[slot].store(nullptr);
}

void trackSeries(const char* dir, const char* prefix, const char* suffix, bool removeDir) {
  series.dir.store(nullptr);
  series.count.store(0);
  series.removeDir.store(removeDir);
  series.prefix.store(prefix);
  series.suffix.store(suffix);
  series.dir.store(dir);
}

void setSeriesCount(uint64_t count) {
  series.count.store(count);
}

void trackDirectory(const char* dir, const char* const* names, size_t count) {
  directory.dir.store(nullptr);
  directory.names = names;
  directory.count = count;
  directory.dir.store(dir);
}

}  // namespace host::signals
