// Feeds arbitrary bytes to the module loader as a module file and plays what it loaded for a
// while, then gives the patterns back. The first byte chooses the size of the DOS heap, so
// that loads which run out of memory are reached too.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "music/gus_driver.hpp"
#include "music/module_loader.hpp"
#include "music/replay.hpp"
#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "scratch_dir.hpp"
#include "show/demo_state.hpp"
#include "timer/timer.hpp"

namespace {

constexpr int kTicks = 3000;  // a minute of song at 50 ticks a second

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  {
    std::ofstream file(fuzzing::scratchDir() / "fuzz.mod", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  pc::Config config;
  config.dir = fuzzing::scratchDir();
  config.heapBytes = data[0] < 128 ? 600 * 1024 : 1024u * (data[0] - 127);
  pc::Machine m(config);
  demo::bindMachine(m);
  demo::DemoState states;
  m.run([&] {
    music::gusDetect();
    music::gusReset();
    music::initPlayer();
    music::loadModule("fuzz.mod");
    music::resetReplay();
    for (int i = 0; i < kTicks; ++i) music::replayTick();
    music::freePatterns();
    // Every pattern block that was taken is given back, exactly once.
    if (m.dos().liveBlocks() != 0) std::abort();
    demo::endProgram(0);
  });
  return 0;
}
