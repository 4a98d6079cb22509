// The program's timer interrupt and the demo clock. The handler runs the installer's action
// (the music's replay tick) once per timer interrupt and passes on to the previous handler
// about 18.2 times per second, which is when clockTicks advances.
#pragma once
#include <cstdint>

#include "pc/machine.hpp"
#include "platform/state.hpp"

namespace timer {

inline constexpr uint16_t kMusicDivisor = 23863;     // 1193182 / 23863 = 50.0013 Hz
inline constexpr uint16_t kStandardDivisor = 65535;  // left in the timer at removal

// Global state of the module (zero when the program starts).
struct TimerState {
  uint32_t clockTicks = 0;    // written only by timerInterrupt
  uint16_t timerDivisor = 0;  // the divisor last loaded into channel 0
  uint16_t tickAccumulator = 0;
  pc::FarPtr previousTimerHandler;
  void (*perInterrupt)() = nullptr;  // what each interrupt runs first
};
inline TimerState& timerState() {
  return demo::state<TimerState>();
}

// With interrupts disabled: mode byte 36h to 43h, divisor low then high byte to 40h.
void programTimer(uint16_t divisor);
// Hooks INT 8 and runs the timer at the music's rate, with perInterrupt run once per
// interrupt.
void installTimer(void (*perInterrupt)());
void removeTimer();
// The INT 8 handler.
void timerInterrupt();
// clockTicks read as one consistent 32-bit value.
uint32_t readClockTicks();

}  // namespace timer
