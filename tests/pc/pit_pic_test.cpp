// The timer channel and the interrupt controller.
#include "pc/pit_pic.hpp"

#include <gtest/gtest.h>

#include "pc/machine.hpp"

namespace {

using pc::kPicosPerSecond;
using pc::Pit;
using pc::Time;

TEST(Pit, DivisorTakesLowThenHighByteAndZeroCounts65536) {
  struct Case {
    uint8_t low, high;
    uint32_t divisor;
  };
  for (Case c : {Case{0x37, 0x5D, 23863}, Case{0xFF, 0xFF, 65535}, Case{0, 0, 65536},
                 Case{0x4F, 0x56, 22095}}) {
    Pit pit;
    Time at = 5 * pc::kPicosPerMilli;
    pit.out(0x43, 0x36, at);
    pit.out(0x40, c.low, at);
    pit.out(0x40, c.high, at);
    EXPECT_EQ(pit.divisor(), c.divisor);
    // The count starts anew with the high byte: expiries at exact multiples of the period.
    EXPECT_EQ(pit.nextExpiry(), at + pc::eventTime(c.divisor, Pit::kInputClock, 1));
    for (int i = 0; i < 999; ++i) pit.expire();
    EXPECT_EQ(pit.nextExpiry(), at + pc::eventTime(1000 * int64_t{c.divisor}, Pit::kInputClock, 1));
  }
}

TEST(Pit, ExpiriesDoNotDriftOverAnHour) {
  pc::Machine m;
  m.outb(0x43, 0x36);
  m.outb(0x40, 0x37);
  m.outb(0x40, 0x5D);
  Time start = m.now();
  int64_t n = 0;
  while (m.pit().nextExpiry() <= start + 3600 * kPicosPerSecond) {
    m.pit().expire();
    ++n;
  }
  EXPECT_EQ(n, int64_t{3600} * 1193182 / 23863);  // 180,009.2 periods in the hour
}

TEST(Pic, RequestWaitsForEndOfInterruptAndMask) {
  pc::Machine m;
  int calls = 0;
  m.setVector(8, m.placeRoutine("test.noack", [&] { ++calls; }));
  m.advanceTo(2 * kPicosPerSecond);
  // Never acknowledged: the first interrupt stays in service and blocks the rest.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(m.pic().inService);
  m.outb(0x20, 0x20);  // the pending request comes at once
  EXPECT_EQ(calls, 2);
  m.outb(0x21, 0x01);  // mask IRQ 0
  m.outb(0x20, 0x20);
  m.advanceTo(4 * kPicosPerSecond);
  EXPECT_EQ(calls, 2);
  m.outb(0x21, 0x00);
  m.outb(0x20, 0x20);
  EXPECT_EQ(calls, 3);
}

}  // namespace
