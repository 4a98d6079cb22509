// The music's start at the beginning of the demo and its stop at the shutdown.
#pragma once

namespace music {

// Finds and resets the card, writes the built-in module to its file and loads it from there,
// then hooks the timer interrupt with the replay tick.
void startMusic();
// Gives the timer back, silences the voices and frees the patterns.
void stopMusic();

}  // namespace music
