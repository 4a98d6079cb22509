// The demo sequence: start-up, the six parts, shutdown.
#pragma once
#include "pc/machine.hpp"

namespace demo {

// Runs the whole demo on the machine, from the run-time start-up to program end, and gives
// the exit code. The demo's global data lives for the run and starts cleared.
int runDemo(pc::Machine& machine);

// The run-time start-up: clears all global data of every module (of the bound DemoState) and
// checks for the numeric coprocessor.
void runtimeStartup();
// The console start-up: text mode 3 when the screen is in a graphics mode.
void consoleStartup();
// Mode 3, stopMusic, the closing line, exit code 0.
[[noreturn]] void shutdown();

inline constexpr const char* kClosingLine = "this was \"plim\" by quib";

}  // namespace demo
