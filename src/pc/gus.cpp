#include "pc/gus.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace pc {

namespace {

// The output clock: one sample every 1.619695497 us per active voice, i.e. a rate of
// 10^15 / (1619695497 x voices) samples per second.
constexpr int64_t kRateNumerator = 1'000'000'000'000'000;
constexpr int64_t kSamplePeriodPerVoice = 1'619'695'497;  // in 10^-15 s

constexpr uint32_t kAddressMask = Gus::kMemoryBytes - 1;

// The 8-bit sample at a position (in 1/512 of a sample), interpolated with the next one: full
// scale is 2^16. kWraps: the position or the next sample may lie outside card memory and wrap;
// without it the caller has made sure that both lie inside.
template <bool kWraps>
inline int32_t narrowSampleAt(const uint8_t* memory, int64_t position) {
  uint32_t address = static_cast<uint32_t>(position >> 9), next = address + 1;
  if constexpr (kWraps) {
    address &= kAddressMask;
    next &= kAddressMask;
  }
  const int32_t fraction = static_cast<int32_t>(position & 0x1FF);
  const int32_t s0 = static_cast<int8_t>(memory[address]);
  const int32_t s1 = static_cast<int8_t>(memory[next]);
  return s0 * 512 + (s1 - s0) * fraction;
}

// Voice control bits.
constexpr uint8_t kStopped = 0x01, kStop = 0x02, kWide = 0x04, kLoop = 0x08, kBidirectional = 0x10,
                  kWaveInterrupt = 0x20, kDecreasing = 0x40, kInterruptPending = 0x80;
// Reset register bits.
constexpr uint8_t kRun = 0x01, kDacEnable = 0x02;
// Mix control: bit 1 set turns the output off.
constexpr uint8_t kOutputOff = 0x02;

// Volume register to gain on a 16-bit scale: 2^e x (1 + m / 256), e = bits 15..12,
// m = bits 11..4. The smallest settings round to nothing, below the 16-bit output's reach.
struct VolumeTable {
  std::array<uint16_t, 4096> gain{};
  VolumeTable() {
    for (int i = 0; i < 4096; ++i) {
      int e = i >> 8, m = i & 0xFF;
      gain[i] = static_cast<uint16_t>(((256 + m) << e) >> 8);
    }
  }
};

// Pan position to channel gains in Q16: right sqrt(p / 15), left sqrt((15 - p) / 15).
struct PanTable {
  std::array<int32_t, 16> left{}, right{};
  PanTable() {
    for (int p = 0; p < 16; ++p) {
      right[p] = static_cast<int32_t>(std::lround(std::sqrt(p / 15.0) * 65536));
      left[p] = static_cast<int32_t>(std::lround(std::sqrt((15 - p) / 15.0) * 65536));
    }
  }
};

// Interpolated samples are on a scale where full 8-bit scale is 2^16 (8 bits of sample and
// 9 of fraction, less one for the sign); gains are Q15. The sum over the voices comes down to
// the 16-bit output scale (2^15) with the mixing headroom on top.
constexpr int kHeadroomBits = 2;
static_assert((1 << kHeadroomBits) == Gus::kHeadroom);
constexpr int kMixShift = 16 + 15 - 15 + kHeadroomBits;

// Samples before position `distance` is reached or passed, stepping by `step` (> 0).
constexpr int64_t stepsToReach(int64_t distance, int64_t step) {
  return distance <= 0 ? 1 : (distance + step - 1) / step;
}

}  // namespace

Gus::Gus(uint16_t base)
    : base_(base), memory_(kMemoryBytes), block_(2 * kBlockFrames), mix_(kBlockFrames) {
  for (Voice& v : voices_) updateGains(v);
}

Gus::~Gus() = default;

std::unique_ptr<Gus> Gus::copyState() const {
  std::unique_ptr<Gus> copy(new Gus(*this));
  copy->output_ = nullptr;
  copy->memory_ = {};
  return copy;
}

void Gus::setState(const Gus& state) {
  Output output = std::move(output_);
  std::vector<uint8_t> memory = std::move(memory_);
  *this = state;
  output_ = std::move(output);
  memory_ = std::move(memory);
}

bool Gus::claims(uint16_t port) const {
  return port == base_ || port == base_ + 6 || (port >= base_ + 0x100 && port <= base_ + 0x107);
}

int Gus::activeVoices() const {
  return activeVoices_;
}

double Gus::exactOutputRate() const {
  return 1e6 / (1.619695497 * activeVoices_);
}

uint32_t Gus::outputRate() const {
  return static_cast<uint32_t>(std::lround(exactOutputRate()));
}

Time Gus::sampleTime(int64_t k) const {
  return epochTime_ +
         eventTime(k - epochSample_, kRateNumerator, kSamplePeriodPerVoice * activeVoices_);
}

Gus::VoiceState Gus::voice(int number) const {
  const Voice& v = voices_[static_cast<size_t>(number & 31)];
  return {v.control,
          v.frequency,
          static_cast<uint32_t>(v.start),
          static_cast<uint32_t>(v.end),
          v.position,
          v.volume,
          v.pan,
          v.rampControl};
}

void Gus::loadMemory(uint32_t address, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) memory_[address++ & kAddressMask] = b;
}

// --- ports -----------------------------------------------------------------------------------

uint8_t Gus::inb(uint16_t port, Time now) {
  renderTo(now);
  switch (port - base_) {
    case 0x006:
      return 0;  // no interrupt raised
    case 0x100:
      return 0;  // MIDI status: nothing received, nothing to send
    case 0x102:
      return selectedVoice_;
    case 0x103:
      return selectedRegister_;
    case 0x104:
      return static_cast<uint8_t>(readRegister(selectedRegister_));
    case 0x105:
      return static_cast<uint8_t>(readRegister(selectedRegister_) >> 8);
    case 0x107:
      return memory_[memoryAddress_ & kAddressMask];
    default:
      return 0xFF;
  }
}

uint16_t Gus::inw(uint16_t port, Time now) {
  if (port == base_ + 0x104) {
    renderTo(now);
    return readRegister(selectedRegister_);
  }
  // A word access to a byte port is two byte cycles, low port first.
  uint8_t low = inb(port, now);
  return static_cast<uint16_t>(low | (inb(static_cast<uint16_t>(port + 1), now) << 8));
}

void Gus::outb(uint16_t port, uint8_t value, Time now) {
  renderTo(now);
  switch (port - base_) {
    case 0x000:
      mixControl_ = value;
      break;
    case 0x102:
      selectedVoice_ = value & 0x1F;
      break;
    case 0x103:
      selectedRegister_ = value;
      break;
    case 0x104:
      dataLow_ = value;
      break;
    case 0x105:
      writeDataHigh(value);
      break;
    case 0x107:
      memory_[memoryAddress_ & kAddressMask] = value;
      break;
    default:
      break;
  }
}

void Gus::outw(uint16_t port, uint16_t value, Time now) {
  if (port == base_ + 0x104) {
    renderTo(now);
    dataLow_ = static_cast<uint8_t>(value);
    writeDataHigh(static_cast<uint8_t>(value >> 8));
    return;
  }
  outb(port, static_cast<uint8_t>(value), now);
  outb(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8), now);
}

// A write of the data high byte completes a register write: a 16-bit register takes the
// latched low byte with it, an 8-bit register takes the byte alone.
void Gus::writeDataHigh(uint8_t value) {
  writeRegister(selectedRegister_, static_cast<uint16_t>(dataLow_ | (value << 8)), value);
}

// --- registers -------------------------------------------------------------------------------

void Gus::writeRegister(uint8_t reg, uint16_t value16, uint8_t value8) {
  Voice& v = voices_[selectedVoice_];
  auto setHigh = [&](int64_t& position) {
    position = (position & 0xFFFF) | (int64_t{value16 & 0x1FFFu} << 16);
  };
  auto setLow = [&](int64_t& position) { position = (position & ~int64_t{0xFFFF}) | value16; };
  switch (reg) {
    case 0x00:
      v.control = value8;
      break;
    case 0x01:
      v.frequency = value16;
      break;
    case 0x02:
      setHigh(v.start);
      break;
    case 0x03:
      setLow(v.start);
      break;
    case 0x04:
      setHigh(v.end);
      break;
    case 0x05:
      setLow(v.end);
      break;
    case 0x06:
      v.rampRate = value8;
      break;
    case 0x07:
      v.rampStart = value8;
      break;
    case 0x08:
      v.rampEnd = value8;
      break;
    case 0x09:
      v.volume = value16;
      updateGains(v);
      break;
    case 0x0A:
      setHigh(v.position);
      break;
    case 0x0B:
      setLow(v.position);
      break;
    case 0x0C:
      v.pan = value8 & 0x0F;
      updateGains(v);
      break;
    case 0x0D:
      v.rampControl = value8;
      break;
    case 0x0E:
      setActiveVoices(value8);
      break;
    case 0x43:
      memoryAddress_ = (memoryAddress_ & 0xFF0000) | value16;
      break;
    case 0x44:
      memoryAddress_ = (memoryAddress_ & 0xFFFF) | (uint32_t{value8} << 16);
      break;
    case 0x4C:
      if ((reset_ & kRun) && !(value8 & kRun)) {
        // Entering reset stops every voice and silences it.
        for (Voice& each : voices_) {
          each.control = kStopped | kStop;
          each.rampControl = kStopped | kStop;
          each.volume = 0;
          updateGains(each);
        }
      }
      reset_ = value8;
      break;
    default:
      break;
  }
}

uint16_t Gus::readRegister(uint8_t reg) const {
  const Voice& v = voices_[selectedVoice_];
  auto high = [](int64_t p) { return static_cast<uint16_t>((p >> 16) & 0x1FFF); };
  auto low = [](int64_t p) { return static_cast<uint16_t>(p & 0xFFFF); };
  auto byte = [](unsigned b) { return static_cast<uint16_t>((b & 0xFF) << 8); };
  switch (reg) {
    case 0x80:
      return byte(v.control);
    case 0x81:
      return v.frequency;
    case 0x82:
      return high(v.start);
    case 0x83:
      return low(v.start);
    case 0x84:
      return high(v.end);
    case 0x85:
      return low(v.end);
    case 0x86:
      return byte(v.rampRate);
    case 0x87:
      return byte(v.rampStart);
    case 0x88:
      return byte(v.rampEnd);
    case 0x89:
      return v.volume;
    case 0x8A:
      return high(v.position);
    case 0x8B:
      return low(v.position);
    case 0x8C:
      return byte(v.pan);
    case 0x8D:
      return byte(v.rampControl);
    case 0x8E:
      return byte(activeRegister_);
    case 0x8F:
      return byte(0xE0);  // no wave or ramp interrupt pending
    case 0x43:
      return static_cast<uint16_t>(memoryAddress_ & 0xFFFF);
    case 0x44:
      return byte(memoryAddress_ >> 16);
    case 0x4C:
      return byte(reset_);
    default:
      return 0;
  }
}

void Gus::setActiveVoices(uint8_t value) {
  activeRegister_ = value;
  int voices = std::max(14, 1 + (value & 0x1F));
  if (voices == activeVoices_) return;
  // The new rate starts at the next sample; blocks never mix two rates.
  flushOutput();
  epochTime_ = nextSampleTime_;
  epochSample_ = nextSample_;
  activeVoices_ = voices;
}

void Gus::updateGains(Voice& v) {
  static const VolumeTable kVolume;
  static const PanTable kPan;
  int64_t gain = kVolume.gain[v.volume >> 4];
  v.gainLeft = static_cast<int32_t>((gain * kPan.left[v.pan]) >> 17);
  v.gainRight = static_cast<int32_t>((gain * kPan.right[v.pan]) >> 17);
}

// --- synthesis -------------------------------------------------------------------------------

void Gus::renderTo(Time t) {
  if (t <= nextSampleTime_) return;
  int64_t last = epochSample_ + firstEventAtOrAfter(t - epochTime_, kRateNumerator,
                                                    kSamplePeriodPerVoice * activeVoices_);
  render(last - nextSample_);
}

void Gus::render(int64_t frames) {
  while (frames > 0) {
    int n = static_cast<int>(std::min<int64_t>(frames, kBlockFrames - blockFrames_));
    mixBlock(n);
    blockFrames_ += n;
    nextSample_ += n;
    frames -= n;
    if (blockFrames_ == kBlockFrames) flushOutput();
  }
  nextSampleTime_ = sampleTime(nextSample_);
}

void Gus::flushOutput() {
  if (blockFrames_ == 0) return;
  if (output_)
    output_(std::span<const int16_t>(block_.data(), 2 * size_t(blockFrames_)), outputRate());
  blockFrames_ = 0;
}

void Gus::mixBlock(int frames) {
  int16_t* out = block_.data() + 2 * blockFrames_;
  if (!(reset_ & kRun)) {
    // Held in reset: nothing moves, nothing sounds.
    std::fill(out, out + 2 * frames, int16_t{0});
    return;
  }
  bool audible = (reset_ & kDacEnable) && !(mixControl_ & kOutputOff);
  Stereo* mix = mix_.data();
  std::fill(mix, mix + frames, Stereo{0, 0});
  for (int i = 0; i < activeVoices_; ++i) {
    Voice& v = voices_[i];
    if ((v.control & (kStopped | kStop)) && (v.rampControl & (kStopped | kStop))) continue;
    bool mixIt = audible && (v.gainLeft | v.gainRight) != 0;
    bool wide = v.control & kWide;
    if (mixIt)
      wide ? runVoice<true, true>(v, mix, frames) : runVoice<true, false>(v, mix, frames);
    else
      runVoice<false, false>(v, mix, frames);
  }
  // The sums are whole numbers held exactly: a voice adds less than 2^31 a sample, so 32
  // voices stay below 2^36, far inside a double's 53 bits, and scaling by a power of two is
  // exact too. Clamping before the floor gives what clamping after it gives; shifted up to
  // be positive, the conversion's truncation is that floor. So each output sample is exactly
  // (sum + 2^(kMixShift - 1)) >> kMixShift clamped to 16 bits.
  constexpr double kRound = double(int64_t{1} << (kMixShift - 1));
  constexpr double kScale = 1.0 / double(int64_t{1} << kMixShift);
  using Int2 = int32_t __attribute__((vector_size(8)));
  const Stereo low = {-32768.0, -32768.0}, high = {32767.0, 32767.0};
  for (int i = 0; i < frames; ++i) {
    Stereo level = (mix[i] + kRound) * kScale;
    level = level > low ? level : low;
    level = level < high ? level : high;
    const Int2 s = __builtin_convertvector(level + 32768.0, Int2) - 32768;
    out[2 * i] = static_cast<int16_t>(s[0]);
    out[2 * i + 1] = static_cast<int16_t>(s[1]);
  }
}

// The sample at a position, interpolated with the next one: full 8-bit scale is 2^16.
int32_t Gus::sampleAt(const Voice& v, int64_t position) const {
  const uint8_t* mem = memory_.data();
  if (v.control & kWide) {
    const uint32_t address = static_cast<uint32_t>(position >> 9) & kAddressMask;
    const int32_t fraction = static_cast<int32_t>(position & 0x1FF);
    // 16-bit data: sample n of a bank lies at byte 2n of that bank.
    auto at = [&](uint32_t a) {
      uint32_t byte = (a & 0xC0000) | ((a << 1) & 0x3FFFE);
      return int32_t{static_cast<int16_t>(mem[byte] | (mem[byte + 1] << 8))};
    };
    int32_t s0 = at(address), s1 = at((address & 0xC0000) | ((address + 1) & 0x3FFFF));
    return (s0 * 512 + (s1 - s0) * fraction) >> 8;
  }
  return narrowSampleAt<true>(mem, position);
}

template <bool kMix, bool kWideData>
void Gus::runVoice(Voice& v, Stereo* mix, int frames) {
  const int64_t step = v.frequency >> 1;  // in 1/512 of a sample
  const Stereo gains = {double(v.gainLeft), double(v.gainRight)};
  const uint8_t* mem = memory_.data();
  int i = 0;
  while (i < frames) {
    if (v.control & (kStopped | kStop)) {
      // A stopped wave holds its sample, unless its volume ramp is stopped too.
      if (v.rampControl & (kStopped | kStop)) return;
      if constexpr (kMix) {
        const double s = sampleAt(v, v.position);
        for (; i < frames; ++i) mix[i] += s * gains;
      }
      return;
    }
    bool down = v.control & kDecreasing;
    int64_t steps = step == 0
                        ? INT64_MAX
                        : stepsToReach(down ? v.position - v.start : v.end - v.position, step);
    if (step == 0 && (down ? v.position <= v.start : v.position >= v.end)) steps = 1;
    int run = static_cast<int>(std::min<int64_t>(steps, frames - i));
    int64_t delta = down ? -step : step;
    if constexpr (kMix) {
      int64_t p = v.position;
      if constexpr (kWideData) {
        for (int k = 0; k < run; ++k, p += delta) mix[i + k] += sampleAt(v, p) * gains;
      } else {
        auto mixRun = [&](auto wraps) {
          Stereo* m = mix + i;
#pragma GCC unroll 4
          for (int k = 0; k < run; ++k, p += delta) {
            const double s = narrowSampleAt<decltype(wraps)::value>(mem, p);
            *m++ += s * gains;
          }
        };
        // A run that stays inside card memory, as nearly every one does, needs no wrapping.
        const int64_t last = p + delta * (run - 1);
        if (std::min(p, last) >= 0 && (std::max(p, last) >> 9) < kMemoryBytes - 1)
          mixRun(std::false_type{});
        else
          mixRun(std::true_type{});
      }
    }
    v.position += delta * run;
    i += run;
    if (run == steps) atBoundary(v);
  }
}

// The voice reached its end (or, going down, its repeat start).
void Gus::atBoundary(Voice& v) {
  bool down = v.control & kDecreasing;
  if (v.control & kWaveInterrupt) v.control |= kInterruptPending;
  if (!(v.control & kLoop)) {
    v.position = down ? v.start : v.end;
    v.control |= kStopped;
    return;
  }
  int64_t length = v.end - v.start;
  int64_t overshoot = down ? v.start - v.position : v.position - v.end;
  if (length <= 0) {
    v.position = down ? v.end : v.start;
    return;
  }
  overshoot %= length;
  if (v.control & kBidirectional) {
    // Turn round at the boundary.
    v.control ^= kDecreasing;
    v.position = down ? v.start + overshoot : v.end - overshoot;
  } else {
    v.position = down ? v.end - overshoot : v.start + overshoot;
  }
}

}  // namespace pc
