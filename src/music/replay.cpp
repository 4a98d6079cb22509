/*
 * Turns the loaded module into sound-card calls, one timer interrupt at a time. replayTick moves
 * tick, row and song position on, and on a row's first tick startRow has startChannelRow turn
 * cells into channel state and voice commands. Channel and song state sit in ReplayState, shared
 * with the effect commands, while orders, patterns and sample records come from LoaderState.
 * initPlayer has to run before the module is loaded because it clears the loader's tables, and
 * resetReplay after it, before the timer is hooked.
 */
#include "music/replay.hpp"

#include <algorithm>
#include <cstdio>

#include "music/effects.hpp"
#include "music/gus_driver.hpp"
#include "music/module_loader.hpp"
#include "platform/platform.hpp"
#include "timer/timer.hpp"

namespace music {

// Entries must stay at or below 3640, since 18 times the entry has to fit 16 bits; the last one
// gives 3580 * 18 = 64440.
const std::array<uint16_t, 65> volumeTable = {
    0,    1750, 2503, 2701, 2741, 2781, 2944, 2964, 2981, 3000, 3017, 3034, 3052,
    3070, 3207, 3215, 3224, 3232, 3240, 3248, 3256, 3263, 3271, 3279, 3287, 3294,
    3303, 3310, 3317, 3325, 3458, 3462, 3466, 3469, 3473, 3478, 3481, 3484, 3489,
    3492, 3495, 3499, 3502, 3506, 3509, 3513, 3517, 3520, 3524, 3528, 3532, 3534,
    3538, 3543, 3545, 3549, 3552, 3556, 3558, 3563, 3565, 3570, 3573, 3577, 3580,
};

namespace {

constexpr uint8_t kVoices = 14;
constexpr uint32_t kZeroedCardBytes = 32;
constexpr uint8_t kStartSpeed = 6;
constexpr uint8_t kStartTempo = 125;
constexpr uint16_t kStartPeriod = 428;
// The card's frequency control for a period: 586580935 / (period * 7056).
constexpr uint32_t kFrequencyNumerator = 586580935;
// The product stays within 32 bits: the longest table period gives 1050 * 7056 = 7408800.
constexpr uint32_t kFrequencyPeriodFactor = 7056;
constexpr uint16_t kCardVolumeFactor = 18;

// What a row does to its voice. Later checks in startChannelRow overwrite earlier ones, so the
// cell's command has the last word.
enum class Decision { keep, start, delay };

uint8_t voiceOf(int n) {
  return static_cast<uint8_t>(n + 1);
}

// startChannelRow keeps the result in ch.sample, which is why it can index sampleInfo without
// another check.
uint8_t recordNumber(uint8_t number) {
  return number < kSampleRecords ? number : 0;
}

// Collects volume, pitch, note, sample and decision in locals, lets the cell change them, then
// stores them and touches the voice once. Needs a cell with a period or a sample number.
void startChannelRow(int n, const PatternCell& cell) {
  ReplayState& replay = replayState();
  LoaderState& loader = loaderState();
  ChannelState& ch = replay.channels[n];
  uint8_t v = ch.volume;
  uint16_t f = frequencyOf(ch.period);
  uint8_t k = ch.note;
  Decision decision = Decision::keep;
  ch.holdCountdown = 0;
  ch.retriggerCountdown = 0;
  // Settled before the note is looked up, because the sample's finetune picks the period row. A
  // cell without a number keeps the channel's sample.
  uint8_t s = cell.sample ? recordNumber(cell.sample) : ch.sample;

  if (cell.effect == 3 || cell.effect == 5) {
    // Tone portamento: the note sets the goal, it does not start.
    if (cell.note) {
      k = cell.note;
      ch.targetPeriod = limitPeriod(periodOfNote(k, s));
    }
  } else if (cell.period) {
    // A period that is not in the note table is played as it stands, without finetune: 1500 is
    // merely limited to 1000.
    int period = cell.period;
    if (cell.note) {
      k = cell.note;
      period = periodOfNote(k, s);
    }
    ch.targetPeriod = ch.period = limitPeriod(period);
    f = replay.frequencyTable[ch.period];
    decision = Decision::start;
  }
  if (cell.sample) {
    v = loader.sampleInfo[s].volume;
    // Another sample number starts the sound even without a note, at the channel's present pitch.
    // The same number alone only brings back the sample's volume.
    if (s != ch.sample) decision = Decision::start;
  }
  // Lengths are whole words, so a sample with data has at least 2 bytes and this start never lies
  // past its end.
  uint32_t startOffset = loader.sampleInfo[s].length > 0 ? 2 : 0;

  // Commands that act before the note starts.
  ch.offsetTaken = 0;
  const uint8_t p = cell.parameter, x = p >> 4, y = p & 0x0F;
  if (cell.effect == 0x9) {
    // Parameter 10h asks for byte 4096. Parameter 0 gives offset 0, not the usual 2.
    startOffset = sampleOffsetStart(s, uint32_t{p} * 256);
    ch.offsetTaken = 1;
    ch.effect = 0x9;
    ch.parameter = p;
  } else if (cell.effect == 0xC) {
    v = std::min<uint8_t>(p, 64);
  } else if (cell.effect == 0xE && x == 0x4) {
    ch.effect = 0xE;
    ch.parameter = p;
    // Waveform 3 becomes waveform 0 while bit 2 survives: 7 gives 4, 3 gives 0.
    ch.vibratoControl = (y & 3) < 3 ? y : (y & 4);
  } else if (cell.effect == 0xE && x == 0xC && y == 0) {
    // Without this a note in the same cell would switch the stopped voice on again below.
    decision = Decision::keep;
    stopVoice(voiceOf(n));
  } else if (cell.effect == 0xE && x == 0xD) {
    decision = y > 0 ? Decision::delay : Decision::start;
  }

  ch.volume = v;
  ch.note = k;
  // Independent of the decision, so a tone-portamento goal or a lone sample number also resets the
  // position. A control value set by this very cell already counts.
  if (!(ch.vibratoControl & 4)) ch.vibratoPosition = 0;
  ch.sample = s;

  switch (decision) {
    case Decision::start:
      playSample(n, s, startOffset, startOffset, loader.sampleInfo[s].length, f, cardVolume(v));
      break;
    case Decision::keep:
      setVoiceVolume(voiceOf(n), cardVolume(v));
      break;
    case Decision::delay:  // the note-delay tick command starts it
      break;
  }
}

void writeTrace() {
  pc::Machine& m = demo::machine();
  if (!m.tracing()) return;
  char line[256];
  formatTraceLine(line, sizeof line);
  m.trace(line);
}

}  // namespace

SampleInfo& sampleRecord(uint8_t number) {
  return loaderState().sampleInfo[recordNumber(number)];
}

// Clamps as int before narrowing, so a negative period ends at 20 instead of wrapping to a large
// one.
uint16_t limitPeriod(int period) {
  return static_cast<uint16_t>(std::clamp<int>(period, kMinPeriod, kMaxPeriod));
}

uint16_t frequencyOf(int period) {
  return replayState().frequencyTable[limitPeriod(period)];
}

uint16_t cardVolume(uint8_t volume) {
  // Volume 32 gives 3466 * 18 = 62388, close to the 64440 of volume 64: the scale is far from
  // linear.
  return static_cast<uint16_t>(kCardVolumeFactor * volumeTable[std::min<uint8_t>(volume, 64)]);
}

uint16_t periodOfNote(int k, uint8_t sample) {
  if (k < 1 || k > kNotes) return 0;
  return periodTable[sampleRecord(sample).finetune & 0x0F][k - 1];
}

uint32_t sampleOffsetStart(uint8_t sample, uint32_t offset) {
  const SampleInfo& info = sampleRecord(sample);
  if (offset < info.length) return offset;
  // With 3000 bytes and offset 4096, a one-shot sample starts at 3000, its end. A repeat end of 2,
  // left when a repeat is cut to a two-byte sample, counts as no repeat, as in playSample.
  return info.repeatEnd > 2 ? info.repeatStart : info.length;
}

void playSample(int n, uint8_t s, uint32_t start, uint32_t onceRepeatStart, uint32_t onceEnd,
                uint16_t frequency, uint16_t volume) {
  const SampleInfo& info = sampleRecord(s);
  const uint32_t a = info.cardAddress;
  setVoicePan(voiceOf(n), replayState().channels[n].pan);
  if (info.length == 0) {
    stopVoice(voiceOf(n));
  } else if (info.repeatEnd > 2) {
    startVoice(voiceOf(n), kVoiceModeRepeat, a + start, a + info.repeatStart, a + info.repeatEnd,
               frequency, volume);
  } else {
    startVoice(voiceOf(n), kVoiceModeOnce, a + start, a + onceRepeatStart, a + onceEnd, frequency,
               volume);
  }
}

void initPlayer() {
  ReplayState& replay = replayState();
  LoaderState& loader = loaderState();
  // Period 428 gives 586580935 / 3019968 = 194. The largest value, 8313 at period 10, fits 16
  // bits.
  for (uint32_t p = kFirstTablePeriod; p <= kLastTablePeriod; ++p)
    replay.frequencyTable[p] =
        static_cast<uint16_t>(kFrequencyNumerator / (p * kFrequencyPeriodFactor));
  loader.orderTable = {};
  for (ChannelState& ch : replay.channels) {
    ch.volume = 64;
    ch.period = 0;
    ch.targetPeriod = 0;
    ch.sample = 0;
    ch.pan = kMiddlePan;
    ch.note = 0;
  }
  loader.sampleInfo = {};
  // The pointers are dropped, not released, so blocks of an earlier load must have gone through
  // freePatterns first.
  loader.patternBlocks = {};
  for (uint8_t v = 1; v <= kVoices; ++v) setVoiceVolume(v, 0);
  for (uint8_t v = 1; v <= kVoices; ++v) stopVoice(v);
  replay.songPosition = replay.patternRow = replay.nextPosition = replay.nextRow = replay.tick = 0;
  // Reaches past kFirstSampleAddress, so doing this after a load would wipe the start of the
  // sample area.
  for (uint32_t a = 0; a < kZeroedCardBytes; ++a) gusPoke(a, 0);
  loader.dramPointer = kFirstSampleAddress;
  loader.dramBank = 0;
  // Interrupt 8 is the PC's timer; its handler must be read before replayTick is hooked.
  timer::timerState().previousTimerHandler = demo::machine().vector(8);
}

void resetReplay() {
  ReplayState& replay = replayState();
  for (ChannelState& ch : replay.channels) {
    // The one field carried across the reset.
    uint8_t retrigger = ch.retriggerCountdown;
    ch = ChannelState{};
    ch.retriggerCountdown = retrigger;
    ch.period = ch.targetPeriod = kStartPeriod;
    ch.pan = kMiddlePan;
    // Zero would mean a running arpeggio, and startRow would then set a pitch for it.
    ch.effect = kNoEffect;
  }
  replay.speed = replay.newSpeed = kStartSpeed;
  replay.tempo = kStartTempo;
  replay.channels[0].pan = replay.channels[3].pan = kMiddlePan - kPanSeparation;
  replay.channels[1].pan = replay.channels[2].pan = kMiddlePan + kPanSeparation;
  replay.jumpPending = 0;
  replay.songPosition = replay.patternRow = replay.nextPosition = replay.nextRow = replay.tick = 0;
}

void startRow() {
  ReplayState& replay = replayState();
  const PatternCell* cells = patternRowCells(replay.songPosition, replay.patternRow);
  const int count = std::min<int>(loaderState().channelCount, kChannels);
  for (int n = 0; n < count; ++n) {
    ChannelState& ch = replay.channels[n];
    // An arpeggio ran in the row before: back to the base note's pitch.
    if (ch.effect == 0) setVoiceFrequency(voiceOf(n), frequencyOf(arpeggioPeriod(ch, ch.note)));
    // A pattern that is not loaded plays as empty rows.
    const PatternCell cell = cells ? cells[n] : PatternCell{};
    if (!cell.period && !cell.sample) continue;
    startChannelRow(n, cell);
  }
}

void replayTick() {
  ReplayState& replay = replayState();
  LoaderState& loader = loaderState();
  // After a failed load there is nothing to play: the song stands still and the voices stay
  // as initPlayer silenced them.
  if (loader.loadState == kLoaded) {
    if (replay.songPosition >= loader.songLength) replay.nextPosition = 0;
    // The next fields are refreshed further down before the effects run, so a jump written there
    // by a command takes hold on the following interrupt.
    replay.songPosition = replay.nextPosition;
    replay.patternRow = replay.nextRow;
    // At speed 6, tick runs 1 to 6 and the seventh call ends the row and starts the next one.
    // newSpeed waits for this point, so a row keeps its length. At speed 0 the branch is never
    // entered and the song halts.
    if (replay.tick >= replay.speed && replay.speed > 0) {  // the row is over
      replay.speed = replay.newSpeed;
      replay.tick = 0;
      // After a jump the row is already the goal and must not be stepped past.
      if (!replay.jumpPending) ++replay.patternRow;
      if (replay.patternRow >= kRowsPerPattern) {
        ++replay.songPosition;
        replay.patternRow = 0;
        if (replay.songPosition >= loader.songLength) replay.songPosition = replay.nextPosition = 0;
      }
    }
    replay.nextPosition = replay.songPosition;
    replay.nextRow = replay.patternRow;
    if (replay.speed > 0) {
      if (++replay.tick == 1) {
        startRow();
        applyRowEffects();
      }
      applyTickEffects();
    }
  }
  writeTrace();
}

void formatTraceLine(char* line, unsigned size) {
  ReplayState& replay = replayState();
  int used =
      std::snprintf(line, size, "clock=%u pos=%u row=%u tick=%u speed=%u tempo=%u",
                    static_cast<unsigned>(timer::timerState().clockTicks), replay.songPosition,
                    replay.patternRow, replay.tick, replay.speed, replay.tempo);
  // snprintf returns the length it wanted, so a cut line makes used reach size; stopping there
  // keeps size - used from wrapping.
  for (int n = 0; n < kChannels && used > 0 && static_cast<unsigned>(used) < size; ++n) {
    const ChannelState& ch = replay.channels[n];
    char command[4] = "---";
    // Effect 0Ch with parameter 20h prints as C20, which with its zero byte just fills command.
    if (ch.effect != kNoEffect)
      std::snprintf(command, sizeof command, "%X%02X", ch.effect & 0x0F, ch.parameter);
    used += std::snprintf(line + used, size - used, " ch%d=%u,%u,%u,%s", n, ch.period, ch.volume,
                          ch.sample, command);
  }
}

}  // namespace music
