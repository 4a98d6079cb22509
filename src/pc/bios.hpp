// The BIOS of the emulated PC: INT 10h video mode set, the text screen, and the default
// INT 8 handler that counts the time-of-day tick.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/machine.hpp"

namespace pc {

class Bios {
 public:
  static constexpr FarPtr kTimerHandler{0xF000, 0xFEA5};  // where PC BIOSes keep INT 8

  explicit Bios(Machine& machine);

  // INT 10h, AH = 00h.
  void setVideoMode(uint8_t mode);
  uint8_t videoMode() const { return mode_; }

  // Teletype output of a line on the text screen (mode 3), with scrolling.
  void writeTextLine(std::string_view text);
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

  // Ticks counted by the default INT 8 handler (the 0040:006C counter).
  uint32_t ticks() const { return ticks_; }

  // The BIOS data the machine's snapshot keeps.
  struct Saved {
    uint8_t mode;
    int row, column;
    uint32_t ticks;
  };
  Saved saved() const { return {mode_, row_, column_, ticks_}; }
  void restore(const Saved& s) {
    mode_ = s.mode;
    row_ = s.row;
    column_ = s.column;
    ticks_ = s.ticks;
  }

 private:
  void timerHandler();
  void clearText();
  void scroll();
  Machine& machine_;
  uint8_t mode_ = 3;
  int row_ = 0, column_ = 0;
  uint32_t ticks_ = 0;
};

}  // namespace pc
