// The headless front end: the emulated PC as fast as the host computes, with capture.
#pragma once
#include "host/player/options.hpp"

namespace host {

// Runs the demo headless and gives the exit status.
int runHeadless(const Options& options);

}  // namespace host
