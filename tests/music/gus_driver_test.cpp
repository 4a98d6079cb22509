// The card driver: the port sequences it issues and what they do to the emulated card.
#include "music/gus_driver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <vector>

#include "host/player/wav_writer.hpp"
#include "pc/gus.hpp"
#include "platform/platform.hpp"
#include "support/bound_machine.hpp"
#include "support/temp_dir.hpp"

namespace {

using pc::PortAccess;

// One bus access: 'o' byte out, 'w' word out, 'i' byte in. Reads compare by port only.
struct Op {
  char kind;
  uint16_t port;
  uint16_t value = 0;
  friend bool operator==(const Op& a, const Op& b) {
    return a.kind == b.kind && a.port == b.port && (a.kind == 'i' || a.value == b.value);
  }
  friend std::ostream& operator<<(std::ostream& os, const Op& op) {
    return os << op.kind << std::hex << op.port << "=" << op.value << std::dec;
  }
};

// Expected sequences, written as the driver's operations are described.
struct Seq {
  uint16_t base = 0x220;
  std::vector<Op> ops;
  Seq& out(uint16_t port, uint16_t v) { return ops.push_back({'o', port, v}), *this; }
  Seq& in(uint16_t port) { return ops.push_back({'i', port}), *this; }
  Seq& voice(uint8_t v) { return out(base + 0x102, v); }
  Seq& reg8(uint8_t r, uint8_t v) { return out(base + 0x103, r).out(base + 0x105, v); }
  Seq& reg16(uint8_t r, uint16_t v) {
    out(base + 0x103, r);
    ops.push_back({'w', static_cast<uint16_t>(base + 0x104), v});
    return *this;
  }
  Seq& delay() {
    for (int i = 0; i < 7; ++i) in(base + 0x100);
    return *this;
  }
  Seq& address(uint8_t highReg, uint32_t a) {
    return reg16(highReg, music::addressHigh(a)).reg16(highReg + 1, music::addressLow(a));
  }
  Seq& memoryAddress(uint32_t a) { return reg16(0x43, a & 0xFFFF).reg8(0x44, (a >> 16) & 0xFF); }
  Seq& probe(uint16_t candidate) {
    Seq p{candidate, {}};
    p.reg8(0x4C, 0).delay().delay().reg8(0x4C, 1);
    p.memoryAddress(0).out(candidate + 0x107, 0xAA);
    p.memoryAddress(0x100).out(candidate + 0x107, 0x55);
    p.memoryAddress(0).in(candidate + 0x107);
    ops.insert(ops.end(), p.ops.begin(), p.ops.end());
    return *this;
  }
};

class Driver : public ::testing::Test {
 protected:
  explicit Driver(std::optional<uint16_t> base = 0x220) : bound(pc::Config{.gusBase = base}) {}
  testing_support::BoundMachine<music::DriverState> bound;
  pc::Machine& m = bound.machine;
  // Runs f and gives the port accesses it made, with the interrupt flag at each.
  std::vector<Op> record(const std::function<void()>& f) {
    std::vector<Op> ops;
    interruptsOn.clear();
    m.recordPorts([&](const PortAccess& a) {
      char kind = a.kind == PortAccess::Kind::In ? 'i' : a.width == 2 ? 'w' : 'o';
      ops.push_back({kind, a.port, a.value});
      interruptsOn.push_back(m.interruptsEnabled());
    });
    f();
    m.recordPorts(nullptr);
    return ops;
  }
  bool allWithInterruptsOff() const {
    return std::none_of(interruptsOn.begin(), interruptsOn.end(), [](bool b) { return b; });
  }
  std::vector<bool> interruptsOn;
};

TEST(DriverAddresses, SplitIntoHighAndLowParts) {
  struct Case {
    uint32_t address;
    uint16_t high, low;
  };
  for (Case c : {Case{0x12345, 0x0246, 0x8A00}, Case{0, 0, 0}, Case{0x7F, 0, 0xFE00},
                 Case{0xFFFFF, 0x1FFF, 0xFE00}}) {
    EXPECT_EQ(music::addressHigh(c.address), c.high) << std::hex << c.address;
    EXPECT_EQ(music::addressLow(c.address), c.low) << std::hex << c.address;
  }
}

TEST(DriverDetection, FindsTheCardAtItsBaseAfterTheEmptyOnes) {
  struct Case {
    std::optional<uint16_t> card;
    uint16_t found;
  };
  for (Case c :
       {Case{0x210, 0x210}, Case{0x220, 0x220}, Case{0x270, 0x270}, Case{std::nullopt, 0x200}}) {
    testing_support::BoundMachine<music::DriverState> m(pc::Config{.gusBase = c.card});
    music::gusDetect();
    EXPECT_EQ(music::driverState().cardBase, c.found);
    EXPECT_EQ(music::driverState().gusPorts, c.card ? music::portsAt(*c.card) : music::GusPorts{});
  }
}

class DriverAt220 : public Driver {};

TEST_F(DriverAt220, DetectionProbes210ThenTakes220WithItsPorts) {
  auto ops = record(music::gusDetect);
  EXPECT_EQ(ops, Seq{}.probe(0x210).probe(0x220).ops);
  EXPECT_EQ(music::driverState().cardBase, 0x220);
  EXPECT_EQ(music::driverState().gusPorts.voiceSelect, 0x322);
  EXPECT_EQ(music::driverState().gusPorts.registerSelect, 0x323);
  EXPECT_EQ(music::driverState().gusPorts.dataLow, 0x324);
  EXPECT_EQ(music::driverState().gusPorts.dataHigh, 0x325);
  EXPECT_EQ(music::driverState().gusPorts.memoryData, 0x327);
  // Once found, detection does nothing more.
  EXPECT_TRUE(record(music::gusDetect).empty());
}

TEST_F(DriverAt220, ResetIssuesItsSequenceAndLeaves14SilentVoices) {
  music::gusDetect();
  auto ops = record(music::gusReset);
  Seq s;
  s.out(0x220, 3).reg8(0x4C, 1).delay().reg8(0x4C, 0).delay().reg8(0x4C, 1).delay();
  s.reg8(0x4C, 7).reg8(0x0E, 0xCD).delay().out(0x220, 1).reg8(0x4C, 7);
  for (uint8_t v = 1; v <= 14; ++v)
    s.voice(v).reg8(0x00, 2).reg8(0x0D, 2).reg16(0x0A, 0).reg16(0x0B, 0).reg16(0x09, 0);
  EXPECT_EQ(ops, s.ops);
  const pc::Gus& card = *m.gus();
  EXPECT_EQ(card.activeVoices(), 14);
  EXPECT_EQ(card.outputRate(), 44100u);
  EXPECT_EQ(card.resetRegister(), 7);
  EXPECT_EQ(card.mixControl(), 1);
  for (int v = 1; v <= 14; ++v) {
    EXPECT_EQ(card.voice(v).control, 2);
    EXPECT_EQ(card.voice(v).volume, 0);
    EXPECT_EQ(card.voice(v).position, 0);
  }
}

TEST_F(DriverAt220, StartVoiceProgramsTheVoiceWithInterruptsOff) {
  music::gusDetect();
  music::gusReset();
  auto ops = record([] {
    music::startVoice(4, music::kVoiceModeRepeat, 0x12345, 0x12400, 0x13000, 0x0400, 0xF000);
  });
  Seq s;
  s.voice(4).reg8(0x00, 2).reg16(0x09, 0xF000).reg16(0x01, 0x0400);
  s.address(0x0A, 0x12345).address(0x02, 0x12400).address(0x04, 0x13000).reg8(0x00, 8);
  EXPECT_EQ(ops, s.ops);
  EXPECT_EQ(ops[8], (Op{'w', 0x324, 0x0246}));
  EXPECT_EQ(ops[10], (Op{'w', 0x324, 0x8A00}));
  EXPECT_TRUE(allWithInterruptsOff());
  EXPECT_TRUE(m.interruptsEnabled());
  pc::Gus::VoiceState v = m.gus()->voice(4);
  EXPECT_EQ(v.control, 8);
  EXPECT_EQ(v.position, int64_t{0x12345} << 9);
  EXPECT_EQ(v.repeatStart, 0x12400u << 9);
  EXPECT_EQ(v.end, 0x13000u << 9);
  // The mode's bit 0 is never written: the voice starts.
  music::startVoice(5, 0x01, 0, 0, 10, 0x400, 0);
  EXPECT_EQ(m.gus()->voice(5).control, 0);
}

TEST_F(DriverAt220, StopVoiceWritesTheControlTwiceAroundTheDelay) {
  music::gusDetect();
  music::gusReset();
  music::startVoice(3, 0x28, 0, 0, 100, 0x400, 0xF000);  // looping, wave interrupt on
  auto ops = record([] { music::stopVoice(3); });
  Seq s;
  s.voice(3).voice(3).out(0x323, 0x80).in(0x325);
  s.reg8(0x00, 0x0B).delay().reg8(0x00, 0x0B);  // (28h AND DFh) OR 3
  s.voice(3).reg16(0x09, 0);
  EXPECT_EQ(ops, s.ops);
  EXPECT_EQ(ops[3].value, 0x28);  // the control byte as read
  EXPECT_TRUE(allWithInterruptsOff());
  EXPECT_EQ(m.gus()->voice(3).control, 0x0B);
  EXPECT_EQ(m.gus()->voice(3).volume, 0);
}

TEST_F(DriverAt220, VoiceSettersSelectTheVoiceAndWriteOneRegister) {
  music::gusDetect();
  struct Case {
    std::function<void()> call;
    std::vector<Op> ops;
  };
  Case cases[] = {
      {[] { music::setVoiceFrequency(2, 0x1234); }, Seq{}.voice(2).reg16(0x01, 0x1234).ops},
      {[] { music::setVoicePan(2, 15); }, Seq{}.voice(2).reg8(0x0C, 15).ops},
      {[] { music::setVoiceVolume(2, 0xE800); }, Seq{}.voice(2).reg16(0x09, 0xE800).ops},
      {[] { music::setVoicePosition(2, 0x12345); },
       Seq{}.voice(2).voice(2).address(0x0A, 0x12345).ops},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record(c.call), c.ops);
    EXPECT_TRUE(allWithInterruptsOff());
  }
  pc::Gus::VoiceState v = m.gus()->voice(2);
  EXPECT_EQ(v.frequency, 0x1234);
  EXPECT_EQ(v.pan, 15);
  EXPECT_EQ(v.volume, 0xE800);
  EXPECT_EQ(v.position, int64_t{0x12345} << 9);
}

TEST_F(DriverAt220, StopAllVoicesStopsVoices1To14) {
  music::gusDetect();
  music::gusReset();
  for (uint8_t v = 1; v <= 14; ++v) music::startVoice(v, 8, 0, 0, 100, 0x400, 0xF000);
  music::stopAllVoices();
  for (int v = 1; v <= 14; ++v) {
    EXPECT_EQ(m.gus()->voice(v).control & 3, 3) << v;
    EXPECT_EQ(m.gus()->voice(v).volume, 0) << v;
  }
}

TEST_F(DriverAt220, CardMemoryIsWrittenByteByByteWithItsAddress) {
  music::gusDetect();
  const uint8_t bytes[] = {0x11, 0x22, 0x33};
  auto ops = record([&] { music::uploadBlock(bytes, 3, 0x2FFFF); });
  Seq s;
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t a = 0x2FFFF + i;
    s.reg16(0x43, a & 0xFFFF).out(0x323, 0x44);
    s.ops.push_back({'w', 0x325, static_cast<uint16_t>(a >> 16)});
    s.out(0x327, bytes[i]);
  }
  EXPECT_EQ(ops, s.ops);
  EXPECT_EQ(m.gus()->memory()[0x2FFFF], 0x11);
  EXPECT_EQ(m.gus()->memory()[0x30000], 0x22);
  EXPECT_EQ(m.gus()->memory()[0x30001], 0x33);
  music::gusPoke(0x54321, 0x9C);
  EXPECT_EQ(music::gusPeek(0x54321), 0x9C);
  EXPECT_EQ(music::gusPeek(0x30000), 0x22);
}

class DriverWithoutCard : public Driver {
 protected:
  DriverWithoutCard() : Driver(std::nullopt) {}
};

TEST_F(DriverWithoutCard, EveryOperationIsAcceptedAndDoesNothing) {
  music::gusDetect();
  EXPECT_EQ(music::driverState().cardBase, 0x200);
  uint8_t bytes[16] = {};
  auto ops = record([&] {
    music::gusReset();
    music::uploadBlock(bytes, sizeof bytes, 0);
    music::startVoice(1, 8, 0, 0, 16, 0x400, 0xF000);
    music::stopAllVoices();
  });
  // Mix control and the delay go to the no-card base, the rest to the unset ports.
  EXPECT_EQ(ops.front(), (Op{'o', 0x200, 3}));
  EXPECT_EQ(ops[1], (Op{'o', 0x0000, 0x4C}));
  EXPECT_EQ(ops[3], (Op{'i', 0x300}));
  EXPECT_TRUE(m.interruptsEnabled());
}

// The whole path from the driver to a WAV file: a voice started and stopped on the machine.
TEST_F(DriverAt220, ADrivenVoiceReachesTheWavFile) {
  testing_support::TempDir dir;
  host::WavWriter wav;
  ASSERT_EQ(wav.open(dir / "out.wav"), "");
  m.onAudio([&](std::span<const int16_t> s, uint32_t rate) { wav.append(s, rate); });
  pc::Time startedAt = 0, stoppedAt = 0;
  int rc = m.run([&] {
    music::gusDetect();
    music::gusReset();
    std::vector<uint8_t> cycle(101);
    for (int i = 0; i <= 100; ++i)
      cycle[i] = static_cast<uint8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / 100)));
    music::uploadBlock(cycle.data(), 101, 0x1000);
    music::setVoicePan(1, 7);
    startedAt = m.now();
    music::startVoice(1, music::kVoiceModeRepeat, 0x1000, 0x1000, 0x1000 + 100, 1024, 0xF000);
    m.charge(pc::kPicosPerSecond / 2);
    music::stopVoice(1);
    stoppedAt = m.now();
    m.charge(pc::kPicosPerSecond / 10);
  });
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(wav.finish(), "");

  std::string file = dir.read("out.wav");
  ASSERT_GE(file.size(), 44u);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(
        static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8 |
        static_cast<uint8_t>(file[at + 2]) << 16 | static_cast<uint8_t>(file[at + 3]) << 24);
  };
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(22) & 0xFFFF, 2u);   // channels
  EXPECT_EQ(u32(24), 44100u);        // rate
  EXPECT_EQ(u32(34) & 0xFFFF, 16u);  // bits
  EXPECT_EQ(file.substr(36, 4), "data");
  uint32_t frames = u32(40) / 4;
  EXPECT_EQ(file.size(), 44u + u32(40));
  // Everything up to the program's end, at the card's rate.
  EXPECT_EQ(frames, static_cast<uint32_t>(m.gus()->samplesRendered()));
  EXPECT_NEAR(frames, 44100.0 * m.now() / pc::kPicosPerSecond, 1.0);

  const int16_t* samples = reinterpret_cast<const int16_t*>(file.data() + 44);
  auto peakBetween = [&](pc::Time from, pc::Time to) {
    int peak = 0;
    for (size_t i = static_cast<size_t>(from * 44100 / pc::kPicosPerSecond);
         i < static_cast<size_t>(to * 44100 / pc::kPicosPerSecond) && i < frames; ++i)
      peak = std::max({peak, std::abs(samples[2 * i]), std::abs(samples[2 * i + 1])});
    return peak;
  };
  EXPECT_EQ(peakBetween(0, startedAt), 0);
  EXPECT_GT(peakBetween(startedAt, stoppedAt), 2000);
  EXPECT_EQ(peakBetween(stoppedAt + pc::kPicosPerMilli, m.now()), 0);
}

}  // namespace
