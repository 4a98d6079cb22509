// A machine with the music's state cleared, the card's ports set as detection sets them, and
// helpers that load a module the way the music's start-up does and run replay ticks.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "card_watch.hpp"
#include "module_builder.hpp"
#include "music/effects.hpp"
#include "music/gus_driver.hpp"
#include "music/module_loader.hpp"
#include "music/replay.hpp"
#include "platform/platform.hpp"
#include "platform/state.hpp"
#include "support/bound_machine.hpp"
#include "support/temp_dir.hpp"
#include "timer/timer.hpp"

namespace music_test {

class MusicTest : public ::testing::Test {
 protected:
  explicit MusicTest(uint32_t heapBytes = 600 * 1024)
      : bound(pc::Config{.dir = dir.path(), .heapBytes = heapBytes, .timeOfDay = 0}), watch(m) {
    resetMusic();
  }

  // The music's and the timer's state as at program start, with the card's ports as detection
  // leaves them.
  void resetMusic() {
    states.clear();
    music::driverState().cardBase = 0x220;
    music::driverState().gusPorts = music::portsAt(0x220);
  }

  // As the music's start-up: the player prepared, the module loaded from a file, the start
  // values set. Card traffic up to here is forgotten.
  void load(const std::string& bytes) {
    music::initPlayer();
    dir.write("test.mod", bytes);
    music::loadModule("test.mod");
    music::resetReplay();
    watch.clear();
  }
  // One replay tick; what it did to a voice.
  std::string tick(int voice = 1) {
    watch.clear();
    music::replayTick();
    return watch.voice(voice);
  }

  testing_support::TempDir dir;
  testing_support::BoundMachine<timer::TimerState, music::DriverState, music::LoaderState,
                                music::ReplayState>
      bound;
  pc::Machine& m = bound.machine;
  decltype(bound.states)& states = bound.states;
  CardWatch watch;
};

// Sample 1: 2000 bytes at volume 48, played once. Sample 2: 1024 bytes at volume 32, repeating
// from byte 256 to 768. On the card sample 1 starts at 20, sample 2 at 2022.
inline ModuleBuilder twoSamples() {
  ModuleBuilder b;
  b.sample(1, {.name = "once", .lengthWords = 1000, .volume = 48});
  b.sample(2, {.name = "loop",
               .lengthWords = 512,
               .volume = 32,
               .repeatStartWords = 128,
               .repeatLengthWords = 256});
  return b;
}

}  // namespace music_test
