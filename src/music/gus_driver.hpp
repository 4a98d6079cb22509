// The sound-card driver: the port and register sequences that find, reset and program the
// UltraSound. Voice operations disable interrupts around their register sequence.
#pragma once
#include <cstdint>

namespace music {

extern uint16_t cardBase;  // 0x200 while no card is found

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
