// Gravis UltraSound: ports at a base from 210h to 270h, 1 MiB of card memory, 32 voices,
// stereo output at the card's own rate.
//
// The card's documented behaviour, as emulated here:
// - ports: B+000h mix control (bit 0 set: line input off, bit 1 set: output off), B+006h IRQ
//   status, B+100h MIDI status (read as a settle delay), B+102h voice select, B+103h register
//   select, B+104h 16-bit register data (or its low byte), B+105h 8-bit register data (or the
//   high byte of a 16-bit one), B+107h card-memory data at the address of registers 43h/44h;
// - output rate = 1,000,000 / (1.619695497 x active voices) Hz, active voices = 1 + (register
//   0Eh AND 1Fh), at least 14 (CDh gives 14 voices and 44,100 Hz);
// - frequency control (01h): bits 15..10 integer, 9..1 fraction, bit 0 ignored: the voice moves
//   FC / 1024 samples per output sample;
// - address pairs (02h/03h repeat start, 04h/05h end, 0Ah/0Bh current):
//   position = ((high AND 1FFFh) << 16) OR low; the sample address is position >> 9 (20 bits),
//   the low 9 bits are the fraction used for linear interpolation with the next sample;
// - voice control (00h): bit 0 stopped, 1 stop, 2 16-bit data, 3 loop, 4 bidirectional, 5 wave
//   interrupt, 6 decreasing, 7 interrupt pending. A one-shot voice that reaches its end sets
//   bit 0 and holds there; a looping one continues from the repeat start plus its overshoot;
// - volume (09h): bits 15..12 exponent e, 11..4 mantissa m, gain 2^e x (1 + m / 256) on a
//   16-bit scale; pan (0Ch): the right channel has gain sqrt(p / 15), the left sqrt((15-p) / 15);
// - a voice stopped both in its wave and in its volume-ramp control (0Dh) adds nothing; a
//   stopped wave whose ramp control runs holds its last sample;
// - reset (4Ch): bit 0 clear holds the synthesiser in reset (voices stopped, silent), bit 1
//   enables the output converter;
// - 8-bit samples are signed; memory addresses wrap at 1 MiB (four 256 KiB banks); 16-bit
//   voices address their samples within their bank.
// Volume ramps (06h..08h) are kept as registers but do not move the volume.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "pc/time.hpp"

namespace pc {

class Gus {
 public:
  using Output = std::function<void(std::span<const int16_t> stereo, uint32_t rate)>;

  static constexpr int kVoices = 32;
  static constexpr uint32_t kMemoryBytes = 1 << 20;
  // Output goes out in blocks of this many stereo frames (about 11.6 ms at 44,100 Hz).
  static constexpr int kBlockFrames = 512;
  // Mixing headroom: a full-scale voice at full volume on one side reaches a quarter of the
  // 16-bit range, so four such voices in phase reach full scale and never clip. A larger sum
  // saturates.
  static constexpr int kHeadroom = 4;

  explicit Gus(uint16_t base);
  ~Gus();

  // The card's state (registers, voices, output clock and the block being filled) without its
  // memory and its output, for a machine's snapshot, which keeps the memory apart (it seldom
  // changes, so snapshots share it); and taking such a state back, keeping this card's memory
  // and output.
  std::unique_ptr<Gus> copyState() const;
  void setState(const Gus& state);

  uint16_t base() const { return base_; }
  bool claims(uint16_t port) const;
  // Register and memory ports. `now` is the virtual time of the access: the card first
  // synthesises its output up to that time, so every write takes effect at its own sample.
  uint8_t inb(uint16_t port, Time now);
  void outb(uint16_t port, uint8_t value, Time now);
  uint16_t inw(uint16_t port, Time now);
  void outw(uint16_t port, uint16_t value, Time now);

  // Synthesises the output samples before time t and hands full blocks to the output.
  void renderTo(Time t);
  // Hands the samples synthesised so far to the output (at the end of a run).
  void flushOutput();
  void setOutput(Output output) { output_ = std::move(output); }
  uint32_t outputRate() const;  // Hz, rounded
  double exactOutputRate() const;

  // --- inspection, for tests and tools ------------------------------------------------------
  struct VoiceState {
    uint8_t control = 0;
    uint16_t frequency = 0;
    uint32_t repeatStart = 0, end = 0;  // positions: address << 9 | fraction
    int64_t position = 0;
    uint16_t volume = 0;
    uint8_t pan = 0;
    uint8_t rampControl = 0;
  };
  VoiceState voice(int number) const;
  const std::vector<uint8_t>& memory() const { return memory_; }
  // Fills card memory directly, as a tool's loader would without the ports.
  void loadMemory(uint32_t address, std::span<const uint8_t> bytes);
  int activeVoices() const;
  uint8_t resetRegister() const { return reset_; }
  uint8_t mixControl() const { return mixControl_; }
  // Output samples synthesised so far, and the time of output sample k.
  int64_t samplesRendered() const { return nextSample_; }
  Time sampleTime(int64_t k) const;

 private:
  // Copies only through copyState() and setState(): every member but the output is a value.
  Gus(const Gus&) = default;
  Gus& operator=(const Gus&) = default;

  struct Voice {
    uint8_t control = 3;
    uint16_t frequency = 0;
    int64_t start = 0, end = 0, position = 0;
    uint8_t rampRate = 0, rampStart = 0, rampEnd = 0, rampControl = 3;
    uint16_t volume = 0;
    uint8_t pan = 7;
    int32_t gainLeft = 0, gainRight = 0;  // volume and pan together, Q15
  };

  void writeRegister(uint8_t reg, uint16_t value16, uint8_t value8);
  uint16_t readRegister(uint8_t reg) const;  // 8-bit registers in the high byte
  void writeDataHigh(uint8_t value);
  void setActiveVoices(uint8_t value);
  void updateGains(Voice& v);
  void render(int64_t frames);
  void mixBlock(int frames);
  // One output frame of the mix: left and right, exact integer sums (see mixBlock).
  using Stereo = double __attribute__((vector_size(16)));
  template <bool kMix, bool kWide>
  void runVoice(Voice& v, Stereo* mix, int frames);
  void atBoundary(Voice& v);
  int32_t sampleAt(const Voice& v, int64_t position) const;

  uint16_t base_;
  std::vector<uint8_t> memory_;
  Output output_;

  std::array<Voice, kVoices> voices_{};
  uint8_t selectedVoice_ = 0;
  uint8_t selectedRegister_ = 0;
  uint8_t dataLow_ = 0;  // low byte latched from B+104h
  uint8_t mixControl_ = 3;
  uint8_t reset_ = 0;
  uint8_t activeRegister_ = 0xCD;
  int activeVoices_ = 14;
  uint32_t memoryAddress_ = 0;  // registers 43h (low 16 bits) and 44h (bits 16..23)

  // Output clock: sample k is at epochTime_ + eventTime(k - epochSample_) at the current rate.
  Time epochTime_ = 0;
  int64_t epochSample_ = 0;
  int64_t nextSample_ = 0;
  Time nextSampleTime_ = 0;
  std::vector<int16_t> block_;
  int blockFrames_ = 0;
  std::vector<Stereo> mix_;
};

}  // namespace pc
