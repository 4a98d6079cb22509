// The headless front end: the emulated PC as fast as the host computes, with capture.
#pragma once
#include <string>
#include <string_view>

#include "host/options.hpp"
#include "pc/machine.hpp"

namespace host {

// Machine configuration from the command line.
pc::Config machineConfig(const Options& options);

// The demo's console lines go to stdout as they come (front-end messages go to stderr).
// Returns 0, or the error number of a failed write.
int printConsoleLine(std::string_view line);

// Runs the demo headless and gives the exit status.
int runHeadless(const Options& options);

}  // namespace host
