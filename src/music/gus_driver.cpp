// The UltraSound driver: every operation is a fixed sequence of port accesses.
#include "music/gus_driver.hpp"

#include "platform/platform.hpp"

namespace music {

namespace {

// Card registers.
constexpr uint8_t kVoiceControl = 0x00;
constexpr uint8_t kFrequency = 0x01;
constexpr uint8_t kRepeatStartHigh = 0x02;
constexpr uint8_t kEndHigh = 0x04;
constexpr uint8_t kVolume = 0x09;
constexpr uint8_t kPositionHigh = 0x0A;
constexpr uint8_t kPan = 0x0C;
constexpr uint8_t kRampControl = 0x0D;
constexpr uint8_t kActiveVoices = 0x0E;
constexpr uint8_t kMemoryAddressLow = 0x43;
constexpr uint8_t kMemoryAddressHigh = 0x44;
constexpr uint8_t kReset = 0x4C;
constexpr uint8_t kReadVoiceControl = 0x80;

constexpr uint8_t kStop = 2;
// The low six bits hold the number of voices less one: 0x0D is 13, for 14 voices.
constexpr uint8_t kVoices14 = 0xCD;
constexpr uint8_t kFirstVoice = 1, kLastVoice = 14;

pc::Machine& m() {
  return demo::machine();
}

// The card remembers the selected voice and register, and later writes go there. An interrupt that
// selected another in between would divert them, hence the cli and sti pairs in the voice
// functions below.
void selectVoice(uint8_t voice) {
  m().outb(driverState().gusPorts.voiceSelect, voice);
}
void selectRegister(uint8_t reg) {
  m().outb(driverState().gusPorts.registerSelect, reg);
}

void write8(uint8_t reg, uint8_t value) {
  selectRegister(reg);
  m().outb(driverState().gusPorts.dataHigh, value);
}

void write16(uint8_t reg, uint16_t value) {
  selectRegister(reg);
  m().outw(driverState().gusPorts.dataLow, value);
}

// An address register pair: the high part at reg, the low part at reg + 1.
void writeAddress(uint8_t highReg, uint32_t address) {
  write16(highReg, addressHigh(address));
  write16(static_cast<uint8_t>(highReg + 1), addressLow(address));
}

void setMemoryAddress(uint32_t address) {
  write16(kMemoryAddressLow, static_cast<uint16_t>(address & 0xFFFF));
  write8(kMemoryAddressHigh, static_cast<uint8_t>((address >> 16) & 0xFF));
}

}  // namespace

// Waits for the time seven port reads take; the values are dropped. The port follows cardBase, so
// that must be set first.
void gusDelay() {
  for (int i = 0; i < 7; ++i) m().inb(static_cast<uint16_t>(driverState().cardBase + 0x100));
}

uint8_t gusPeek(uint32_t address) {
  setMemoryAddress(address);
  return m().inb(driverState().gusPorts.memoryData);
}

void gusPoke(uint32_t address, uint8_t value) {
  setMemoryAddress(address);
  m().outb(driverState().gusPorts.memoryData, value);
}

bool gusProbe(uint16_t candidate) {
  DriverState& driver = driverState();
  uint16_t savedBase = driver.cardBase;
  GusPorts savedPorts = driver.gusPorts;
  // The register and memory helpers take their ports from the driver state, so it points at the
  // candidate during the test and is put back whatever the result.
  driver.cardBase = candidate;
  driver.gusPorts = portsAt(candidate);
  write8(kReset, 0);
  gusDelay();
  gusDelay();
  write8(kReset, 1);
  gusPoke(0, 0xAA);
  // A different byte goes to another address before the read, so 0xAA has to come from memory and
  // not from the last byte written. The test overwrites card memory, so it belongs before any
  // upload.
  gusPoke(0x100, 0x55);
  bool answers = gusPeek(0) == 0xAA;
  driver.cardBase = savedBase;
  driver.gusPorts = savedPorts;
  return answers;
}

void gusDetect() {
  DriverState& driver = driverState();
  // A base already known is kept without probing. Otherwise the first of 0x210, 0x220 and so on up
  // to 0x270 that answers wins; if none does, cardBase stays kNoCard.
  if (driver.cardBase != kNoCard) return;
  for (uint16_t candidate = 0x210; candidate <= 0x270; candidate += 0x10) {
    if (gusProbe(candidate)) {
      driver.cardBase = candidate;
      driver.gusPorts = portsAt(candidate);
      return;
    }
  }
}

void gusReset() {
  DriverState& driver = driverState();
  m().outb(driver.cardBase, 3);  // line input and output off
  write8(kReset, 1);
  gusDelay();
  write8(kReset, 0);
  gusDelay();
  write8(kReset, 1);
  gusDelay();
  write8(kReset, 7);
  write8(kActiveVoices, kVoices14);
  gusDelay();
  m().outb(driver.cardBase, 1);  // output on, line input off
  write8(kReset, 7);
  for (uint8_t v = kFirstVoice; v <= kLastVoice; ++v) {
    selectVoice(v);
    write8(kVoiceControl, kStop);
    write8(kRampControl, kStop);
    write16(kPositionHigh, 0);
    write16(kPositionHigh + 1, 0);
    write16(kVolume, 0);
  }
}

void setVoiceFrequency(uint8_t voice, uint16_t value) {
  // sti turns interrupts on whatever they were before, so a caller must not count on its own cli
  // section lasting past this call.
  m().cli();
  selectVoice(voice);
  write16(kFrequency, value);
  m().sti();
}

void setVoicePan(uint8_t voice, uint8_t pan) {
  m().cli();
  selectVoice(voice);
  write8(kPan, pan);
  m().sti();
}

void setVoiceVolume(uint8_t voice, uint16_t volume) {
  m().cli();
  selectVoice(voice);
  write16(kVolume, volume);
  m().sti();
}

void stopVoice(uint8_t voice) {
  m().cli();
  selectVoice(voice);
  selectVoice(voice);
  selectRegister(kReadVoiceControl);
  uint8_t k = m().inb(driverState().gusPorts.dataHigh);
  // Starting from the value read keeps the voice's other mode bits: 0x28 becomes 0x0B.
  uint8_t stopped = static_cast<uint8_t>((k & 0xDF) | 3);  // stop, wave interrupt off
  write8(kVoiceControl, stopped);
  gusDelay();
  // The card changes this register itself while a voice runs, so the value is written again after
  // a delay to make it hold.
  write8(kVoiceControl, stopped);
  m().sti();
  setVoiceVolume(voice, 0);
}

void startVoice(uint8_t voice, uint8_t mode, uint32_t start, uint32_t repeatStart, uint32_t end,
                uint16_t frequency, uint16_t volume) {
  m().cli();
  selectVoice(voice);
  // The voice is stopped while its registers change. The control write comes last, so it takes
  // effect with the addresses, frequency and volume all in place.
  write8(kVoiceControl, kStop);
  write16(kVolume, volume);
  write16(kFrequency, frequency);
  writeAddress(kPositionHigh, start);
  writeAddress(kRepeatStartHigh, repeatStart);
  writeAddress(kEndHigh, end);
  write8(kVoiceControl, static_cast<uint8_t>(mode & 0xFE));
  m().sti();
}

// Moves only the play position; mode, repeat start, end and volume stay, so a playing voice goes
// on from the new address.
void setVoicePosition(uint8_t voice, uint32_t address) {
  m().cli();
  selectVoice(voice);
  selectVoice(voice);
  writeAddress(kPositionHigh, address);
  m().sti();
}

void stopAllVoices() {
  for (uint8_t v = kFirstVoice; v <= kLastVoice; ++v) stopVoice(v);
}

void uploadBlock(const uint8_t* buffer, uint32_t count, uint32_t address) {
  DriverState& driver = driverState();
  for (uint32_t i = 0; i < count; ++i) {
    // The address is set anew for each byte, in both parts, so a block may cross a 64K boundary:
    // 0x0FFFF is followed by 0x10000.
    write16(kMemoryAddressLow, static_cast<uint16_t>(address & 0xFFFF));
    // Register 44h through a word write to the 8-bit data port: B + 106h receives 0.
    selectRegister(kMemoryAddressHigh);
    m().outw(driver.gusPorts.dataHigh, static_cast<uint16_t>((address >> 16) & 0xFF));
    ++address;
    m().outb(driver.gusPorts.memoryData, buffer[i]);
  }
}

}  // namespace music
