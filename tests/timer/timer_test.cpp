// The timer interrupt and the demo clock on the emulated PC.
#include "timer/timer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "pc/bios.hpp"
#include "pc/pit_pic.hpp"
#include "platform/platform.hpp"
#include "support/bound_machine.hpp"

namespace {

using pc::kPicosPerSecond;

class Timer : public ::testing::Test {
 protected:
  Timer() {
    // As the music's start-up does before it installs the handler.
    timer::timerState().previousTimerHandler = m.vector(8);
  }
  // Runs the machine to the next timer interrupt.
  void nextInterrupt() { m.advanceTo(m.pit().nextExpiry()); }
  testing_support::BoundMachine<timer::TimerState> bound;
  pc::Machine& m = bound.machine;
};

TEST_F(Timer, ClockAdvances364TimesInTheFirst1000InterruptsAndSteadilyAfter) {
  timer::installTimer(nullptr);
  EXPECT_EQ(m.pit().loadedValue(), timer::kMusicDivisor);
  EXPECT_TRUE(m.monitor().clockRunning);
  std::vector<uint32_t> ticks{0};  // clockTicks after each interrupt
  int eoisBefore = m.pic().endOfInterrupts;
  for (int i = 0; i < 20000; ++i) {
    nextInterrupt();
    ticks.push_back(timer::readClockTicks());
  }
  EXPECT_EQ(ticks[1000], 364u);
  for (size_t i = 0; i + 1000 < ticks.size(); ++i) {
    uint32_t in1000 = ticks[i + 1000] - ticks[i];
    ASSERT_TRUE(in1000 == 364 || in1000 == 365) << "from interrupt " << i << ": " << in1000;
  }
  // Every interrupt was acknowledged, every pass-on by the system's own handler.
  EXPECT_EQ(m.pic().endOfInterrupts - eoisBefore, 20000);
  EXPECT_EQ(m.bios().ticks(), ticks.back());
  EXPECT_EQ(m.monitor().clockTicks, ticks.back());
  EXPECT_TRUE(m.interruptsEnabled());
}

// The installer's action (the music's replay tick) runs once in every interrupt, passed on
// or not: 50 times a second at the music's divisor.
TEST_F(Timer, RunsTheInstalledActionOncePerInterrupt) {
  static int calls;
  calls = 0;
  timer::installTimer([] { ++calls; });
  m.advanceTo(m.now() + 10 * kPicosPerSecond);
  EXPECT_NEAR(calls, 500, 1);
  timer::removeTimer();
  const int atRemoval = calls;
  m.advanceTo(m.now() + kPicosPerSecond);
  EXPECT_EQ(calls, atRemoval);
}

TEST_F(Timer, ClockKeepsItsRateWhateverTheDivisor) {
  struct Case {
    uint16_t divisor;
    double interruptsPerSecond;
  };
  // 23863: the music's default; 22095: the tempo command with 135 (1193182 div 54).
  for (Case c : {Case{23863, 50.0013}, Case{22095, 54.0023}, Case{11931, 100.0070}}) {
    SCOPED_TRACE(c.divisor);
    testing_support::BoundMachine<timer::TimerState> freshMachine;
    pc::Machine& fresh = freshMachine.machine;
    timer::timerState().previousTimerHandler = fresh.vector(8);
    timer::installTimer(nullptr);
    fresh.advanceTo(fresh.now() + kPicosPerSecond);
    // The tempo change as the replay engine makes it.
    timer::timerState().timerDivisor = c.divisor;
    timer::programTimer(c.divisor);
    uint32_t ticks0 = timer::timerState().clockTicks;
    int interrupts0 = fresh.pic().endOfInterrupts;
    constexpr int kSeconds = 200;
    fresh.advanceTo(fresh.now() + kSeconds * kPicosPerSecond);
    double interrupts = fresh.pic().endOfInterrupts - interrupts0;
    double ticks = timer::timerState().clockTicks - ticks0;
    EXPECT_NEAR(interrupts / kSeconds, c.interruptsPerSecond, 1.0 / kSeconds);
    EXPECT_NEAR(ticks / kSeconds, 1193182.0 / 65536, 1.0 / kSeconds);
  }
}

TEST_F(Timer, RemoveRestoresTheExactPreviousVectorAndLeavesDivisor65535) {
  // A previous handler other than the BIOS's own, as a resident program would leave.
  pc::FarPtr bios = m.vector(8);
  int resident = 0;
  pc::FarPtr previous = m.placeRoutine("resident.int8", [&] {
    ++resident;
    m.callAsInterrupt(bios);
  });
  m.setVector(8, previous);
  timer::timerState().previousTimerHandler = m.vector(8);
  timer::installTimer(nullptr);
  EXPECT_NE(m.vector(8), previous);
  m.advanceTo(m.now() + 2 * kPicosPerSecond);
  uint32_t ticks = timer::timerState().clockTicks;
  EXPECT_EQ(resident, static_cast<int>(ticks));

  std::vector<pc::PortAccess> bus;
  m.recordPorts([&](const pc::PortAccess& a) { bus.push_back(a); });
  timer::removeTimer();
  m.recordPorts(nullptr);
  EXPECT_EQ(m.vector(8), previous);
  EXPECT_EQ(timer::timerState().timerDivisor, 65535);
  EXPECT_EQ(m.pit().loadedValue(), 65535);
  ASSERT_EQ(bus.size(), 3u);
  using K = pc::PortAccess::Kind;
  EXPECT_EQ(bus[0].kind, K::Out);
  EXPECT_EQ(bus[0].port, 0x43);
  EXPECT_EQ(bus[0].value, 0x36);
  EXPECT_EQ(bus[1].port, 0x40);
  EXPECT_EQ(bus[1].value, 0xFF);
  EXPECT_EQ(bus[2].port, 0x40);
  EXPECT_EQ(bus[2].value, 0xFF);

  // The clock stops where it was; the previous handler runs at the standard rate.
  int before = resident;
  m.advanceTo(m.now() + 10 * kPicosPerSecond);
  EXPECT_EQ(timer::timerState().clockTicks, ticks);
  EXPECT_FALSE(m.monitor().clockRunning);
  EXPECT_NEAR(resident - before, 182, 1);
}

TEST_F(Timer, FatalStopAfterInstallationRestoresTimerAndVector) {
  pc::FarPtr bios = m.vector(8);
  int rc = m.run([] {
    timer::installTimer(nullptr);
    demo::machine().advanceTo(demo::machine().now() + kPicosPerSecond);
    demo::fatalError(demo::kHeapOverflow);
  });
  EXPECT_EQ(rc, demo::kHeapOverflow);
  EXPECT_EQ(m.vector(8), bios);
  EXPECT_EQ(m.pit().loadedValue(), 65535);
}

TEST_F(Timer, ReadingTheClockLeavesTheInterruptFlagAsItWas) {
  timer::installTimer(nullptr);
  m.advanceTo(m.now() + kPicosPerSecond);
  m.cli();
  EXPECT_EQ(timer::readClockTicks(), timer::timerState().clockTicks);
  EXPECT_FALSE(m.interruptsEnabled());
  m.sti();
  EXPECT_EQ(timer::readClockTicks(), 18u);
  EXPECT_TRUE(m.interruptsEnabled());
}

}  // namespace
