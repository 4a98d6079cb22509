#include "show/sequence.hpp"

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
  reportStep("shutdown");
  screen::setVideoMode(3);
  music::stopMusic();
  writeLine(kClosingLine);
  endProgram(0);
}

int runDemo(pc::Machine& m) {
  bindMachine(m);
  const auto state = std::make_unique<DemoState>();
  return m.run([] {
    struct Step {
      const char* name;
      void (*run)();
    };
    static constexpr Step kSteps[] = {
        {"start-up", runtimeStartup},           {"precalculation", tables::precalculateTables},
        {"music start", music::startMusic},     {"object", parts::runObjectPart},
        {"title", parts::runTitlePart},         {"story", parts::runStoryPart},
        {"console start-up", consoleStartup},   {"bump map", parts::runBumpMapPart},
        {"greetings", parts::runGreetingsPart}, {"closing", parts::runClosingPart},
    };
    for (const Step& step : kSteps) {
      reportStep(step.name);
      step.run();
    }
    shutdown();
  });
}

}  // namespace demo
