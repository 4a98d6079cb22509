// Seek times over the whole timeline: a session seeks to every 2 s of the show, from 0 s to
// 124 s, and each seek is timed from the restart asked to the first frame played at the new
// point (putting the snapshot back and running ahead; no picture or sound is handed on while
// it runs ahead). With snapshots the run first passes every step start once (warm); without,
// every seek runs ahead from power-on, as restarts did before the session kept them.
// Reported: the median and the largest seek time, and the memory the snapshots take.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "host/player/session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kLastSeconds = 124;
constexpr double kEverySeconds = 2;

class RunDir {
 public:
  RunDir() {
    std::string pattern = (fs::temp_directory_path() / "plim-seek-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    const char* env = std::getenv("PLIM_DATA");
    const fs::path data = env && *env ? fs::path(env) : fs::path(PLIM_SOURCE_DATA);
    for (const fs::directory_entry& e : fs::directory_iterator(data))
      if (e.is_regular_file()) fs::copy_file(e.path(), path_ / e.path().filename());
  }
  ~RunDir() { fs::remove_all(path_); }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct SeekTimes {
  std::vector<double> ms;  // one per target, in timeline order
  size_t snapshotBytes = 0;
  size_t snapshots = 0;
};

// One session: a warm-up seek to the end of the timeline (which passes every step start), then
// one seek to each target, each asked as soon as the one before has begun to play.
SeekTimes timeSeeks(bool snapshots, bool card) {
  RunDir dir;
  host::Options options;
  options.dir = dir.path();
  options.seed = 1;
  if (!card) options.gusBase = std::nullopt;
  host::Session session(options);
  session.keepSnapshots(snapshots);
  std::vector<double> targets;
  for (double t = 0; t <= kLastSeconds; t += kEverySeconds) targets.push_back(t);
  SeekTimes times;
  size_t next = 0;  // the target being sought; the warm-up while none
  bool warm = false;
  Clock::time_point asked;
  auto seek = [&](double seconds) {
    asked = Clock::now();
    session.restartAt(host::PlayPoint::atSeconds(seconds));
  };
  session.onPlay([&](const host::PlayStart&) {
    if (!warm) {  // power-on plays at once: go to the end first
      warm = true;
      seek(kLastSeconds);
      return;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    if (next > 0) times.ms.push_back(ms);  // the warm-up's own time is not a seek of the set
    if (next == targets.size()) {
      session.stop();
      return;
    }
    seek(targets[next++]);
  });
  session.onConsoleLine([](pc::Machine&, std::string_view) {});
  if (!session.openCaptures()) std::abort();
  // The demo's console lines would go to stdout between the benchmark's lines.
  std::fflush(stdout);
  int saved = dup(1);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  session.run();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(null);
  times.snapshotBytes = session.snapshotBytes();
  times.snapshots = session.snapshotSteps().size();
  return times;
}

void seekBenchmark(benchmark::State& state, bool snapshots, bool card) {
  SeekTimes times;
  for (auto _ : state) {
    times = timeSeeks(snapshots, card);
    std::vector<double> sorted = times.ms;
    std::sort(sorted.begin(), sorted.end());
    const double total = std::accumulate(sorted.begin(), sorted.end(), 0.0);
    state.SetIterationTime(total / 1000);
    state.counters["seeks"] = static_cast<double>(sorted.size());
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["largest_ms"] = sorted.back();
    state.counters["snapshots"] = static_cast<double>(times.snapshots);
    state.counters["snapshot_MB"] = static_cast<double>(times.snapshotBytes) / 1e6;
  }
}

void BM_SeekEvery2sFromSnapshots(benchmark::State& state) {
  seekBenchmark(state, true, true);
}
BENCHMARK(BM_SeekEvery2sFromSnapshots)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_SeekEvery2sFromPowerOn(benchmark::State& state) {
  seekBenchmark(state, false, true);
}
BENCHMARK(BM_SeekEvery2sFromPowerOn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SeekEvery2sFromSnapshotsWithoutACard(benchmark::State& state) {
  seekBenchmark(state, true, false);
}
BENCHMARK(BM_SeekEvery2sFromSnapshotsWithoutACard)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
