#include "host/player/screen_image.hpp"

#include <cstring>

namespace host {

namespace {
#include "host/player/console_font.inc"

bool textMode(uint8_t mode) {
  return mode <= 3 || mode == 7;
}
}  // namespace

void screenImage(const pc::Frame& frame, ScreenImage& image) {
  image.palette = *frame.dac;
  image.text = textMode(frame.mode);
  if (!image.text) {
    image.width = 320;
    image.height = 200;
    image.pixels.assign(frame.pixels, frame.pixels + 64000);
    return;
  }
  // 8 x 16 character cells; each font row is drawn twice, as the 400-line text mode does.
  image.width = 640;
  image.height = 400;
  image.pixels.assign(640 * 400, 0);
  bool cursorOn = (frame.index / 16) % 2 == 0;  // the hardware cursor blinks every 16 frames
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      uint8_t ch = frame.text[(row * 80 + col) * 2];
      uint8_t attr = frame.text[(row * 80 + col) * 2 + 1];
      uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      const char* const* glyph = (ch >= 0x20 && ch < 0x7F) ? kConsoleGlyphs[ch - 0x20] : nullptr;
      // Letters with a descender sit one font row lower.
      int top = (ch == 'g' || ch == 'j' || ch == 'p' || ch == 'q' || ch == 'y') ? 2 : 0;
      for (int y = 0; y < 16; ++y) {
        uint8_t* line = image.pixels.data() + (row * 16 + y) * 640 + col * 8;
        int fontRow = (y - top) / 2;
        for (int x = 0; x < 8; ++x) {
          bool set =
              glyph && y >= top && fontRow < 7 && x >= 1 && x <= 5 && glyph[fontRow][x - 1] == '#';
          if (cursorOn && row == frame.cursorRow && col == frame.cursorColumn &&
              (y == 14 || y == 15))
            set = true;
          line[x] = set ? fg : bg;
        }
      }
    }
  }
}

void FrameCopy::assign(const pc::Frame& f) {
  index = f.index;
  time = f.time;
  mode = f.mode;
  pixels.assign(f.pixels, f.pixels + 64000);
  text.assign(f.text, f.text + 4000);
  dac = *f.dac;
  cursorRow = f.cursorRow;
  cursorColumn = f.cursorColumn;
}

pc::Frame FrameCopy::view() const {
  pc::Frame f;
  f.index = index;
  f.time = time;
  f.mode = mode;
  f.pixels = pixels.data();
  f.dac = &dac;
  f.text = text.data();
  f.cursorRow = cursorRow;
  f.cursorColumn = cursorColumn;
  return f;
}

}  // namespace host
