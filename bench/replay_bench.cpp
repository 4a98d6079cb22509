// The replay tick with the built-in tune on the emulated card: host time per tick, and the
// virtual time its port accesses take on the machine (the share of the timer period that the
// interrupt spends in the tick on the real bus).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "assets/assets.hpp"
#include "music/gus_driver.hpp"
#include "music/module_loader.hpp"
#include "music/replay.hpp"
#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "show/demo_state.hpp"
#include "timer/timer.hpp"

namespace {

constexpr double kTimerPeriodUs = 20000;  // 50 interrupts a second

// A machine with the built-in tune loaded as the music's start-up loads it, the timer not
// installed, so that the benchmark calls the tick itself.
class LoadedTune {
 public:
  LoadedTune() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plim-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    pc::Config config;
    config.dir = dir_;
    m_ = std::make_unique<pc::Machine>(config);
    demo::bindMachine(*m_);
    music::gusDetect();
    music::gusReset();
    music::initPlayer();
    demo::File file;
    demo::createFile(file, "mastkatt.mod");
    demo::writeFile(file, assets::builtInModule, assets::kModuleBytes);
    demo::closeFile(file);
    music::loadModule("mastkatt.mod");
    music::resetReplay();
  }
  ~LoadedTune() { std::filesystem::remove_all(dir_); }
  pc::Machine& machine() { return *m_; }

 private:
  std::filesystem::path dir_;
  demo::DemoState states_;
  std::unique_ptr<pc::Machine> m_;
};

void reportVirtualTime(benchmark::State& state, pc::Time spent) {
  double us = static_cast<double>(spent) / pc::kPicosPerSecond * 1e6 / state.iterations();
  state.counters["bus_us_per_tick"] = us;
  state.counters["bus_share_of_period_pct"] = 100 * us / kTimerPeriodUs;
}

// Every tick of the song in turn, from the start to its speed-0 stop and again.
void BM_ReplayTickThroughTheTune(benchmark::State& state) {
  LoadedTune tune;
  pc::Machine& m = tune.machine();
  pc::Time spent = 0;
  for (auto _ : state) {
    if (music::replayState().speed == 0) music::resetReplay();
    pc::Time before = m.now();
    music::replayTick();
    spent += m.now() - before;
  }
  reportVirtualTime(state, spent);
}
BENCHMARK(BM_ReplayTickThroughTheTune);

// The costliest kind of tick: every one reads a new row and starts its notes.
void BM_ReplayTickStartingEveryRow(benchmark::State& state) {
  LoadedTune tune;
  pc::Machine& m = tune.machine();
  pc::Time spent = 0;
  for (auto _ : state) {
    if (music::replayState().speed == 0) music::resetReplay();
    music::replayState().tick =
        music::replayState().speed;  // the row is over: the next tick starts the next one
    pc::Time before = m.now();
    music::replayTick();
    spent += m.now() - before;
  }
  reportVirtualTime(state, spent);
}
BENCHMARK(BM_ReplayTickStartingEveryRow);

}  // namespace
