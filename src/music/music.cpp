// Placeholder until the music is built.
#include "demo/steps.hpp"

namespace music {
void startMusic() {}
void stopMusic() {}
void resetMusicState() {}
}  // namespace music
