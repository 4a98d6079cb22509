// The realtime front end: the emulated PC in an SDL window with sound, paced against the
// audio device's clock (the wall clock when there is no audio device).
#pragma once
#include "host/player/options.hpp"

namespace host {

// Exit status when there is no display to show the window on.
inline constexpr int kNoDisplay = 69;

int runRealtime(const Options& options);

}  // namespace host
