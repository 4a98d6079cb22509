// Placeholder card: accepts every access, sounds nothing.
#include "pc/gus.hpp"

namespace pc {

struct Gus::Impl {};

Gus::Gus(uint16_t base) : base_(base), memory_(1 << 20), impl_(new Impl) {}
Gus::~Gus() {
  delete impl_;
}
bool Gus::claims(uint16_t port) const {
  return port == base_ || (port >= base_ + 0x100 && port <= base_ + 0x107);
}
uint8_t Gus::inb(uint16_t, Time) {
  return 0xFF;
}
void Gus::outb(uint16_t, uint8_t, Time) {}
uint16_t Gus::inw(uint16_t, Time) {
  return 0xFFFF;
}
void Gus::outw(uint16_t, uint16_t, Time) {}
void Gus::renderTo(Time) {}
uint32_t Gus::outputRate() const {
  return 44100;
}
int Gus::activeVoices() const {
  return 14;
}

}  // namespace pc
