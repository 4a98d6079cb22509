// Watches the program's accesses to the sound card's ports and turns them back into what they
// do: voice operations as short tokens per voice, and the bytes written to card memory.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "pc/machine.hpp"

namespace music_test {

// Listens to the machine's port writes and follows the card's voice and register selection to
// learn what each value means. Writes either complete a pending voice start or add a token to the
// selected voice's text, which tests compare and then clear. Clearing empties only the tokens: the
// selection, the last starts and the memory image carry on.
struct VoiceStart {
  uint8_t mode = 0xFF;
  uint32_t start = 0, repeatStart = 0, end = 0;
  uint16_t frequency = 0, volume = 0;
};

class CardWatch {
 public:
  explicit CardWatch(pc::Machine& m, uint16_t base = 0x220) : m_(m), base_(base) {
    // The callback holds this object's address, so the destructor removes it; the machine must
    // outlive the watch.
    m.recordPorts([this](const pc::PortAccess& a) { take(a); });
  }
  ~CardWatch() { m_.recordPorts(nullptr); }

  // The operations on a voice since the last clear, e.g. "pan=3 start@22/f194/v63432 f=194".
  // start@ is a one-shot start, loop@ a repeating one; pos= a new position, stop a stop.
  const std::string& voice(int v) const { return tokens_[v]; }
  bool quiet() const {
    for (const auto& t : tokens_)
      if (!t.empty()) return false;
    return true;
  }
  void clear() { tokens_ = {}; }

  const VoiceStart& lastStart(int v) const { return lastStart_[v]; }
  // Card memory as written through the ports.
  std::map<uint32_t, uint8_t> memory;
  uint32_t memoryWrites = 0;

 private:
  struct Voice {
    bool starting = false;
    VoiceStart pending;
    uint16_t positionHigh = 0, repeatHigh = 0, endHigh = 0;
  };
  static uint32_t address(uint16_t high, uint16_t low) {
    // The high word gives address bits 7 and up, the low word's top seven bits the rest: high 15
    // and low 53,248 give 1920 + 104 = 2024.
    return (uint32_t{high} & 0x1FFF) << 7 | low >> 9;
  }
  void token(const std::string& t) {
    std::string& s = tokens_[voice_];
    // Stops in a row on one voice count as one; a stop after another token is recorded anew.
    if (t == "stop" && s.size() >= 4 && s.compare(s.size() - 4, 4, "stop") == 0) return;
    if (!s.empty()) s += ' ';
    s += t;
  }
  void take(const pc::PortAccess& a) {
    if (a.kind != pc::PortAccess::Kind::Out) return;
    // Ports below the base wrap to large offsets and match none of the cases.
    uint16_t off = static_cast<uint16_t>(a.port - base_);
    // Five bits keep the voice number inside the 32-element arrays.
    if (off == 0x102) voice_ = a.value & 0x1F;
    if (off == 0x103) reg_ = static_cast<uint8_t>(a.value);
    if (off == 0x104) write16(a.value);
    if (off == 0x105) write8(static_cast<uint8_t>(a.value));
    if (off == 0x107) {
      // The address does not advance by itself, so a new one has to be set for each byte.
      memory[memoryAddress_ & 0xFFFFF] = static_cast<uint8_t>(a.value);
      ++memoryWrites;
    }
  }
  void write16(uint16_t value) {
    Voice& v = voices_[voice_];
    switch (reg_) {
      case 0x43:
        memoryAddress_ = (memoryAddress_ & 0xFF0000) | value;
        break;
      case 0x01:
        // During a start the frequency goes into the start token; otherwise it is a change of its
        // own.
        if (v.starting)
          v.pending.frequency = value;
        else
          token("f=" + std::to_string(value));
        break;
      case 0x09:
        if (v.starting)
          v.pending.volume = value;
        else
          token("vol=" + std::to_string(value));
        break;
      case 0x0A:
        // Only stored: the address is worked out when the low word arrives, so the high word must
        // come first.
        v.positionHigh = value;
        break;
      case 0x0B:
        if (v.starting)
          v.pending.start = address(v.positionHigh, value);
        else
          token("pos=" + std::to_string(address(v.positionHigh, value)));
        break;
      case 0x02:
        v.repeatHigh = value;
        break;
      case 0x03:
        // Repeat start and end never make a token; they are seen only through lastStart.
        v.pending.repeatStart = address(v.repeatHigh, value);
        break;
      case 0x04:
        v.endHigh = value;
        break;
      case 0x05:
        v.pending.end = address(v.endHigh, value);
        break;
      default:
        break;
    }
  }
  void write8(uint8_t value) {
    Voice& v = voices_[voice_];
    if (reg_ == 0x44) memoryAddress_ = uint32_t{value} << 16 | (memoryAddress_ & 0xFFFF);
    if (reg_ == 0x0C) token("pan=" + std::to_string(value));
    if (reg_ != 0x00) return;
    if (value == 2) {
      // Value 2 opens a start and zeroes what was gathered before, so a field not written
      // afterwards reads as 0.
      v.starting = true;
      v.pending = {};
    } else if (v.starting && (value == 0 || value == 8)) {
      // Without a preceding 2, a 0 or 8 is ignored.
      v.starting = false;
      v.pending.mode = value;
      lastStart_[voice_] = v.pending;
      token(std::string(value == 8 ? "loop@" : "start@") + std::to_string(v.pending.start) + "/f" +
            std::to_string(v.pending.frequency) + "/v" + std::to_string(v.pending.volume));
    } else if ((value & 3) == 3) {
      // Both low bits set mean a stop, which also abandons a start not yet completed.
      v.starting = false;
      token("stop");
    }
  }

  pc::Machine& m_;
  uint16_t base_;
  uint8_t voice_ = 0, reg_ = 0;
  uint32_t memoryAddress_ = 0;
  std::array<Voice, 32> voices_{};
  std::array<std::string, 32> tokens_{};
  std::array<VoiceStart, 32> lastStart_{};
};

}  // namespace music_test
