// The show's own costs on the host: one frame of each part in its heaviest scene, and the
// whole demo headless from start to end without any capture, with its peak memory.
//
// A part's frame is timed by running the part on a fresh emulated PC with the demo clock held
// at a chosen reading (the timer is not installed, so no music plays and the clock stands
// still). After some frames of warm-up, the benchmark's iterations are counted off one part
// frame at a time at each retrace, so the time per iteration is the host time of one frame:
// its drawing, its port accesses and the machine's events, nothing of the part's start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "parts/closing_part.hpp"
#include "parts/greetings_part.hpp"
#include "parts/object_part.hpp"
#include "parts/story_part.hpp"
#include "parts/title_part.hpp"
#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "screen/screen.hpp"
#include "show/demo_state.hpp"
#include "show/sequence.hpp"
#include "tables/tables.hpp"
#include "timer/timer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A scratch directory holding a copy of the data files (PLIM_DATA, else the source tree's).
class RunDir {
 public:
  RunDir() {
    std::string pattern = (fs::temp_directory_path() / "plim-bench-XXXXXX").string();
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

// The machine of `plim --headless --seed 1`.
pc::Config seededConfig(const fs::path& dir) {
  pc::Config config;
  config.dir = dir;
  config.timeOfDay = 1;
  return config;
}

// ---- one frame of a part --------------------------------------------------------------------

struct Scene {
  void (*part)();
  uint32_t ticks;        // the demo clock while the part runs
  int warmUpFrames;      // frames drawn before the timing starts
  int (*framesDrawn)();  // the part's own count of frames; null: one frame per retrace
};

int objectFrames() {
  return static_cast<int>(parts::object::state().framesShown);
}
int titleFrames() {
  return static_cast<int>(parts::title::state().framesShown);
}
int storyFrames() {
  return static_cast<int>(parts::story::state().framesShown);
}
int greetingsFrames() {
  return parts::greetings::framesDrawn();
}
int closingFrames() {
  return parts::closing::framesDrawn();
}

void partFrame(benchmark::State& state, const Scene& scene) {
  RunDir dir;
  pc::Machine m(seededConfig(dir.path()));
  demo::bindMachine(m);
  demo::DemoState states;
  bool timing = false, done = false;
  int counted = 0, retraces = 0;
  m.onFrame([&](const pc::Frame&) {
    if (done) return;
    ++retraces;
    const int drawn = scene.framesDrawn ? scene.framesDrawn() : retraces;
    if (drawn < scene.warmUpFrames) return;
    if (!timing) {
      timing = true;
      counted = drawn;
      state.KeepRunning();  // starts the clock: the first timed frame begins here
      return;
    }
    for (; counted < drawn; ++counted)
      if (!state.KeepRunning()) {
        done = true;
        m.requestStop();
        return;
      }
  });
  try {
    m.run([&] {
      demo::runtimeStartup();
      tables::precalculateTables();  // the scratch tables that the tunnels read
      screen::setVideoMode(0x13);
      timer::timerState().clockTicks = scene.ticks;
      scene.part();
    });
  } catch (const pc::MachineStopped&) {
  }
  if (!done) state.SkipWithError("the part ended before the frames were counted");
}

// The object part late in its run: the mesh at its full size, the glow spots spread wide.
void BM_ObjectPartFrame(benchmark::State& state) {
  partFrame(state, {parts::runObjectPart, 150, 600, objectFrames});
}
BENCHMARK(BM_ObjectPartFrame)->Unit(benchmark::kMicrosecond);

// The title after 19 s: the light swollen to its largest, the palette bleaching, the title.
void BM_TitlePartFrame(benchmark::State& state) {
  partFrame(state, {parts::runTitlePart, 400, 150, titleFrames});
}
BENCHMARK(BM_TitlePartFrame)->Unit(benchmark::kMicrosecond);

// The story at 41 s: the head near, thirty glow spots, the noise merge and a block of text.
void BM_StoryPartFrame(benchmark::State& state) {
  partFrame(state, {parts::runStoryPart, 747, 10, storyFrames});
}
BENCHMARK(BM_StoryPartFrame)->Unit(benchmark::kMicrosecond);

// The bump map at 65 s: the lit relief on the tunnel wall, faded in.
void BM_BumpMapPartFrame(benchmark::State& state) {
  partFrame(state, {parts::runBumpMapPart, 1183, 10, nullptr});
}
BENCHMARK(BM_BumpMapPartFrame)->Unit(benchmark::kMicrosecond);

// The bump map at 74 s: the lit relief melting, the palette fading out.
void BM_BumpMapPartFrameMelting(benchmark::State& state) {
  partFrame(state, {parts::runBumpMapPart, 1347, 10, nullptr});
}
BENCHMARK(BM_BumpMapPartFrameMelting)->Unit(benchmark::kMicrosecond);

// The greetings at 90.5 s: the head with its trail and the longest name.
void BM_GreetingsPartFrame(benchmark::State& state) {
  partFrame(state, {parts::runGreetingsPart, 1648, 10, greetingsFrames});
}
BENCHMARK(BM_GreetingsPartFrame)->Unit(benchmark::kMicrosecond);

// The closing part at 118.5 s: the smoke, the portrait, the black-out and an epitaph.
void BM_ClosingPartFrame(benchmark::State& state) {
  partFrame(state, {parts::runClosingPart, 2157, 10, closingFrames});
}
BENCHMARK(BM_ClosingPartFrame)->Unit(benchmark::kMicrosecond);

// ---- the whole show -------------------------------------------------------------------------

// The demo from start to end as `plim --headless --seed 1` runs it, with nobody listening to
// frames or sound. Counters: the show's length, how many times faster than real time it ran,
// and the host time per frame shown (per retrace) in each step (music and card synthesis included).
void BM_WholeDemoHeadless(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  double showSeconds = 0, hostSeconds = 0;
  std::map<std::string, std::pair<double, int64_t>> perStep;  // host seconds, frames
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<RunDir>();
    auto m = std::make_unique<pc::Machine>(seededConfig(dir->path()));
    std::string step;
    Clock::time_point last{};
    m->onFrame([&](const pc::Frame&) {
      const Clock::time_point now = Clock::now();
      if (!step.empty()) {  // the interval up to this retrace
        auto& [seconds, frames] = perStep[step];
        seconds += std::chrono::duration<double>(now - last).count();
        ++frames;
      }
      step = m->monitor().step;
      last = now;
    });
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    const int status = demo::runDemo(*m);
    hostSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    showSeconds += static_cast<double>(m->now()) / pc::kPicosPerSecond;
    state.PauseTiming();
    if (status != 0) state.SkipWithError("the demo did not end with status 0");
    m.reset();
    dir.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["show_s"] = showSeconds / n;
  state.counters["x_real_time"] = showSeconds / hostSeconds;
  // Steps that show only a few frames (start-up, precalculation) are left out.
  for (const auto& [step, cost] : perStep)
    if (cost.second >= 50 * static_cast<int64_t>(n))
      state.counters[step + "_us_per_retrace"] =
          1e6 * cost.first / static_cast<double>(cost.second);
}
BENCHMARK(BM_WholeDemoHeadless)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The plim program itself, headless and seeded, without capture: wall time and the peak
// resident size of its process (every library it loads included).
void BM_HeadlessProgramPeakMemory(benchmark::State& state) {
  double maxRssKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RunDir dir;
    const std::string dirArg = dir.path().string();
    const char* argv[] = {PLIM_BINARY, "--headless",   "--seed", "1",
                          "--dir",     dirArg.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    state.ResumeTiming();
    pid_t pid = 0;
    if (posix_spawn(&pid, PLIM_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start " PLIM_BINARY);
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    state.PauseTiming();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("plim did not end with status 0");
    maxRssKiB = std::max(maxRssKiB, static_cast<double>(usage.ru_maxrss));
    state.ResumeTiming();
  }
  state.counters["peak_rss_MiB"] = maxRssKiB / 1024;
}
BENCHMARK(BM_HeadlessProgramPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
