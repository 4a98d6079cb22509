/*
 * Runs the demo as a fixed table of named steps inside the machine's run call, reporting each name
 * to the monitor before its step starts. runtimeStartup is first because it clears the state that
 * later steps build on. The list ends in shutdown, which does not return.
 */
#include "demo/sequence.hpp"

#include "demo/platform.hpp"
#include "demo/steps.hpp"
#include "pc/bios.hpp"
#include "screen/screen.hpp"

namespace demo {

void runtimeStartup() {
  tables::resetTablesState();
  music::resetMusicState();
  timer::resetTimerState();
  parts::resetPartsState();
  if (!machine().config().hasFpu) {
    writeLine("Numeric co-processor required");
    endProgram(255);
  }
}

void consoleStartup() {
  uint8_t mode = machine().bios().videoMode();
  // Modes 0 to 3 and 7 are text modes and stay; mode 19 (320 x 200 graphics) is changed to 3.
  if (mode != 7 && mode > 3) screen::setVideoMode(3);
}

void shutdown() {
  reportStep("shutdown");
  // Set before the closing line, so that the line is written to a text screen.
  screen::setVideoMode(3);
  music::stopMusic();
  writeLine(kClosingLine);
  endProgram(0);
}

int runDemo(pc::Machine& m) {
  bindMachine(m);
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
