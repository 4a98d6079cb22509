// The text screen's character set: console_font.txt read into 256 characters of 16 rows, one
// byte a row with its leftmost dot in bit 7, as a VGA's character generator holds them.
#include <sstream>
#include <stdexcept>

#include "art.hpp"

namespace assetgen::art {

extern const char* const kConsoleFontText;  // console_font.txt, embedded by the build

Bytes makeConsoleFont() {
  Bytes font(256 * kConsoleRows, 0);
  std::vector<bool> drawn(256, false);
  std::istringstream in(kConsoleFontText);
  std::string line;
  int code = -1, row = kConsoleRows, lineNumber = 0;
  auto fail = [&](const std::string& what) {
    throw std::runtime_error("console_font.txt line " + std::to_string(lineNumber) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    if (line.rfind("char ", 0) == 0) {
      if (row != kConsoleRows) fail("the character before has fewer than 16 rows");
      size_t used = 0;
      try {
        code = std::stoi(line.substr(5, 2), &used, 16);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != 2 || (line.size() > 7 && line[7] != ' ')) fail("want \"char XX name\"");
      if (drawn[size_t(code)]) fail("character drawn twice");
      drawn[size_t(code)] = true;
      row = 0;
      continue;
    }
    if (code < 0 || row == kConsoleRows) fail("a row outside a character");
    if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos)
      fail("a row is 8 of '#' and '.'");
    uint8_t bits = 0;
    for (int x = 0; x < 8; ++x)
      if (line[size_t(x)] == '#') bits |= uint8_t(0x80 >> x);
    font[size_t(code) * kConsoleRows + size_t(row++)] = bits;
  }
  if (row != kConsoleRows) fail("the last character has fewer than 16 rows");
  return font;
}

}  // namespace assetgen::art
