/*
 * Turns the effect commands of pattern cells into channel state and writes to the card's voices.
 * applyRowEffects runs a row's commands once and leaves in the channels the effect, parameter and
 * hold count that applyTickEffects then acts on, so the row pass comes first. Jumps and breaks are
 * only noted in the replay state as the next position and row. Slides change the channel's stored
 * period or volume, while vibrato and arpeggio write the voice's frequency and leave the stored
 * period alone.
 */
#include "music/effects.hpp"

#include <algorithm>
#include <cmath>

#include "music/gus_driver.hpp"
#include "music/module_loader.hpp"
#include "timer/timer.hpp"

namespace music {

namespace {

constexpr uint32_t kTimerInputHz = 1193182;
constexpr uint8_t kLowestTempo = 50;
constexpr uint8_t kHighestSpeed = 32;  // Fxx above this sets the tempo

std::array<std::array<int8_t, 64>, 3> buildWaveforms() {
  std::array<std::array<int8_t, 64>, 3> w{};
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 64; ++i) {
    w[0][i] = static_cast<int8_t>(std::nearbyint(64 * std::sin(2 * pi * i / 64)));
    w[1][i] = static_cast<int8_t>(2 * i - 63);
    w[2][i] = static_cast<int8_t>(i < 32 ? -64 : 64);
  }
  return w;
}

uint8_t voiceOf(int n) {
  return static_cast<uint8_t>(n + 1);
}

// The limit is applied before the period is stored, since the stored value is the index into the
// frequency table.
void setPeriod(int n, int period) {
  ReplayState& replay = replayState();
  replay.channels[n].period = limitPeriod(period);
  setVoiceFrequency(voiceOf(n), replay.frequencyTable[replay.channels[n].period]);
}

// Takes an int so that a slide may run past either end: volume 3 less 5 arrives as -2 and is
// stored as 0.
void setVolume(int n, int volume) {
  ReplayState& replay = replayState();
  replay.channels[n].volume = static_cast<uint8_t>(std::clamp(volume, 0, 64));
  setVoiceVolume(voiceOf(n), cardVolume(replay.channels[n].volume));
}

// Volume slide of the combined commands: a low nibble subtracts the whole byte.
void combinedVolumeSlide(int n, uint8_t p) {
  const ChannelState& ch = replayState().channels[n];
  setVolume(n, (p & 0x0F) ? ch.volume - p : ch.volume + (p >> 4));
}

void tonePortamento(int n) {
  const ChannelState& ch = replayState().channels[n];
  const int d = ch.portaSpeed;
  int period;
  // The step stops at the target instead of passing it: from 400 to 428 at speed 20 gives 420,
  // then 428. Once there, the else branch computes a lower period and max brings it back.
  if (ch.period < ch.targetPeriod) {
    period = std::min(ch.period + d, int{ch.targetPeriod});
  } else {
    period = ch.period - d;
    if (period < 0) period = kMinPeriod;
    period = std::max(period, int{ch.targetPeriod});
  }
  setPeriod(n, period);
}

void vibrato(int n) {
  ChannelState& ch = replayState().channels[n];
  const int depth = ch.vibratoParameter & 0x0F;
  int waveform = ch.vibratoControl & 3;
  if (waveform == 3) waveform = 0;
  // Depth 8 gives a swing of 8 at the sine's peak of 64, and 45 * 8 / 64 = 5 at entry 8. The sum
  // goes to the voice only, so ch.period stays the centre of the swing.
  const int delta = vibratoWaveforms[waveform][ch.vibratoPosition & 63] * depth / 64;
  setVoiceFrequency(voiceOf(n), frequencyOf(ch.period + delta));
  ch.vibratoPosition = static_cast<uint8_t>(ch.vibratoPosition + (ch.vibratoParameter >> 4));
  // Position 60 with speed 8 makes 68 and wraps to 4.
  if (ch.vibratoPosition > 63) ch.vibratoPosition = static_cast<uint8_t>(ch.vibratoPosition - 64);
}

void setTempo(uint8_t p) {
  ReplayState& replay = replayState();
  timer::TimerState& clock = timer::timerState();
  // The floor keeps the divisor within 16 bits: tempo 50 gives 20 Hz and 59659, while 45 would
  // give 18 Hz and 66287. Tempo 125 gives 50 Hz.
  replay.tempo = std::max(p, kLowestTempo);
  clock.timerDivisor = static_cast<uint16_t>(kTimerInputHz / ((replay.tempo * 4) / 10));
  timer::programTimer(clock.timerDivisor);
}

void applyExtendedRowCommand(int n, uint8_t x, uint8_t y) {
  ChannelState& ch = replayState().channels[n];
  switch (x) {
    case 0x1:  // fine portamento up
      setPeriod(n, ch.period - y);
      break;
    case 0x2:  // fine portamento down
      setPeriod(n, ch.period + y);
      break;
    case 0x4:  // vibrato waveform
      ch.vibratoControl = y;
      break;
    case 0x5:  // finetune of the channel's sample, for notes from now on
      sampleRecord(ch.sample).finetune = y;
      break;
    case 0x8:  // pan
      ch.pan = y;
      setVoicePan(voiceOf(n), y);
      break;
    case 0x9:  // retrigger
      if (y > 0) ch.retriggerCountdown = y;
      break;
    case 0xA:  // fine volume up
      setVolume(n, ch.volume + y);
      break;
    case 0xB:  // fine volume down
      setVolume(n, ch.volume - y);
      break;
    case 0xD:  // note delay
      // applyTickEffects starts the note on the call that brings this to 0: ED3 sets 4, so three
      // calls pass and the fourth starts it.
      if (y > 0)
        ch.holdCountdown = static_cast<uint8_t>(y + 1);
      else
        ch.effect = kNoEffect;
      break;
    default:  // the note cut acts per tick; the others do nothing
      break;
  }
}

void applyRowCommand(int n, const PatternCell& cell) {
  ReplayState& replay = replayState();
  ChannelState& ch = replay.channels[n];
  const uint8_t e = cell.effect, p = cell.parameter, x = p >> 4, y = p & 0x0F;
  switch (e) {
    case 0x0:  // arpeggio
      if (p == 0) break;
      ch.effect = 0;
      ch.parameter = p;
      ch.arpeggioX = x;
      ch.arpeggioY = y;
      ch.arpeggioCounter = 0;
      break;
    case 0x1:  // portamento up, down
    case 0x2:
      ch.effect = e;
      ch.parameter = p;
      // Two makes the first tick call after the row pass without sliding; the second call and the
      // later ones slide.
      ch.holdCountdown = 2;
      break;
    case 0x3:  // tone portamento
      ch.effect = 3;
      if (p > 0) ch.portaSpeed = p;
      ch.parameter = ch.portaSpeed;
      ch.holdCountdown = 2;
      break;
    case 0x4: {  // vibrato; a zero nibble keeps the remembered one
      // A remembered 0x46 with parameter 0x08 becomes 0x48: old speed 4, new depth 8.
      uint8_t speedNibble = x ? x : ch.vibratoParameter >> 4;
      uint8_t depthNibble = y ? y : ch.vibratoParameter & 0x0F;
      ch.effect = 4;
      ch.parameter = ch.vibratoParameter = static_cast<uint8_t>(speedNibble << 4 | depthNibble);
      break;
    }
    case 0x5:  // tone portamento and volume slide
      ch.effect = 5;
      // combinedVolumeSlide subtracts the whole byte, so the low nibble is kept alone when it is
      // set: 0x23 becomes 3 and slides down by 3, 0x20 stays whole and slides up by 2.
      ch.parameter = y > 0 ? y : p;
      break;
    case 0x6:  // vibrato and volume slide; 7xy and 8xy have no further action
    case 0x7:
    case 0x8:
      ch.effect = e;
      ch.parameter = p;
      break;
    case 0x9:  // sample offset in a cell without a note
      ch.effect = 9;
      ch.parameter = p;
      setVoicePosition(voiceOf(n), sampleRecord(ch.sample).cardAddress +
                                       sampleOffsetStart(ch.sample, uint32_t{p} * 256));
      break;
    case 0xA:  // volume slide
      ch.effect = 0xA;
      ch.parameter = y > 0 ? y : p;
      ch.holdCountdown = 2;
      break;
    case 0xB:  // position jump, only to a loaded pattern number
      if (p < loaderState().patternCount) {
        replay.nextPosition = p;
        replay.nextRow = 0;
        replay.jumpPending = 1;
      }
      break;
    case 0xC: {  // set volume
      uint8_t v = std::min<uint8_t>(p, 64);
      ch.effect = 0xC;
      ch.parameter = ch.volume = v;
      setVoiceVolume(voiceOf(n), cardVolume(v));
      break;
    }
    case 0xD:  // pattern break
      // Channels run in rising order, so a jump or break in a later channel replaces both the
      // position and the row set by an earlier one.
      replay.nextPosition = static_cast<uint8_t>(replay.songPosition + 1);
      // The two digits are read as decimal: 0x32 is row 32, not 50.
      replay.nextRow = static_cast<uint8_t>(10 * x + y);
      replay.jumpPending = 1;
      break;
    case 0xE:
      ch.effect = 0xE;
      ch.parameter = p;
      applyExtendedRowCommand(n, x, y);
      break;
    case 0xF:
      ch.effect = 0xF;
      ch.parameter = p;
      if (p <= kHighestSpeed)
        replay.speed = replay.newSpeed = p;  // 0 stops the song
      else
        setTempo(p);
      break;
  }
}

void applyTickCommand(int n, bool delayEnded) {
  ChannelState& ch = replayState().channels[n];
  const uint8_t p = ch.parameter;
  switch (ch.effect) {
    case 0x0: {  // arpeggio
      // Successive calls play the note, the note plus x and the note plus y, then begin again; 047
      // gives the note, 4 above it and 7 above it.
      const int offsets[3] = {0, ch.arpeggioX, ch.arpeggioY};
      const int k = ch.note + offsets[ch.arpeggioCounter % 3];
      setVoiceFrequency(voiceOf(n), frequencyOf(arpeggioPeriod(ch, k)));
      ++ch.arpeggioCounter;
      break;
    }
    case 0x1:
      setPeriod(n, ch.period - p);
      break;
    case 0x2:
      setPeriod(n, ch.period + p);
      break;
    case 0x3:
      tonePortamento(n);
      break;
    case 0x4:
      vibrato(n);
      break;
    case 0x5:
      combinedVolumeSlide(n, p);
      tonePortamento(n);
      break;
    case 0x6:
      vibrato(n);
      combinedVolumeSlide(n, p);
      break;
    case 0xA:
      setVolume(n, (p & 0x0F) ? ch.volume - (p & 0x0F) : ch.volume + (p >> 4));
      break;
    case 0xE: {
      const uint8_t x = p >> 4, y = p & 0x0F;
      if (x == 0x9) {  // retrigger
        // With E93 the row sets 3, so the third call reaches 0, restarts the sample and loads 3
        // again.
        if (--ch.retriggerCountdown == 0) {
          setVoicePosition(voiceOf(n), sampleRecord(ch.sample).cardAddress + 2);
          ch.retriggerCountdown = y;
        }
      } else if (x == 0xC) {  // note cut: the voice goes silent, the channel keeps its volume
        // The low nibble of the stored parameter is the countdown: EC2 goes 0xC2, 0xC1, 0xC0, and
        // the third call silences the voice.
        if (y == 0)
          setVoiceVolume(voiceOf(n), 0);
        else
          ch.parameter = static_cast<uint8_t>((p & 0xF0) | (y - 1));
      } else if (x == 0xD && delayEnded) {  // the delayed note starts
        const uint32_t length = sampleRecord(ch.sample).length;
        playSample(n, ch.sample, 2, 0, length + 1, frequencyOf(ch.period), cardVolume(ch.volume));
      }
      break;
    }
    default:  // 7, 8, 9, B, C, D, F and no command: nothing per tick
      break;
  }
}

}  // namespace

const std::array<std::array<int8_t, 64>, 3> vibratoWaveforms = buildWaveforms();

uint16_t arpeggioPeriod(const ChannelState& ch, int k) {
  uint16_t period = periodOfNote(k, ch.sample);
  return period ? period : ch.period;
}

void applyRowEffects() {
  ReplayState& replay = replayState();
  replay.nextPosition = replay.songPosition;
  replay.nextRow = replay.patternRow;
  replay.jumpPending = 0;
  const PatternCell* cells = patternRowCells(replay.songPosition, replay.patternRow);
  const int count = std::min<int>(loaderState().channelCount, kChannels);
  for (int n = 0; n < count; ++n) {
    ChannelState& ch = replay.channels[n];
    if (ch.offsetTaken == 1) {  // the note started at the offset already
      ch.offsetTaken = 0;
      continue;
    }
    // Cleared first because some commands, such as 000 or a refused jump, set nothing, and the
    // last row's effect would go on running.
    ch.holdCountdown = 0;
    ch.effect = kNoEffect;
    applyRowCommand(n, cells ? cells[n] : PatternCell{});
  }
}

void applyTickEffects() {
  const int count = std::min<int>(loaderState().channelCount, kChannels);
  for (int n = 0; n < count; ++n) {
    ChannelState& ch = replayState().channels[n];
    bool delayEnded = false;
    if (ch.holdCountdown > 0) {
      // While the hold runs the channel is skipped. The call that reaches 0 acts at once with
      // delayEnded set; later calls find 0 and act without it, so a delayed note starts only once.
      if (--ch.holdCountdown > 0) continue;
      delayEnded = true;
    }
    applyTickCommand(n, delayEnded);
  }
}

}  // namespace music
