// The emulated UltraSound: registers, card memory and the sound it makes.
#include "pc/gus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using pc::Gus;
using pc::Time;

// Drives the emulated card through its ports and checks voice positions, register values and the
// samples handed to the output callback. Card keeps one clock, t, for port accesses: play sets up
// a voice at the current t, and renderFrames moves t forward and flushes the sound into out. Setup
// therefore has to come before the rendering that should contain it. Positions count 1/512
// samples, and a frequency of 1024 moves a voice one sample per output frame.
constexpr uint16_t kBase = 0x220;
// A register is chosen through kRegisterPort first; words then go to kDataLow and single bytes to
// kDataHigh. kMemoryPort reaches the card memory byte at the address held in registers 43h and
// 44h.
constexpr uint16_t kVoicePort = kBase + 0x102, kRegisterPort = kBase + 0x103,
                   kDataLow = kBase + 0x104, kDataHigh = kBase + 0x105, kMemoryPort = kBase + 0x107;

// A card driven straight through its ports at chosen times, its output collected.
struct Card {
  Gus gus{kBase};
  std::vector<int16_t> out;  // interleaved left, right
  std::vector<uint32_t> rates;
  // In picoseconds. Port accesses do not advance it, so a whole setup happens at one instant.
  Time t = 0;

  Card() {
    gus.setOutput([this](std::span<const int16_t> s, uint32_t rate) {
      out.insert(out.end(), s.begin(), s.end());
      rates.push_back(rate);
    });
    reg8(0x4C, 0x07);          // run, output converter on
    gus.outb(kBase, 0x01, t);  // output on, line input off
  }
  void voice(uint8_t v) { gus.outb(kVoicePort, v, t); }
  void reg8(uint8_t r, uint8_t value) {
    gus.outb(kRegisterPort, r, t);
    gus.outb(kDataHigh, value, t);
  }
  void reg16(uint8_t r, uint16_t value) {
    gus.outb(kRegisterPort, r, t);
    gus.outw(kDataLow, value, t);
  }
  // Voice registers are read at their write number plus 80h, so the control written at 00h is read
  // at 80h.
  uint8_t read8(uint8_t r) {
    gus.outb(kRegisterPort, r, t);
    return gus.inb(kDataHigh, t);
  }
  // An address pair from a byte address with a fraction of 1/512 samples.
  void address(uint8_t highReg, uint32_t a, uint32_t fraction = 0) {
    // Byte address 12345h with fraction 1FFh gives 2468BFFh, sent as 0246h and then 8BFFh.
    uint32_t position = (a << 9) | fraction;
    reg16(highReg, static_cast<uint16_t>(position >> 16));
    reg16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>(position));
  }
  // Sets up voice v and starts it with control `mode` at time t.
  void play(uint8_t v, uint8_t mode, uint32_t start, uint32_t repeatStart, uint32_t end,
            uint16_t frequency, uint16_t volume, uint8_t pan, uint8_t rampControl = 3) {
    // The voice must be selected first, as the registers that follow belong to the selected voice.
    voice(v);
    // Stops the voice while its registers change; the last write, of `mode`, is what starts it.
    reg8(0x00, 0x03);
    reg16(0x09, volume);
    reg16(0x01, frequency);
    reg8(0x0C, pan);
    reg8(0x0D, rampControl);
    address(0x0A, start);
    address(0x02, repeatStart);
    address(0x04, end);
    reg8(0x00, mode);
  }
  // Runs the output up to sample `frames` and hands over everything.
  void renderFrames(int64_t frames) {
    // `frames` counts from the card's start, not from the last call: 100 and then 200 adds 100
    // frames. One picosecond past the last sample's time takes that sample in, and the maximum
    // keeps t from going back.
    t = std::max(t, gus.sampleTime(frames - 1) + 1);
    gus.renderTo(t);
    gus.flushOutput();
  }
  int16_t left(size_t i) const { return out[2 * i]; }
  int16_t right(size_t i) const { return out[2 * i + 1]; }
};

std::vector<uint8_t> sineCycle(int length, double amplitude) {
  std::vector<uint8_t> s(static_cast<size_t>(length) + 1);
  for (int i = 0; i <= length; ++i)  // the first sample again after the end, for the loop
    s[static_cast<size_t>(i)] = static_cast<uint8_t>(
        static_cast<int8_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / length))));
  return s;
}

// Gain of a volume register value: 2^e x (1 + m / 256) / 65536.
double volumeGain(uint16_t volume) {
  // The top four bits are e, the next eight m, and the low four are ignored. F000h gives 0.5 and
  // FFF0h gives 65408 / 65536, about 0.998.
  return std::ldexp(1 + ((volume >> 4) & 0xFF) / 256.0, volume >> 12) / 65536;
}

// The low five bits plus one give the voice count, with 14 as the least: D3h gives 19 + 1 = 20,
// while 00h still gives 14. The register reads back as written, even when the count was raised.
TEST(Gus, OutputRateFollowsTheActiveVoices) {
  struct Case {
    uint8_t reg;
    int voices;
    uint32_t rate;
  };
  for (Case c : {Case{0xCD, 14, 44100}, Case{0x00, 14, 44100}, Case{0xD3, 20, 30870},
                 Case{0xDF, 32, 19294}}) {
    SCOPED_TRACE(c.voices);
    Card card;
    card.reg8(0x0E, c.reg);
    EXPECT_EQ(card.gus.activeVoices(), c.voices);
    EXPECT_EQ(card.gus.outputRate(), c.rate);
    EXPECT_EQ(card.read8(0x8E), c.reg);
    card.t = pc::kPicosPerSecond;
    card.gus.renderTo(card.t);
    card.gus.flushOutput();
    // After one second the frame count is the rate itself, give or take one frame at the edges.
    EXPECT_NEAR(static_cast<double>(card.out.size() / 2), 1e6 / (1.619695497 * c.voices), 1.0);
    EXPECT_TRUE(
        std::all_of(card.rates.begin(), card.rates.end(), [&](uint32_t r) { return r == c.rate; }));
  }
}

TEST(Gus, LoopingVoicePlaysItsPitchAndLevel) {
  constexpr int kCycle = 64;
  constexpr double kAmplitude = 100;
  struct Case {
    uint16_t frequency;
    uint16_t volume;
  };
  for (Case c : {Case{650, 0xFFF0}, Case{1024, 0xF000}, Case{3000, 0xE800}, Case{9876, 0xF800}}) {
    SCOPED_TRACE(c.frequency);
    Card card;
    card.gus.loadMemory(0x40000, sineCycle(kCycle, kAmplitude));
    card.play(1, 0x08, 0x40000, 0x40000, 0x40000 + kCycle, c.frequency, c.volume, 0);
    card.renderFrames(44100);
    // Upward zero crossings of the left channel, placed between samples.
    std::vector<double> crossings;
    for (size_t i = 1; i < card.out.size() / 2; ++i) {
      double a = card.left(i - 1), b = card.left(i);
      // Linear interpolation places the crossing: from -30 to 10 it lies 0.75 of a frame after the
      // first. Whole frames would be too coarse for the one-cent limit below.
      if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + (-a) / (b - a));
    }
    ASSERT_GT(crossings.size(), 100u);
    // n crossings enclose n - 1 cycles; dividing by the frames between the first and last gives
    // cycles per frame, and the output rate turns that into hertz.
    double measured = (crossings.size() - 1) / (crossings.back() - crossings.front()) *
                      card.gus.exactOutputRate();
    // Bit 0 of the frequency does not count. At 1024 one 64-sample cycle takes 64 frames.
    double expected = card.gus.exactOutputRate() * ((c.frequency & ~1) / 1024.0) / kCycle;
    EXPECT_NEAR(1200 * std::log2(measured / expected), 0, 1.0);  // cents

    int16_t peak = 0;
    for (size_t i = 0; i < card.out.size() / 2; ++i) {
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(card.left(i))));
      ASSERT_EQ(card.right(i), 0);
    }
    // An 8-bit sample is scaled by 256 to 16 bits, then by the volume gain, and divided by the
    // headroom left for mixing.
    double expectedPeak = kAmplitude * 256 * volumeGain(c.volume) / Gus::kHeadroom;
    EXPECT_NEAR(peak, expectedPeak, 0.01 * expectedPeak);
  }
}

TEST(Gus, LoopContinuesFromTheRepeatStartPlusTheOvershoot) {
  Card card;
  // 1.5 samples per output sample, a loop from 10 to 20, starting at 0 + 3/512.
  card.play(2, 0x08, 0, 10, 20, 1536, 0, 7);
  // The step is half the frequency value, 768 / 512 = 1.5 samples. From 3, fourteen steps reach
  // 10755, which is 515 past the end at 10240, so the voice goes on at 5120 + 515 = 5635.
  int64_t p = 3, step = 768, start = 10 << 9, end = 20 << 9;
  card.voice(2);
  // Places the voice at its fraction after play has started it; no frame has been rendered yet, so
  // the count still begins here.
  card.address(0x0A, 0, 3);
  for (int k = 1; k <= 60; ++k) {
    card.renderFrames(k);
    p += step;
    if (p >= end) p = start + (p - end);
    ASSERT_EQ(card.gus.voice(2).position, p) << "after sample " << k;
  }
  // Bidirectional: it turns at the end and at the repeat start, mirroring the overshoot.
  Card bounce;
  // Bit 4 added to the loop bit makes the voice turn round instead of jumping back.
  bounce.play(2, 0x18, 0, 10, 20, 1536, 0, 7);
  int64_t q = 0;
  bool down = false;
  for (int k = 1; k <= 60; ++k) {
    bounce.renderFrames(k);
    q += down ? -step : step;
    if (!down && q >= end) {
      // From 0, fourteen steps reach 10752, 512 past the end, which mirrors to 9728. Six steps
      // down then land exactly on 5120, so reaching the repeat start must already count as a turn.
      q = end - (q - end);
      down = true;
    } else if (down && q <= start) {
      q = start + (start - q);
      down = false;
    }
    ASSERT_EQ(bounce.gus.voice(2).position, q) << "after sample " << k;
  }
}

TEST(Gus, OneShotVoiceStopsAtItsEnd) {
  // 1000 samples of 50, then 77 where the voice holds. A stopped ramp makes the stopped voice
  // silent; a running ramp makes it hold the sample at its end.
  struct Case {
    uint8_t rampControl;
    int16_t after;
  };
  for (Case c : {Case{3, 0}, Case{0, 77 * 256 / Gus::kHeadroom}}) {
    Card card;
    card.gus.loadMemory(0x1000, std::vector<uint8_t>(1000, 50));
    card.gus.loadMemory(0x1000 + 1000, std::vector<uint8_t>(100, 77));
    card.play(3, 0x00, 0x1000, 0x1000, 0x1000 + 1000, 1024, 0xFFF0, 0, c.rampControl);
    card.renderFrames(3000);
    for (size_t i = 0; i < 1000; ++i) ASSERT_NEAR(card.left(i), 50 * 256 / Gus::kHeadroom, 20);
    for (size_t i = 1000; i < 3000; ++i) ASSERT_NEAR(card.left(i), c.after, 20) << i;
    card.voice(3);
    EXPECT_EQ(card.read8(0x80) & 0x01, 0x01);
    // The overshoot is dropped: a stopped voice rests exactly on its end address.
    EXPECT_EQ(card.gus.voice(3).position, int64_t{0x1000 + 1000} << 9);
  }
}

TEST(Gus, PanPositionsShareTheSoundBetweenTheSides) {
  struct Case {
    uint8_t pan;
    double left, right;
  };
  // The squares of the two gains add up to 1, so the power stays the same across the positions: 7
  // gives 8/15 left and 7/15 right.
  for (Case c : {Case{0, 1, 0}, Case{15, 0, 1}, Case{7, std::sqrt(8 / 15.0), std::sqrt(7 / 15.0)},
                 Case{3, std::sqrt(12 / 15.0), std::sqrt(3 / 15.0)}}) {
    SCOPED_TRACE(int(c.pan));
    Card card;
    card.gus.loadMemory(0, std::vector<uint8_t>(2000, 100));
    card.play(5, 0x08, 0, 0, 1999, 1024, 0xF000, c.pan);
    card.renderFrames(4000);
    // The factor 0.5 is the gain of volume F000h.
    double full = 100 * 256 * 0.5 / Gus::kHeadroom;
    for (size_t i = 0; i < 4000; ++i) {
      ASSERT_NEAR(card.left(i), full * c.left, 1.0);
      ASSERT_NEAR(card.right(i), full * c.right, 1.0);
    }
  }
}

// By the formula of volumeGain, volume 0 would still be 1/65536, which leaves 7Fh x 256 at about
// 0.496, less than one output step.
TEST(Gus, VolumeZeroIsSilentWhileTheVoiceMoves) {
  Card card;
  card.gus.loadMemory(0, std::vector<uint8_t>(2000, 0x7F));
  card.play(1, 0x08, 0, 0, 1999, 1024, 0x0000, 7);
  card.renderFrames(1000);
  EXPECT_TRUE(std::all_of(card.out.begin(), card.out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(card.gus.voice(1).position, 1000 << 9);
}

TEST(Gus, AVoiceStartedMidBufferStartsAtThatSample) {
  // The write of the voice control at any time after sample 999 up to sample 1000 itself.
  for (Time late : {Time{0}, Time{-1}, Time{-20'000'000}}) {
    Card card;
    card.gus.loadMemory(0, std::vector<uint8_t>(5000, 60));
    card.play(1, 0x03, 0, 0, 4999, 1024, 0xFFF0, 0);
    card.t = card.gus.sampleTime(1000) + late;
    // Makes sure the earliest write still falls after sample 999, so that sample 1000 is the right
    // answer in each case.
    ASSERT_GT(card.t, card.gus.sampleTime(999));
    card.reg8(0x00, 0x08);
    card.renderFrames(2000);
    auto first = std::find_if(card.out.begin(), card.out.end(), [](int16_t s) { return s != 0; });
    // Pan 0 sounds on the left only, so the first non-zero value is at an even index; halving it
    // gives the frame.
    EXPECT_EQ((first - card.out.begin()) / 2, 1000);
  }
}

TEST(Gus, FourFullVoicesInPhaseReachFullScaleWithoutWrapping) {
  Card card;
  card.gus.loadMemory(0, std::vector<uint8_t>(100, 0x7F));
  card.gus.loadMemory(100, std::vector<uint8_t>(100, 0x80));
  for (uint8_t v = 1; v <= 6; ++v) card.play(v, 0x08, 0, 0, 200, 1024, 0xFFF0, 0);
  card.renderFrames(400);
  // Six voices saturate: the sign of the sum survives.
  EXPECT_EQ(card.left(10), 32767);
  // Frame 110 reads the 80h half of the loop, where the sum must stop at the negative limit rather
  // than turn positive.
  EXPECT_EQ(card.left(110), -32768);
  Card four;
  four.gus.loadMemory(0, std::vector<uint8_t>(100, 0x80));
  for (uint8_t v = 1; v <= 4; ++v) four.play(v, 0x08, 0, 0, 100, 1024, 0xFFF0, 0);
  four.renderFrames(50);
  // The gain of FFF0h is just under 1, so four voices at -128 stay short of the limit and this
  // shows no clipping took place.
  EXPECT_GT(four.left(10), -32768);
  EXPECT_LT(four.left(10), -32000);
}

TEST(Gus, ResetRegisterAndMixControlGateTheSound) {
  struct Case {
    uint8_t reset, mix;
    bool sounds, moves;
  };
  // Clearing bit 1 of the reset register or setting bit 1 of the mix control mutes the output, yet
  // the voice keeps moving.
  for (Case c : {Case{7, 1, true, true}, Case{3, 1, true, true}, Case{1, 1, false, true},
                 Case{7, 3, false, true}}) {
    Card card;
    card.gus.loadMemory(0, std::vector<uint8_t>(3000, 40));
    card.play(1, 0x08, 0, 0, 2999, 1024, 0xFFF0, 7);
    card.reg8(0x4C, c.reset);
    card.gus.outb(kBase, c.mix, card.t);
    card.renderFrames(1000);
    bool any = std::any_of(card.out.begin(), card.out.end(), [](int16_t s) { return s != 0; });
    EXPECT_EQ(any, c.sounds) << int(c.reset) << " " << int(c.mix);
    EXPECT_EQ(card.gus.voice(1).position != 0, c.moves);
  }
  // Entering reset stops and silences every voice; nothing moves while it is held.
  Card card;
  card.gus.loadMemory(0, std::vector<uint8_t>(3000, 40));
  card.play(1, 0x08, 0, 0, 2999, 1024, 0xFFF0, 7);
  card.renderFrames(100);
  card.reg8(0x4C, 0);
  card.renderFrames(200);
  EXPECT_EQ(card.gus.voice(1).position, 100 << 9);
  card.voice(1);
  EXPECT_EQ(card.read8(0x80) & 0x03, 0x03);
  // Leaving reset does not restart the voice: both stop bits stay set until its control is written
  // again.
  card.reg8(0x4C, 7);
  card.renderFrames(300);
  EXPECT_EQ(card.gus.voice(1).position, 100 << 9);
  EXPECT_TRUE(
      std::all_of(card.out.begin() + 200, card.out.end(), [](int16_t s) { return s == 0; }));
}

TEST(Gus, RegistersReadBackAndTakeBytesOrWords) {
  Card card;
  card.voice(9);
  card.reg16(0x01, 0x1234);
  card.gus.outb(kRegisterPort, 0x09, card.t);  // a 16-bit register from two byte writes
  card.gus.outb(kDataLow, 0xA0, card.t);
  card.gus.outb(kDataHigh, 0xB5, card.t);
  card.reg8(0x0C, 0x1B);  // pan keeps 4 bits
  card.address(0x04, 0x12345, 0x1FF);
  // Both stop bits are part of the value, so the voice stands still while its registers are read.
  card.reg8(0x00, 0x2B);
  auto word = [&](uint8_t r) {
    card.gus.outb(kRegisterPort, r, card.t);
    return card.gus.inw(kDataLow, card.t);
  };
  EXPECT_EQ(word(0x81), 0x1234);
  EXPECT_EQ(word(0x89), 0xB5A0);
  EXPECT_EQ(card.read8(0x8C), 0x0B);
  EXPECT_EQ(word(0x84), 0x0246);
  EXPECT_EQ(word(0x85), 0x8BFF);
  EXPECT_EQ(card.read8(0x80), 0x2B);
  EXPECT_EQ(card.gus.voice(9).end, (0x12345u << 9) | 0x1FF);
  card.voice(8);
  EXPECT_EQ(word(0x81), 0);  // another voice
}

TEST(Gus, CardMemoryWrapsAtOneMebibyte) {
  Card card;
  auto setAddress = [&](uint32_t a) {
    // Register 43h takes the low 16 address bits and 44h those above; 100005h puts 10h in 44h, and
    // the access lands on byte 5.
    card.reg16(0x43, static_cast<uint16_t>(a));
    card.reg8(0x44, static_cast<uint8_t>(a >> 16));
  };
  setAddress(0xC0123);
  card.gus.outb(kMemoryPort, 0x5A, card.t);
  setAddress(0x100005);  // beyond 1 MiB
  card.gus.outb(kMemoryPort, 0xA5, card.t);
  EXPECT_EQ(card.gus.memory()[0xC0123], 0x5A);
  EXPECT_EQ(card.gus.memory()[5], 0xA5);
  setAddress(0xC0123);
  EXPECT_EQ(card.gus.inb(kMemoryPort, card.t), 0x5A);
}

TEST(Gus, SixteenBitVoicesReadTheirSamplesWithinTheBank) {
  Card card;
  // Sample 0x10 of the bank at 40000h lies at byte 40020h.
  std::vector<uint8_t> words;
  for (int i = 0; i < 64; ++i) {
    // Only sample 10h is non-zero. Taken as a plain byte address, 40010h would hit sample 8 and
    // give silence.
    int16_t v = static_cast<int16_t>(i == 0x10 ? 20000 : 0);
    words.push_back(static_cast<uint8_t>(v));
    words.push_back(static_cast<uint8_t>(v >> 8));
  }
  card.gus.loadMemory(0x40000, words);
  // Bit 2 of the mode selects 16-bit samples. The start counts samples within the bank, so 10h is
  // doubled to 20h while the bank's base stays as it is.
  card.play(1, 0x04, 0x40000 + 0x10, 0, 0x40000 + 0x11, 1024, 0xFFF0, 0);
  card.renderFrames(2);
  EXPECT_NEAR(card.left(0), 20000.0 * 65408 / 65536 / Gus::kHeadroom, 2);
  EXPECT_EQ(card.left(1), 0);
}

}  // namespace
