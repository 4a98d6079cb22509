// The steps of the demo sequence, each supplied by its module, and each module's clearing of
// its global state (all global data starts at zero when the program starts).
#pragma once

namespace tables {
void precalculateTables();
void resetTablesState();
}  // namespace tables

namespace music {
void startMusic();
void stopMusic();
void resetMusicState();
}  // namespace music

namespace timer {
void resetTimerState();
}  // namespace timer

namespace parts {
void runObjectPart();
void runTitlePart();
void runStoryPart();
void runBumpMapPart();
void runGreetingsPart();
void runClosingPart();
void resetPartsState();
}  // namespace parts
