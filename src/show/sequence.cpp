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

namespace {

struct Step {
  const char* name;
  void (*run)();
};
constexpr Step kSteps[] = {
    {"start-up", runtimeStartup},
    {"precalculation", tables::precalculateTables},
    {"music start", music::startMusic},
    {"object", parts::runObjectPart},
    {"title", parts::runTitlePart},
    {"story", parts::runStoryPart},
    {"console start-up", consoleStartup},
    {"bump map", parts::runBumpMapPart},
    {"greetings", parts::runGreetingsPart},
    {"closing", parts::runClosingPart},
    {"shutdown", shutdown},
};
constexpr size_t kStepCount = std::size(kSteps);

}  // namespace

struct Show::Owner {
  DemoState state;
  FatalStopCleanup resumedCleanup = nullptr;  // what restore() put back
};

struct Show::Data {
  DemoState::Data state;
  FatalStopCleanup cleanup = nullptr;
};

Show::Show() : owner_(std::make_unique<Owner>()) {}
Show::~Show() = default;

size_t Show::stepCount() {
  return kStepCount;
}

const char* Show::stepName(size_t step) {
  return step < kStepCount ? kSteps[step].name : "";
}

int Show::run(pc::Machine& m, size_t first, const StepHook& atStep) {
  // Binding the machine clears the fatal-stop work; a resumed run has it back from restore().
  bindMachine(m);
  owner_->state.bind();
  if (first > 0) setFatalStopCleanup(owner_->resumedCleanup);
  return m.run([&] {
    for (size_t i = first; i < kStepCount; ++i) {
      if (atStep) atStep(i);
      // "shutdown" names itself, as it does on every way to the program's end.
      if (kSteps[i].run != shutdown) reportStep(kSteps[i].name);
      kSteps[i].run();
    }
  });
}

std::shared_ptr<const Show::Data> Show::save() const {
  auto data = std::make_shared<Data>();
  data->state = owner_->state.data();
  data->cleanup = fatalStopCleanup();
  return data;
}

void Show::restore(const Data& data) {
  owner_->state.setData(data.state);
  owner_->resumedCleanup = data.cleanup;
}

size_t Show::bytes(const Data&) {
  return sizeof(Data);
}

int runDemo(pc::Machine& m) {
  return Show().run(m);
}

}  // namespace demo
