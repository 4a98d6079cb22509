// The effect commands of the pattern cells: the once-per-row commands on the first tick of a
// row (after startRow) and the running per-tick commands on every tick.
#pragma once
#include <array>
#include <cstdint>

#include "music/replay.hpp"

namespace music {

// Sine, ramp and square, 64 entries each.
extern const std::array<std::array<int8_t, 64>, 3> vibratoWaveforms;

void applyRowEffects();
void applyTickEffects();

// The period an arpeggio step plays for note k: the note's period for the channel's sample;
// a note outside the table (no note, or an offset past note 48) plays the channel's period.
uint16_t arpeggioPeriod(const ChannelState& ch, int k);

}  // namespace music
