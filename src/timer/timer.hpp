// The program's timer interrupt and the demo clock. The handler runs one replay tick per
// timer interrupt and passes on to the previous handler about 18.2 times per second, which
// is when clockTicks advances.
#pragma once
#include <cstdint>

#include "pc/machine.hpp"

namespace timer {

inline constexpr uint16_t kMusicDivisor = 23863;     // 1193182 / 23863 = 50.0013 Hz
inline constexpr uint16_t kStandardDivisor = 65535;  // left in the timer at removal

// Global state of the module (zero when the program starts).
extern uint32_t clockTicks;    // written only by timerInterrupt
extern uint16_t timerDivisor;  // the divisor last loaded into channel 0
extern uint16_t tickAccumulator;
extern pc::FarPtr previousTimerHandler;

// With interrupts disabled: mode byte 36h to 43h, divisor low then high byte to 40h.
void programTimer(uint16_t divisor);
void installTimer();
void removeTimer();
// The INT 8 handler.
void timerInterrupt();
// clockTicks read as one consistent 32-bit value.
uint32_t readClockTicks();

}  // namespace timer
