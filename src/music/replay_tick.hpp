// The music's tick action, run once per timer interrupt.
#pragma once

namespace music {
void replayTick();
}  // namespace music
