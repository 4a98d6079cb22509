// 8253 timer channel 0 (ports 40h, 43h; input clock 1,193,182 Hz) and the 8259 interrupt
// controller's IRQ 0 (end of interrupt at 20h, mask at 21h).
#pragma once
#include <cstdint>

#include "pc/time.hpp"

namespace pc {

class Pit {
 public:
  static constexpr int64_t kInputClock = 1'193'182;

  Pit();

  // Divisor as loaded (0 counts 65,536).
  uint32_t divisor() const { return divisor_ == 0 ? 65536 : divisor_; }
  uint16_t loadedValue() const { return divisor_; }
  Time nextExpiry() const { return nextExpiry_; }
  // Called when the expiry at nextExpiry() has passed; schedules the next one.
  void expire();

  bool claims(uint16_t port) const { return port >= 0x40 && port <= 0x43; }
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value, Time now);
  int programmings() const { return programmings_; }

 private:
  void reload(Time now);
  uint16_t divisor_ = 0;  // BIOS default: 65,536, about 18.2 Hz
  Time periodStart_ = 0;
  int64_t expiries_ = 1;  // expiries since periodStart_ scheduled so far
  Time nextExpiry_ = 0;
  bool expectHigh_ = false;
  uint8_t low_ = 0;
  int programmings_ = 0;
};

class Pic {
 public:
  bool requested = false;  // IRR bit 0
  bool inService = false;  // ISR bit 0
  uint8_t mask = 0;        // IMR
  int endOfInterrupts = 0;

  bool claims(uint16_t port) const { return port == 0x20 || port == 0x21; }
  uint8_t in(uint16_t port) const { return port == 0x21 ? mask : uint8_t((requested ? 1 : 0)); }
  void out(uint16_t port, uint8_t value) {
    if (port == 0x20 && value == 0x20) {
      inService = false;
      ++endOfInterrupts;
    } else if (port == 0x21) {
      mask = value;
    }
  }
  bool canDeliver() const { return requested && !inService && (mask & 1) == 0; }
};

class Keyboard {
 public:
  bool claims(uint16_t port) const { return port == 0x60; }
  uint8_t in() const { return scanCode_; }
  // Make code while a key is held, break code (make | 80h) after its release.
  void press(uint8_t makeCode) { scanCode_ = makeCode; }
  void release(uint8_t makeCode) { scanCode_ = uint8_t(makeCode | 0x80); }
  void set(uint8_t code) { scanCode_ = code; }

 private:
  uint8_t scanCode_ = 0;
};

}  // namespace pc
