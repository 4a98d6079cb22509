// The replay engine: plays the loaded module on card voices 1 to 4, one tick per timer
// interrupt. On the first tick of a row it reads the row's cells, starts notes and applies the
// once-per-row commands; on every tick it applies the running per-tick commands (effects.hpp).
#pragma once
#include <array>
#include <cstdint>

#include "music/module_format.hpp"
#include "music/module_loader.hpp"
#include "platform/state.hpp"

namespace music {

inline constexpr int kChannels = 4;
inline constexpr uint16_t kMinPeriod = 20;
inline constexpr uint16_t kMaxPeriod = 1000;
inline constexpr uint16_t kFirstTablePeriod = 10;
inline constexpr uint16_t kLastTablePeriod = 1050;
inline constexpr uint8_t kNoEffect = 0xFF;
inline constexpr uint8_t kMiddlePan = 7;
inline constexpr uint8_t kPanSeparation = 4;

struct ChannelState {
  uint8_t volume;         // 0..64
  uint8_t note;           // 1..48 into periodTable, 0 = none
  uint16_t period;        // current period, within 20..1000
  uint16_t targetPeriod;  // goal of tone portamento
  uint8_t sample;         // sample number of the current sound
  uint8_t pan;            // 0 (left) .. 15 (right)
  uint8_t effect;         // running command 0..15, kNoEffect = none
  uint8_t parameter;
  uint8_t portaSpeed;        // remembered tone-portamento speed
  uint8_t vibratoParameter;  // remembered vibrato speed (high nibble) and depth (low nibble)
  uint8_t vibratoControl;    // bits 0-1 waveform, bit 2 set = notes keep the vibrato position
  uint8_t vibratoPosition;   // 0..63
  uint8_t retriggerCountdown;
  uint8_t arpeggioX;
  uint8_t arpeggioY;
  uint8_t arpeggioCounter;
  uint8_t holdCountdown;  // ticks during which the per-tick command is held back
  uint8_t offsetTaken;    // 1 = this row's sample offset was used when the note started
};

// Global state of the engine (zero when the program starts).
struct ReplayState {
  std::array<ChannelState, kChannels> channels{};
  uint8_t songPosition = 0;
  uint8_t patternRow = 0;
  uint8_t tick = 0;
  uint8_t nextPosition = 0;
  uint8_t nextRow = 0;
  uint8_t jumpPending = 0;
  uint8_t speed = 0;
  uint8_t newSpeed = 0;
  uint8_t tempo = 0;
  // The card's frequency-control value for each period 10..1050 (index = period); initPlayer
  // fills it.
  std::array<uint16_t, kLastTablePeriod + 1> frequencyTable{};
};
inline ReplayState& replayState() {
  return demo::state<ReplayState>();
}
// The card's volume for each volume 0..64 is 18 times the entry.
extern const std::array<uint16_t, 65> volumeTable;

// Clears the player, computes the frequency table, silences the voices, zeroes the first card
// bytes and remembers the system's timer handler. Runs before the module is loaded.
void initPlayer();
// The start values of the song and channels, right before the timer interrupt is hooked.
void resetReplay();
// One tick of the song, inside the timer interrupt (the music start installs it there).
void replayTick();
// Reads the row's cells and starts its notes (first tick of a row).
void startRow();

// Helpers shared with the effect commands.
// The record a sample number names; numbers above 31, which a cell's bits allow but the format
// does not use, name the empty record 0.
SampleInfo& sampleRecord(uint8_t number);
uint16_t limitPeriod(int period);
uint16_t frequencyOf(int period);  // the period limited to 20..1000 first
uint16_t cardVolume(uint8_t volume);
// The period of note k for a sample (its finetune's row), or 0 when k is not a note 1..48.
uint16_t periodOfNote(int k, uint8_t sample);
// Starts channel n's voice on sample s with the channel's pan: a repeating sample from start
// and then between its repeat start and end, a one-shot one from start with the given repeat
// start and end. Addresses are relative to the sample's card address. A sample without data
// has nothing to play: the voice is stopped instead.
void playSample(int n, uint8_t s, uint32_t start, uint32_t onceRepeatStart, uint32_t onceEnd,
                uint16_t frequency, uint16_t volume);
// Where a sample offset command starts a sample: offsets at or past the sample's end start a
// repeating sample at its repeat start and leave a one-shot one at its end.
uint32_t sampleOffsetStart(uint8_t sample, uint32_t offset);

// The line the music trace gets for the current tick.
void formatTraceLine(char* line, unsigned size);

}  // namespace music
