/*
 * Counts timer ticks through an INT 8 handler and keeps the video mode, the cursor and an 80 by 25
 * text screen of character and attribute bytes, where setting a mode other than 0x13 clears the
 * text and homes the cursor.
 */
#include "pc/bios.hpp"

#include <cstring>

#include "pc/cost_model.hpp"
#include "pc/vga.hpp"

namespace pc {

Bios::Bios(Machine& machine) : machine_(machine) {
  machine_.placeRoutineAt(kTimerHandler, "bios.int8", [this] { timerHandler(); });
  machine_.setVector(8, kTimerHandler);
}

void Bios::timerHandler() {
  ++ticks_;
  machine_.outb(0x20, 0x20);  // end of interrupt
}

void Bios::setVideoMode(uint8_t mode) {
  machine_.charge(cost::kModeSet);
  Vga& vga = machine_.vga();
  mode_ = mode;
  vga.loadDefaultPalette(mode);
  if (mode == 0x13) {
    std::memset(vga.memory(), 0, 65536);
  } else {
    clearText();
  }
}

void Bios::clearText() {
  uint8_t* text = machine_.vga().textMemory();
  for (int i = 0; i < 80 * 25; ++i) {
    text[2 * i] = ' ';
    text[2 * i + 1] = 0x07;
  }
  row_ = column_ = 0;
}

void Bios::scroll() {
  uint8_t* text = machine_.vga().textMemory();
  // Source and destination overlap by 23 rows, which memmove allows and memcpy does not.
  std::memmove(text, text + 160, 160 * 24);
  for (int i = 0; i < 80; ++i) {
    text[160 * 24 + 2 * i] = ' ';
    text[160 * 24 + 2 * i + 1] = 0x07;
  }
}

void Bios::writeTextLine(std::string_view line) {
  uint8_t* text = machine_.vga().textMemory();
  for (char c : line) {
    // Wrapping waits for the next character, so a line of exactly 80 moves down one row, not two.
    if (column_ == 80) {
      column_ = 0;
      if (++row_ == 25) {
        scroll();
        row_ = 24;
      }
    }
    text[(row_ * 80 + column_) * 2] = static_cast<uint8_t>(c);
    text[(row_ * 80 + column_) * 2 + 1] = 0x07;
    ++column_;
  }
  column_ = 0;
  if (++row_ == 25) {
    scroll();
    row_ = 24;
  }
}

}  // namespace pc
