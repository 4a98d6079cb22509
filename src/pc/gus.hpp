// Gravis UltraSound: ports at a base from 210h to 270h, 1 MiB of card memory, 32 voices,
// stereo output at the card's own rate.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pc/time.hpp"

namespace pc {

class Gus {
 public:
  using Output = std::function<void(std::span<const int16_t> stereo, uint32_t rate)>;

  explicit Gus(uint16_t base);
  ~Gus();

  uint16_t base() const { return base_; }
  bool claims(uint16_t port) const;
  // Register and memory ports. `now` is the virtual time of the access: the card first
  // synthesises its output up to that time, so every write takes effect at its own sample.
  uint8_t inb(uint16_t port, Time now);
  void outb(uint16_t port, uint8_t value, Time now);
  uint16_t inw(uint16_t port, Time now);
  void outw(uint16_t port, uint16_t value, Time now);

  // Synthesises output samples up to time t and hands them to the output.
  void renderTo(Time t);
  void setOutput(Output output) { output_ = std::move(output); }
  uint32_t outputRate() const;  // Hz, rounded

  // Inspection for tests and tools.
  const std::vector<uint8_t>& memory() const { return memory_; }
  int activeVoices() const;

 private:
  struct Impl;
  uint16_t base_;
  std::vector<uint8_t> memory_;
  Output output_;
  Impl* impl_;
};

}  // namespace pc
