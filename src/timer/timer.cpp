// The timer interrupt: the installer's action (the replay tick) once per interrupt, and a pass-on
// to the previous handler whenever the accumulated divisors wrap at 65536, which happens on average
// 1193182 / 65536 = 18.2065 times per second whatever the divisor. Each pass-on advances the
// demo clock, so the clock and the system's time of day keep their standard rate while the
// timer runs faster for the music.
#include "timer/timer.hpp"

#include "platform/platform.hpp"

namespace timer {

namespace {

constexpr uint16_t kTimerModePort = 0x43;
constexpr uint16_t kChannel0Port = 0x40;
constexpr uint8_t kChannel0Mode3 = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kTimerVector = 8;

void showClock(bool running) {
  pc::Monitor& monitor = demo::machine().monitor();
  monitor.clockTicks = timerState().clockTicks;
  monitor.clockRunning = running;
}

}  // namespace

void programTimer(uint16_t divisor) {
  pc::Machine& m = demo::machine();
  m.cli();
  m.outb(kTimerModePort, kChannel0Mode3);
  m.outb(kChannel0Port, static_cast<uint8_t>(divisor & 0xFF));
  m.outb(kChannel0Port, static_cast<uint8_t>(divisor >> 8));
  m.sti();
}

void installTimer(void (*perInterrupt)()) {
  pc::Machine& m = demo::machine();
  TimerState& t = timerState();
  t.perInterrupt = perInterrupt;
  t.tickAccumulator = 0;
  t.clockTicks = 0;
  m.cli();
  m.setVector(kTimerVector, m.placeRoutine("timer.interrupt", timerInterrupt));
  showClock(true);
  // A fatal stop from here on must leave the timer and the vector as they were.
  demo::setFatalStopCleanup(removeTimer);
  t.timerDivisor = kMusicDivisor;
  programTimer(kMusicDivisor);
  m.sti();
}

void removeTimer() {
  pc::Machine& m = demo::machine();
  demo::setFatalStopCleanup(nullptr);
  timerState().timerDivisor = kStandardDivisor;
  programTimer(kStandardDivisor);
  m.setVector(kTimerVector, timerState().previousTimerHandler);
  showClock(false);
}

void timerInterrupt() {
  pc::Machine& m = demo::machine();
  // The controller is not acknowledged yet, so no timer interrupt nests inside this one.
  m.sti();
  TimerState& t = timerState();
  if (t.perInterrupt) t.perInterrupt();
  uint16_t old = t.tickAccumulator;
  t.tickAccumulator = static_cast<uint16_t>(t.tickAccumulator + t.timerDivisor);
  if (old > t.tickAccumulator) {
    ++t.clockTicks;
    m.monitor().clockTicks = t.clockTicks;
    m.cli();
    // The previous handler acknowledges the controller itself.
    m.callAsInterrupt(t.previousTimerHandler);
  } else {
    m.outb(kPicCommandPort, kEndOfInterrupt);
  }
}

uint32_t readClockTicks() {
  // With interrupts held off, the two halves of the count cannot come from different ticks.
  pc::Machine& m = demo::machine();
  bool enabled = m.interruptsEnabled();
  m.cli();
  uint32_t ticks = timerState().clockTicks;
  if (enabled) m.sti();
  return ticks;
}

}  // namespace timer
