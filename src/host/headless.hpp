// The headless front end: the emulated PC as fast as the host computes, with capture.
#pragma once
#include "host/options.hpp"
#include "pc/machine.hpp"

namespace host {

// Machine configuration from the command line.
pc::Config machineConfig(const Options& options);

// Checks that every output named on the command line can be written and that the demo's
// directory is usable; returns an error text, empty when all is well.
std::string checkOutputs(const Options& options);

// Runs the demo headless and gives the exit status.
int runHeadless(const Options& options);

}  // namespace host
