// The headless front end: the emulated PC as fast as the host computes, with capture.
#pragma once
#include <string>
#include <string_view>

#include "host/options.hpp"
#include "pc/machine.hpp"

namespace host {

// Machine configuration from the command line.
pc::Config machineConfig(const Options& options);

// Checks that every output named on the command line can be written and that the demo's
// directory is usable; returns an error text, empty when all is well.
std::string checkOutputs(const Options& options);

// The demo's console lines go to stdout as they come (front-end messages go to stderr).
void printConsoleLine(std::string_view line);

// Runs the demo headless and gives the exit status.
int runHeadless(const Options& options);

}  // namespace host
