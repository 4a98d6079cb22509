// The card's synthesis: host time for one second of output with four looping voices, as the
// tune plays them (14 active voices, 44,100 Hz), including the register writes of a replay
// tick 50 times a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "pc/gus.hpp"

namespace {

constexpr uint16_t kBase = 0x220;

struct Card {
  pc::Gus gus{kBase};
  pc::Time t = 0;
  void reg8(uint8_t r, uint8_t v) {
    gus.outb(kBase + 0x103, r, t);
    gus.outb(kBase + 0x105, v, t);
  }
  void reg16(uint8_t r, uint16_t v) {
    gus.outb(kBase + 0x103, r, t);
    gus.outw(kBase + 0x104, v, t);
  }
  void address(uint8_t highReg, uint32_t a) {
    reg16(highReg, static_cast<uint16_t>((a >> 7) & 0x1FFF));
    reg16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>((a & 0x7F) << 9));
  }
};

void fourVoicesOneSecond(benchmark::State& state) {
  Card card;
  int64_t frames = 0;
  card.gus.setOutput([&](std::span<const int16_t> s, uint32_t) {
    frames += static_cast<int64_t>(s.size() / 2);
    benchmark::DoNotOptimize(s.data());
  });
  card.reg8(0x4C, 7);
  card.gus.outb(kBase, 1, card.t);
  card.reg8(0x0E, 0xCD);
  // Four different looped samples of a few thousand bytes.
  std::vector<uint8_t> sample(32768);
  for (size_t i = 0; i < sample.size(); ++i)
    sample[i] = static_cast<uint8_t>(
        std::lround(90 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 97.3)));
  card.gus.loadMemory(0, sample);
  for (uint8_t v = 1; v <= 4; ++v) {
    card.gus.outb(kBase + 0x102, v, card.t);
    card.reg16(0x09, 0xF000);
    card.reg16(0x01, static_cast<uint16_t>(600 + 700 * v));
    card.reg8(0x0C, static_cast<uint8_t>(v * 3));
    card.address(0x0A, 4000u * v);
    card.address(0x02, 4000u * v + 100);
    card.address(0x04, 4000u * v + 3900);
    card.reg8(0x00, 0x08);
  }
  constexpr pc::Time kTick = pc::kPicosPerSecond / 50;
  for (auto _ : state) {
    for (int tick = 0; tick < 50; ++tick) {
      card.t += kTick;
      // A replay tick: new frequency and volume on each voice.
      for (uint8_t v = 1; v <= 4; ++v) {
        card.gus.outb(kBase + 0x102, v, card.t);
        card.reg16(0x01, static_cast<uint16_t>(600 + 700 * v + tick));
        card.reg16(0x09, static_cast<uint16_t>(0xE000 + 64 * tick));
      }
    }
    card.gus.renderTo(card.t);
  }
  state.counters["frames_per_iteration"] =
      benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}
BENCHMARK(fourVoicesOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
