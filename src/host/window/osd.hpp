// The window's on-screen display, drawn over the picture by the window (never by the demo),
// from what the player state says: the message of the last control (fading), "F1: keys" at
// the start, a timeline along the bottom with the parts marked and the play point while paused
// or seeking, the list of keys as a compact panel (F1), and at the end what still works
// ("Home: again · Q: quit"). The pieces are drawn here as ARGB pictures, with no SDL, in the
// window's own font: plim's 8 x 16 character set, each dot a square block sized to the picture.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/player/player_state.hpp"
#include "host/player/scaling.hpp"

namespace host {

// What the display shows now: a read-only view of the player state.
struct OsdView {
  std::string message;   // empty: none
  int messageAlpha = 0;  // 0 (gone) to 255; in steps, so that a fade redraws a few times only
  bool timeline = false;
  uint32_t tick = 0;    // the play point on the timeline
  std::string readout;  // "1:23 / 2:05 · story"
  bool help = false;
  std::string endHint;  // empty before the end
  bool operator==(const OsdView&) const = default;
};

// A message is shown whole, then fades out over its last kOsdFadeMs.
inline constexpr int kOsdFadeMs = 400;

OsdView osdView(const PlayerState& player, int64_t nowMs);

// One piece of the display: straight-alpha ARGB, rows top to bottom.
struct OsdBitmap {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(w) + size_t(x)]; }
};

// How many screen pixels each dot of the font takes on a picture of this size: 16 dots tall
// letters stay legible and small (1 up to 799 lines, 2 up to 1199, ...).
int osdScale(const Rect& picture);

// Text in plim's character set from the player's words (UTF-8): the middle dot and a few
// other marks become the PC's own; anything else outside ASCII a '?'.
std::vector<uint8_t> osdCharacters(std::string_view utf8);

// A dark, translucent box holding lines of text.
OsdBitmap osdTextBox(const std::vector<std::string>& lines, int scale);
// The timeline `width` pixels wide: the readout above a bar of the whole show, part starts as
// tall marks, scene changes as short ones, the played stretch lit, the play point at `tick`.
OsdBitmap osdTimeline(uint32_t tick, std::string_view readout, int width, int scale);
// The window's keys in two columns, under a title.
OsdBitmap osdHelpPanel(int scale);

// Where the pieces go on the picture: the message at its top left, the help panel at its top
// right (shrunk to fit a window too small for it), the timeline along its bottom, the end's
// hint centred above the bottom.
struct OsdPlace {
  Rect message, help, timeline, endHint;
};
OsdPlace placeOsd(const Rect& picture, int scale, const OsdBitmap& message, const OsdBitmap& help,
                  const OsdBitmap& timeline, const OsdBitmap& endHint);

}  // namespace host
