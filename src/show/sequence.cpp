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

namespace {

// The steps of kShowSteps in its order (its names are the ones reported); the last one,
// shutdown, ends the program and names itself, as on every way to the program's end.
constexpr void (*kRun[])() = {
    runtimeStartup,          tables::precalculateTables, music::startMusic, parts::runObjectPart,
    parts::runTitlePart,     parts::runStoryPart,        consoleStartup,    parts::runBumpMapPart,
    parts::runGreetingsPart, parts::runClosingPart,      shutdown,
};
static_assert(std::size(kRun) == kShowSteps.size());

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

int Show::run(pc::Machine& m, size_t first, const StepHook& atStep) {
  // Binding the machine clears the fatal-stop work; a resumed run has it back from restore().
  bindMachine(m);
  owner_->state.bind();
  if (first > 0) setFatalStopCleanup(owner_->resumedCleanup);
  return m.run([&] {
    for (size_t i = first; i < std::size(kRun); ++i) {
      if (atStep) atStep(i);
      if (kRun[i] != shutdown) reportStep(kShowSteps[i].name);
      kRun[i]();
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
