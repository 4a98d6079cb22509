// The demo sequence: start-up, the six parts, shutdown.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>

#include "pc/machine.hpp"

namespace demo {

// Runs the whole demo on the machine, from the run-time start-up to program end, and gives
// the exit code. The demo's global data lives for the run and starts cleared.
int runDemo(pc::Machine& machine);

// The demo as a run that can go on from the start of any of its steps. Between two steps the
// program's call stack is just the sequence, so the demo's global data (owned here) and the
// machine are all there is to it: a front end's session snapshots both at step starts and
// resumes from one with restore() and run(machine, step).
class Show {
 public:
  Show();
  ~Show();
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;

  // Runs the demo on the machine from the start of step `first` (an index in kShowSteps) to
  // program end and gives the exit code; `atStep` is called just before each step begins, `first`
  // included. From step 0 the data starts cleared, as at power-on; from a later step it is what
  // restore() put back.
  using StepHook = std::function<void(size_t step)>;
  int run(pc::Machine& machine, size_t first = 0, const StepHook& atStep = {});

  // The demo's global data between two steps, and putting it back.
  struct Data;
  std::shared_ptr<const Data> save() const;
  void restore(const Data& data);
  static size_t bytes(const Data& data);

 private:
  struct Owner;
  std::unique_ptr<Owner> owner_;
};

// The run-time start-up: clears all global data of every module (of the bound DemoState) and
// checks for the numeric coprocessor.
void runtimeStartup();
// The console start-up: text mode 3 when the screen is in a graphics mode.
void consoleStartup();
// Mode 3, stopMusic, the closing line, exit code 0.
[[noreturn]] void shutdown();

inline constexpr const char* kClosingLine = "this was \"plim\" by quib";

}  // namespace demo
