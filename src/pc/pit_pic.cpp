#include "pc/pit_pic.hpp"

namespace pc {

Pit::Pit() {
  reload(0);
}

void Pit::reload(Time now) {
  periodStart_ = now;
  expiries_ = 1;
  nextExpiry_ = now + eventTime(divisor(), kInputClock, 1);
}

void Pit::expire() {
  ++expiries_;
  nextExpiry_ = periodStart_ + eventTime(expiries_ * divisor(), kInputClock, 1);
}

uint8_t Pit::in(uint16_t) {
  return 0xFF;
}

void Pit::out(uint16_t port, uint8_t value, Time now) {
  if (port == 0x43) {
    // Only channel 0 in lobyte/hibyte access is wired; a control word restarts the count.
    if ((value >> 6) == 0) expectHigh_ = false;
    return;
  }
  if (port != 0x40) return;
  if (!expectHigh_) {
    low_ = value;
    expectHigh_ = true;
    return;
  }
  expectHigh_ = false;
  divisor_ = static_cast<uint16_t>(low_ | (value << 8));
  ++programmings_;
  reload(now);
}

}  // namespace pc
