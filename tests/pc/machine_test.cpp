// The emulated PC's clock, VGA DAC and status register, mode sets and interrupt delivery.
#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios.hpp"
#include "pc/cost_model.hpp"
#include "pc/pit_pic.hpp"
#include "pc/vga.hpp"

namespace {

using pc::Machine;
using pc::Time;
using pc::Vga;

TEST(Vga, FrameTimingIsThatOfThe70HzMode) {
  // 800 x 449 dots at 25.175 MHz.
  Time frame = Vga::retraceStart(1001) - Vga::retraceStart(1);
  // The span covers 1000 frames, so rounding of a single retrace to whole picoseconds cannot
  // disturb the rate: 25,175,000 / 359,200 dots gives 70.086 Hz.
  EXPECT_NEAR(1000.0 * pc::kPicosPerSecond / static_cast<double>(frame), 70.086, 0.001);
  Time pulse = Vga::retraceEnd(5) - Vga::retraceStart(5);
  // The pulse lasts two scan lines: 1600 dots at 25.175 MHz are 63.56 microseconds.
  EXPECT_NEAR(static_cast<double>(pulse) / pc::kPicosPerMicro, 63.56, 0.01);
  // The retrace is a half-open interval: its start belongs to it, its end does not.
  EXPECT_TRUE(Vga::inRetrace(Vga::retraceStart(3)));
  EXPECT_FALSE(Vga::inRetrace(Vga::retraceEnd(3)));
  EXPECT_FALSE(Vga::inRetrace(Vga::retraceStart(3) - 1));
  // The next edge is strictly later than the time asked about. Asked at an edge, it gives the
  // following one, so a caller that advances to the result moves forward.
  EXPECT_EQ(Vga::nextEdgeAfter(Vga::retraceStart(3)), Vga::retraceEnd(3));
  EXPECT_EQ(Vga::nextEdgeAfter(Vga::retraceEnd(3)), Vga::retraceStart(4));
}

TEST(Vga, DacTakesThreeComponentsKeepsSixBitsAndAdvances) {
  Machine m;
  m.outb(0x3C8, 10);
  // Six writes fill entries 10 and 11 without touching the index port again. The top two bits are
  // dropped: 0x41 becomes 0x01 and 0xFF becomes 0x3F.
  for (uint8_t v : {0x41, 0x02, 0xFF, 7, 8, 9}) m.outb(0x3C9, v);
  EXPECT_EQ(m.vga().dac()[10], (std::array<uint8_t, 3>{0x01, 0x02, 0x3F}));
  EXPECT_EQ(m.vga().dac()[11], (std::array<uint8_t, 3>{7, 8, 9}));
  // An entry changes only once its third component arrives.
  m.outb(0x3C8, 12);
  m.outb(0x3C9, 33);
  m.outb(0x3C9, 34);
  // This holds only because entry 12 of a fresh machine does not already have 33 as its red.
  EXPECT_NE(m.vga().dac()[12][0], 33);
  m.outb(0x3C9, 35);
  EXPECT_EQ(m.vga().dac()[12], (std::array<uint8_t, 3>{33, 34, 35}));
  // Reading walks the same way from the read index.
  m.outb(0x3C7, 10);
  uint8_t got[6];
  for (uint8_t& g : got) g = m.inb(0x3C9);
  EXPECT_EQ((std::array<uint8_t, 6>{got[0], got[1], got[2], got[3], got[4], got[5]}),
            (std::array<uint8_t, 6>{1, 2, 63, 7, 8, 9}));
}

TEST(Vga, PollingTheStatusPortSkipsToTheNextEdgeInsteadOfSpinning) {
  Machine m;
  // Counts only the polls that found bit 3, the vertical retrace flag, still clear.
  int reads = 0;
  // A wait for the start of the retrace, polled from outside one.
  while (!(m.inb(0x3DA) & 0x08)) ++reads;
  EXPECT_LE(reads, 2);
  EXPECT_TRUE(Vga::inRetrace(m.now()));
  // The skip must land on the first retrace, number 0, and overshoot it by no more than the cost
  // of two port reads.
  EXPECT_LE(m.now() - Vga::retraceStart(0), 2 * pc::cost::kPortAccess);
}

TEST(Bios, ModeSetsClearTheScreenAndLoadTheDefaultPalette) {
  Machine m;
  // A dirty byte, so that the zero read after the mode set proves the clearing.
  m.videoMemory()[123] = 7;
  m.bios().setVideoMode(0x13);
  EXPECT_EQ(m.bios().videoMode(), 0x13);
  EXPECT_EQ(m.videoMemory()[123], 0);
  const auto& dac = m.vga().dac();
  // Components have six bits, so 63 is full intensity and 42 is two thirds of it.
  EXPECT_EQ(dac[1], (std::array<uint8_t, 3>{0, 0, 42}));
  EXPECT_EQ(dac[15], (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(dac[31], (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(dac[32], (std::array<uint8_t, 3>{0, 0, 63}));  // first hue: blue
  // The hue circle has 24 steps from entry 32, so red lies a third of the way round, at 32 + 8.
  EXPECT_EQ(dac[40], (std::array<uint8_t, 3>{63, 0, 0}));  // red
  EXPECT_EQ(dac[248], (std::array<uint8_t, 3>{0, 0, 0}));
  // Without a line written first, the blank cell and row 0 checked below could be just the
  // starting state.
  m.bios().writeTextLine("hello");
  m.bios().setVideoMode(3);
  EXPECT_EQ(m.vga().textMemory()[0], ' ');
  EXPECT_EQ(m.bios().cursorRow(), 0);
}

TEST(Bios, TextLinesScrollAtTheBottom) {
  Machine m;
  // Lines a to x fill rows 0 to 23. Then y and z are each written on row 24 and scroll the screen
  // once, which leaves c at the top and z on row 23.
  for (int i = 0; i < 26; ++i) m.bios().writeTextLine(std::string(1, static_cast<char>('a' + i)));
  // The cursor always moves to a fresh line after a line, so the last one is on row 23.
  EXPECT_EQ(m.vga().textMemory()[0], 'c');
  // A text row takes 160 bytes: 80 cells of a character and an attribute.
  EXPECT_EQ(m.vga().textMemory()[23 * 160], 'z');
  EXPECT_EQ(m.bios().cursorRow(), 24);
}

TEST(Interrupts, BiosTimerTicksAbout18TimesASecondAndAcknowledges) {
  Machine m;
  m.advanceTo(10 * pc::kPicosPerSecond);
  EXPECT_EQ(m.bios().ticks(), 182u);  // 10 s at 1193182 / 65536 Hz
  // Every tick must be acknowledged once, since an interrupt left in service blocks the next.
  EXPECT_EQ(m.pic().endOfInterrupts, 182);
}

TEST(Interrupts, MaskedByCliDeliveredAtSti) {
  Machine m;
  m.cli();
  // About 18 expiries pass while interrupts are off, but the controller remembers only one request
  // per line.
  m.advanceTo(pc::kPicosPerSecond);
  EXPECT_EQ(m.bios().ticks(), 0u);
  m.sti();
  EXPECT_EQ(m.bios().ticks(), 1u);  // the pending request; further expiries were merged
}

TEST(Interrupts, ReplacedVectorRunsAndCanChainToThePrevious) {
  Machine m;
  // Fetched before the vector is replaced; afterwards the handler would chain to itself.
  pc::FarPtr previous = m.vector(8);
  int mine = 0;
  pc::FarPtr handler = m.placeRoutine("test.int8", [&] {
    ++mine;
    EXPECT_FALSE(m.interruptsEnabled());
    // The chained BIOS handler counts the tick and acknowledges the interrupt. Without this call
    // the timer would be delivered only once.
    m.callAsInterrupt(previous);
  });
  m.setVector(8, handler);
  m.advanceTo(pc::kPicosPerSecond);
  EXPECT_EQ(mine, 18);
  EXPECT_EQ(m.bios().ticks(), 18u);
  EXPECT_TRUE(m.interruptsEnabled());
}

TEST(Interrupts, FramesAreReportedAtEachRetraceStart) {
  Machine m;
  std::vector<int64_t> frames;
  m.onFrame([&](const pc::Frame& f) {
    EXPECT_EQ(f.time, Vga::retraceStart(f.index));
    frames.push_back(f.index);
  });
  // The target time is inclusive: a retrace falling exactly on it is still reported, so index 3 is
  // in the list.
  m.advanceTo(Vga::retraceStart(3));
  EXPECT_EQ(frames, (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST(Frames, TheCurrentFrameIsTheScreenAsItStandsNow) {
  Machine m;
  m.bios().setVideoMode(0x13);
  m.videoMemory()[500] = 9;
  // Five picoseconds past retrace 2, so the frame being shown is the one retrace 3 will report.
  m.advanceTo(Vga::retraceStart(2) + 5);
  pc::Frame now = m.currentFrame();
  EXPECT_EQ(now.index, 3);  // the next retrace's
  EXPECT_EQ(now.time, m.now());
  EXPECT_EQ(now.mode, 0x13);
  EXPECT_EQ(now.pixels[500], 9);
  // The frame points at the machine's own DAC, so a listener that wants to keep the colours must
  // copy them.
  EXPECT_EQ(now.dac, &m.vga().dac());
  // What a retrace reports is the same screen.
  pc::Frame reported;
  m.onFrame([&](const pc::Frame& f) { reported = f; });
  m.advanceTo(Vga::retraceStart(3));
  EXPECT_EQ(reported.index, 3);
  EXPECT_EQ(reported.time, Vga::retraceStart(3));
  EXPECT_EQ(reported.pixels, now.pixels);
  EXPECT_EQ(reported.text, now.text);
  EXPECT_EQ(reported.mode, now.mode);
}

TEST(Trace, LinesReachTheListenerAndNobodyListensByDefault) {
  Machine m;
  EXPECT_FALSE(m.tracing());
  m.trace("unheard");  // no listener: nothing happens
  std::vector<std::string> lines;
  m.onTrace([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(m.tracing());
  m.trace("one");
  m.trace("two");
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
