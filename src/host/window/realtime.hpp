// The realtime front end: the emulated PC in an SDL window with sound, paced against the
// audio device's clock (the wall clock when there is no audio device).
#pragma once
#include "host/player/options.hpp"

namespace host {

int runRealtime(const Options& options);

}  // namespace host
