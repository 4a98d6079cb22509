// The sound-card driver: the port and register sequences that find, reset and program the
// UltraSound. Voice operations disable interrupts around their register sequence.
#pragma once
#include <cstdint>

#include "platform/state.hpp"

namespace music {

inline constexpr uint16_t kNoCard = 0x200;  // cardBase while no card is found

// The register and memory ports, set from cardBase when a card is found (0 until then). Mix
// control (B + 000h) and the settle delay (B + 100h) are addressed from cardBase itself.
struct GusPorts {
  uint16_t voiceSelect = 0;     // B + 102h
  uint16_t registerSelect = 0;  // B + 103h
  uint16_t dataLow = 0;         // B + 104h, 16-bit register data
  uint16_t dataHigh = 0;        // B + 105h, 8-bit register data
  uint16_t memoryData = 0;      // B + 107h, card-memory data
  friend constexpr bool operator==(const GusPorts&, const GusPorts&) = default;
};
constexpr GusPorts portsAt(uint16_t base) {
  return {static_cast<uint16_t>(base + 0x102), static_cast<uint16_t>(base + 0x103),
          static_cast<uint16_t>(base + 0x104), static_cast<uint16_t>(base + 0x105),
          static_cast<uint16_t>(base + 0x107)};
}

// Global state of the driver (no card found when the program starts).
struct DriverState {
  uint16_t cardBase = kNoCard;
  GusPorts gusPorts;
};
inline DriverState& driverState() {
  return demo::state<DriverState>();
}

inline constexpr uint8_t kVoiceModeRepeat = 8;  // forward, repeat between repeat start and end
inline constexpr uint8_t kVoiceModeOnce = 0;    // forward once, stop at end

void gusDelay();
uint8_t gusPeek(uint32_t address);
void gusPoke(uint32_t address, uint8_t value);
bool gusProbe(uint16_t candidate);
void gusDetect();
void gusReset();
void setVoiceFrequency(uint8_t voice, uint16_t value);
void setVoicePan(uint8_t voice, uint8_t pan);
void setVoiceVolume(uint8_t voice, uint16_t volume);
void stopVoice(uint8_t voice);
void startVoice(uint8_t voice, uint8_t mode, uint32_t start, uint32_t repeatStart, uint32_t end,
                uint16_t frequency, uint16_t volume);
void setVoicePosition(uint8_t voice, uint32_t address);
void stopAllVoices();
void uploadBlock(const uint8_t* buffer, uint32_t count, uint32_t address);

// Address register halves of a card-memory byte address.
constexpr uint16_t addressHigh(uint32_t a) {
  return static_cast<uint16_t>((a >> 7) & 0x1FFF);
}
constexpr uint16_t addressLow(uint32_t a) {
  return static_cast<uint16_t>((a & 0x7F) << 9);
}

}  // namespace music
