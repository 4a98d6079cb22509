#include "show/sequence.hpp"

#include <iterator>
#include <memory>

#include "music/music.hpp"
#include "parts/bump_map_part.hpp"
#include "parts/closing_part.hpp"
#include "parts/greetings_part.hpp"
#include "parts/object_part.hpp"
#include "parts/story_part.hpp"
#include "parts/title_part.hpp"
#include "pc/bios.hpp"
#include "platform/platform.hpp"
#include "platform/state.hpp"
#include "screen/screen.hpp"
#include "show/demo_state.hpp"
#include "show/steps.hpp"
#include "tables/tables.hpp"

namespace demo {

void runtimeStartup() {
  clearState();
  if (!machine().config().hasFpu) {
    writeLine("Numeric co-processor required");
    endProgram(255);
  }
}

void consoleStartup() {
  uint8_t mode = machine().bios().videoMode();
  if (mode != 7 && mode > 3) screen::setVideoMode(3);
}

void shutdown() {
  reportStep(kShowSteps.back().name);
  screen::setVideoMode(3);
  music::stopMusic();
  writeLine(kClosingLine);
  endProgram(0);
}

int runDemo(pc::Machine& m) {
  bindMachine(m);
  const auto state = std::make_unique<DemoState>();
  return m.run([] {
    // The steps of kShowSteps in its order (its names are the ones reported); the last one,
    // shutdown, ends the program.
    static constexpr void (*kRun[])() = {
        runtimeStartup,        tables::precalculateTables, music::startMusic,
        parts::runObjectPart,  parts::runTitlePart,        parts::runStoryPart,
        consoleStartup,        parts::runBumpMapPart,      parts::runGreetingsPart,
        parts::runClosingPart,
    };
    static_assert(std::size(kRun) + 1 == kShowSteps.size());
    for (size_t i = 0; i < std::size(kRun); ++i) {
      reportStep(kShowSteps[i].name);
      kRun[i]();
    }
    shutdown();
  });
}

}  // namespace demo
