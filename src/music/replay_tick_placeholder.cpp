// Placeholder until the replay engine is built: a tick that does nothing.
#include "music/replay_tick.hpp"

namespace music {
void replayTick() {}
}  // namespace music
