// Machine snapshots: a run put back to a snapshot goes on exactly as it went on the first time
// (clock, timer interrupts and their handler, display, card and sound), and the DOS gets back
// the program's memory blocks at their addresses and the files it wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/bios.hpp"
#include "pc/dos.hpp"
#include "pc/gus.hpp"
#include "pc/machine.hpp"
#include "pc/pit_pic.hpp"
#include "support/temp_dir.hpp"

namespace {

using pc::Machine;
using pc::Time;
using testing_support::TempDir;

constexpr uint16_t kBase = 0x220;

// What a program keeps outside the machine, saved and put back beside it as the demo's data is.
struct Program {
  uint32_t interrupts = 0;
};

struct Recorded {
  std::vector<int64_t> frames;
  std::vector<uint32_t> frameSums;
  std::vector<int16_t> audio;
  bool operator==(const Recorded&) const = default;
};

// A machine with a card whose voice loops a ramp, the timer at 1 kHz and a handler that changes
// the screen and the voice's frequency on every interrupt.
struct Rig {
  TempDir dir;
  Machine m;
  Program state;
  Recorded seen;

  static pc::Config config(const TempDir& d) {
    pc::Config c;
    c.dir = d.path();
    c.gusBase = kBase;
    c.timeOfDay = 0;
    return c;
  }
  Rig() : m(config(dir)) {
    m.onFrame([this](const pc::Frame& f) {
      seen.frames.push_back(f.index);
      uint32_t sum = 0;
      for (int i = 0; i < 64000; ++i) sum = sum * 31 + f.pixels[i];
      seen.frameSums.push_back(sum);
    });
    m.onAudio([this](std::span<const int16_t> s, uint32_t) {
      seen.audio.insert(seen.audio.end(), s.begin(), s.end());
    });
    std::vector<uint8_t> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(i - 128);
    m.gus()->loadMemory(0, ramp);
    reg8(0x4C, 0x07);
    m.outb(kBase, 0x01);
    m.outb(kBase + 0x102, 0);
    reg16(0x09, 0xF000);
    reg16(0x01, 1024);
    address(0x0A, 0);
    address(0x02, 0);
    address(0x04, 255);
    reg8(0x00, 0x08);  // looping, running
    handler = m.placeRoutine("test.int8", [this] { interrupt(); });
    m.setVector(8, handler);
    m.outb(0x43, 0x36);
    m.outb(0x40, 0xA9);  // 1193: about 1 kHz
    m.outb(0x40, 0x04);
  }
  void reg8(uint8_t r, uint8_t v) {
    m.outb(kBase + 0x103, r);
    m.outb(kBase + 0x105, v);
  }
  void reg16(uint8_t r, uint16_t v) {
    m.outb(kBase + 0x103, r);
    m.outw(kBase + 0x104, v);
  }
  void address(uint8_t reg, uint32_t a) {
    reg16(reg, static_cast<uint16_t>((a << 9) >> 16));
    reg16(static_cast<uint8_t>(reg + 1), static_cast<uint16_t>(a << 9));
  }
  void interrupt() {
    ++state.interrupts;
    m.videoMemory()[state.interrupts % 64000] = static_cast<uint8_t>(state.interrupts);
    m.outb(kBase + 0x102, 0);
    reg16(0x01, static_cast<uint16_t>(512 + (state.interrupts % 64) * 16));
    m.outb(0x20, 0x20);
  }
  pc::FarPtr handler;
};

TEST(Snapshot, ARestoredMachineRunsOnAsItDidTheFirstTime) {
  Rig r;
  r.m.advanceTo(pc::kPicosPerSecond / 5);
  auto snapshot = r.m.save();
  ASSERT_TRUE(snapshot);
  const Program saved = r.state;
  const Time at = r.m.now();
  r.seen = {};
  r.m.advanceTo(pc::kPicosPerSecond);
  r.m.gus()->flushOutput();
  const Recorded first = r.seen;
  const uint32_t interruptsFirst = r.state.interrupts;
  ASSERT_GT(first.frames.size(), 50u);
  ASSERT_GT(first.audio.size(), 60000u);

  // Changes a run makes that the snapshot must undo: the vector, the timer rate, the screen.
  r.m.setVector(8, pc::Bios::kTimerHandler);
  r.m.outb(0x43, 0x36);
  r.m.outb(0x40, 0);
  r.m.outb(0x40, 0);
  std::memset(r.m.videoMemory(), 7, 64000);
  r.m.gus()->loadMemory(0, std::vector<uint8_t>(256, 0x40));
  r.m.bios().setVideoMode(3);
  r.m.advanceTo(2 * pc::kPicosPerSecond);

  ASSERT_TRUE(r.m.restore(*snapshot));
  r.state = saved;
  EXPECT_EQ(r.m.now(), at);
  EXPECT_EQ(r.m.bios().videoMode(), 3);
  r.seen = {};
  r.m.advanceTo(pc::kPicosPerSecond);
  r.m.gus()->flushOutput();
  EXPECT_EQ(r.state.interrupts, interruptsFirst);
  EXPECT_EQ(r.seen.frames, first.frames);
  EXPECT_EQ(r.seen.frameSums, first.frameSums);
  EXPECT_TRUE(r.seen.audio == first.audio) << "the sound differs after the restore";
}

TEST(Snapshot, GoesBackIntoItsOwnMachineOnly) {
  Rig a, b;
  auto snapshot = a.m.save();
  EXPECT_THROW(b.m.restore(*snapshot), std::logic_error);
}

TEST(Snapshot, NotTakenWhileTheProgramHoldsAFileOpen) {
  Rig r;
  int handle = -1;
  ASSERT_EQ(r.m.dos().create("open.tmp", handle), 0);
  EXPECT_FALSE(r.m.save());
  ASSERT_EQ(r.m.dos().close(handle), 0);
  EXPECT_TRUE(r.m.save());
}

void writeFile(pc::Dos& dos, const char* name, const std::string& bytes) {
  int h = -1;
  ASSERT_EQ(dos.create(name, h), 0);
  uint32_t written = 0;
  ASSERT_EQ(dos.write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), written), 0);
  ASSERT_EQ(dos.close(h), 0);
}

TEST(Snapshot, TheDosGetsBackItsBlocksAtTheirAddressesAndTheProgramsFiles) {
  Rig r;
  pc::Dos& dos = r.m.dos();
  r.dir.write("later.tmp", "there before the program");
  r.dir.write("gone.tmp", "a data file");
  void* kept = nullptr;
  ASSERT_EQ(dos.allocate(1000, kept), 0);
  std::memset(kept, 'a', 1000);
  writeFile(dos, "made.tmp", "written before the snapshot");
  const uint32_t freeAtSnapshot = dos.freeBytes();
  auto snapshot = r.m.save();
  ASSERT_TRUE(snapshot);

  // The run goes on: the block changes and is freed, others come and stay, files change.
  std::memset(kept, 'b', 1000);
  ASSERT_EQ(dos.free(kept, 1000), 0);
  void* other = nullptr;
  ASSERT_EQ(dos.allocate(4000, other), 0);
  writeFile(dos, "made.tmp", "rewritten");
  writeFile(dos, "later.tmp", "written after it");
  ASSERT_EQ(dos.remove("gone.tmp"), 0);
  int h = -1;
  ASSERT_EQ(dos.open("made.tmp", h), 0);

  ASSERT_TRUE(r.m.restore(*snapshot));
  EXPECT_EQ(dos.openFiles(), 0);
  EXPECT_EQ(dos.liveBlocks(), 1);
  EXPECT_EQ(dos.freeBytes(), freeAtSnapshot);
  EXPECT_EQ(static_cast<const char*>(kept)[999], 'a');
  EXPECT_EQ(dos.free(kept, 1000), 0) << "the block is the program's again";
  EXPECT_EQ(r.dir.read("made.tmp"), "written before the snapshot");
  EXPECT_EQ(r.dir.read("later.tmp"), "there before the program");
  EXPECT_EQ(r.dir.read("gone.tmp"), "a data file");
}

}  // namespace
