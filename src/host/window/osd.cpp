/*
 * Decides what the on-screen display shows and draws it into ARGB bitmaps in memory. The player's
 * state and the time become a plain view, its strings and tick are drawn by the box, timeline and
 * help functions, and the placing function turns the finished bitmaps' sizes into rectangles over
 * the picture. Text passes through one conversion from UTF-8 to font characters, both when
 * measured and when drawn, so widths agree. Nothing is kept between calls: each bitmap is built
 * anew, with sizes multiplied by a whole-number scale.
 */
#include "host/window/osd.hpp"

#include <algorithm>

#include "assets/assets.hpp"
#include "host/player/keys.hpp"
#include "show/steps.hpp"

namespace host {

namespace {

constexpr uint32_t kBox = 0xC0101018u;  // three quarters dark
constexpr uint32_t kText = 0xFFFFFFFFu;
constexpr uint32_t kKeyText = 0xFFFFE060u;  // key names in the help
constexpr uint32_t kDimText = 0xFFC8C8D0u;
constexpr uint32_t kTrack = 0xFF505058u;
constexpr uint32_t kPlayed = 0xFFB8B8C8u;
constexpr uint32_t kPartMark = 0xFFFFFFFFu;
constexpr uint32_t kSceneMark = 0xFF9090A0u;
constexpr uint32_t kPlayPoint = 0xFFFFE060u;

constexpr int kGlyphW = 8, kGlyphH = 16;

// Sizes are raised to at least 1 x 1, so a bitmap is never empty even for a zero or negative
// width.
OsdBitmap blank(int w, int h, uint32_t fill) {
  OsdBitmap b;
  b.w = std::max(w, 1);
  b.h = std::max(h, 1);
  b.argb.assign(size_t(b.w) * size_t(b.h), fill);
  return b;
}

// Overwrites pixels without blending, so whatever is drawn later wins. The rectangle is clipped to
// the bitmap: x = -2 with w = 5 fills columns 0 to 2, and one wholly outside fills nothing.
void fill(OsdBitmap& b, int x, int y, int w, int h, uint32_t colour) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, b.w), y1 = std::min(y + h, b.h);
  for (int yy = y0; yy < y1; ++yy)
    std::fill_n(b.argb.begin() + yy * b.w + x0, std::max(0, x1 - x0), colour);
}

// Text at (x, y), each dot scale x scale; gives the width drawn.
int text(OsdBitmap& b, int x, int y, std::string_view utf8, int scale, uint32_t colour) {
  const std::vector<uint8_t> chars = osdCharacters(utf8);
  for (size_t i = 0; i < chars.size(); ++i) {
    // A glyph is 16 bytes, one per row from the top, with the highest bit leftmost. Character 0x41
    // starts at byte 65 * 16 = 1040.
    const uint8_t* glyph = assets::consoleFont + chars[i] * kGlyphH;
    const int left = x + int(i) * kGlyphW * scale;
    for (int gy = 0; gy < kGlyphH; ++gy)
      for (int gx = 0; gx < kGlyphW; ++gx)
        if (glyph[gy] & (0x80 >> gx))
          fill(b, left + gx * scale, y + gy * scale, scale, scale, colour);
  }
  return int(chars.size()) * kGlyphW * scale;
}

// Counts converted characters, not bytes: a middle dot is two bytes in UTF-8 but one 8-dot cell.
int textWidth(std::string_view utf8, int scale) {
  return int(osdCharacters(utf8).size()) * kGlyphW * scale;
}

}  // namespace

OsdView osdView(const PlayerState& player, int64_t nowMs) {
  OsdView v;
  const Message& m = player.message();
  const int64_t age = nowMs - m.atMs;
  if (!m.text.empty() && age >= 0 && age < m.lifeMs) {
    const int64_t left = m.lifeMs - age;
    // Whole until the fade, then down in 16 steps.
    const int64_t step = left >= kOsdFadeMs ? 16 : (left * 16 + kOsdFadeMs - 1) / kOsdFadeMs;
    // The division above rounds up, so the last millisecond still has step 1 and alpha 16. Halfway
    // through the fade the step is 8 and alpha 128; step 16 would give 256 and is held to 255.
    v.messageAlpha = int(std::min<int64_t>(255, step * 16));
    if (v.messageAlpha > 0) v.message = m.text;
  }
  // An ended show gets no timeline, even while paused or seeking. Tick and readout are filled in
  // only when the timeline is shown.
  v.timeline = (player.paused() || player.seeking()) && player.phase() != Phase::Ended;
  if (v.timeline) {
    v.tick = player.position().tick;
    v.readout = player.readout();
  }
  v.help = player.helpShown();
  v.endHint = player.endHint();
  return v;
}

int osdScale(const Rect& picture) {
  // Rounds down: a picture 1200 high gives 3, one 799 high gives 1, and smaller ones stay at 1.
  return std::max(1, picture.h / 400);
}

std::vector<uint8_t> osdCharacters(std::string_view s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Control characters, newlines included, become '?', so a line break has to arrive as a
      // separate string.
      out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
      ++i;
      continue;
    }
    // The lead byte tells the sequence length, so an unmapped character gives one '?' rather than
    // one per byte. A stray continuation byte counts as length 1. A sequence cut off at the end
    // yields a shorter view that matches nothing, and the advance past the end stops the loop.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const std::string_view seq = s.substr(i, n);
    uint8_t pc = '?';
    if (seq == "\xC2\xB7")
      pc = 0xFA;  // middle dot
    else if (seq == "\xE2\x80\xA2")
      pc = 0xF9;  // bullet
    else if (seq == "\xE2\x88\x92")
      pc = '-';  // minus sign
    else if (seq == "\xE2\x80\x93" || seq == "\xE2\x80\x94")
      pc = '-';  // dashes
    else if (seq == "\xC3\x97")
      pc = 'x';  // times
    else if (seq == "\xE2\x86\x90")
      pc = 0x1B;  // arrows
    else if (seq == "\xE2\x86\x92")
      pc = 0x1A;
    else if (seq == "\xE2\x86\x91")
      pc = 0x18;
    else if (seq == "\xE2\x86\x93")
      pc = 0x19;
    out.push_back(pc);
    i += std::max<size_t>(n, 1);
  }
  return out;
}

OsdBitmap osdTextBox(const std::vector<std::string>& lines, int scale) {
  const int pad = 6 * scale;
  int w = 0;
  for (const std::string& l : lines) w = std::max(w, textWidth(l, scale));
  // At scale 1, two lines with the longest of 10 characters give 80 + 12 = 92 by 32 + 12 = 44.
  OsdBitmap b = blank(w + 2 * pad, int(lines.size()) * kGlyphH * scale + 2 * pad, kBox);
  for (size_t i = 0; i < lines.size(); ++i)
    text(b, pad, pad + int(i) * kGlyphH * scale, lines[i], scale, kText);
  return b;
}

OsdBitmap osdTimeline(uint32_t tick, std::string_view readout, int width, int scale) {
  const int pad = 6 * scale, barH = 4 * scale, partH = 12 * scale, sceneH = 7 * scale;
  const int textH = kGlyphH * scale;
  OsdBitmap b = blank(width, pad + textH + pad + partH + pad, kBox);
  text(b, pad, pad, readout, scale, kText);
  const int left = pad, right = b.w - pad, len = std::max(1, right - left);
  const int mid = pad + textH + pad + partH / 2;
  // Maps tick 0 to the bar's first column and the end tick, or anything later, to its last. The
  // product is taken in 64 bits so that it cannot overflow an int. With width 332 at scale 1, left
  // is 6 and len 320, so the middle of the show falls at 6 + 159 = 165.
  auto xOf = [&](uint32_t t) {
    return left + int(int64_t(std::min(t, demo::kShowEndTick)) * (len - 1) / demo::kShowEndTick);
  };
  // Track, played part, marks and play point are drawn in this order because each covers what lies
  // beneath it.
  fill(b, left, mid - barH / 2, len, barH, kTrack);
  fill(b, left, mid - barH / 2, xOf(tick) - left, barH, kPlayed);
  for (const TimelineMark& m : timelineMarks()) {
    const int h = m.part ? partH : sceneH;
    fill(b, xOf(m.tick) - scale / 2, mid - h / 2, std::max(1, scale), h,
         m.part ? kPartMark : kSceneMark);
  }
  // The play point: a block wider and taller than the marks.
  fill(b, xOf(tick) - scale * 3 / 2, mid - partH / 2 - scale, 3 * scale, partH + 2 * scale,
       kPlayPoint);
  return b;
}

OsdBitmap osdHelpPanel(int scale) {
  const std::vector<HelpLine> lines = helpLines(kWindow);
  const int pad = 6 * scale, gap = 2 * kGlyphW * scale, lineH = kGlyphH * scale;
  int keysW = 0, whatW = 0;
  // The widest key text sets where the second column starts, so all descriptions line up.
  for (const HelpLine& l : lines) {
    keysW = std::max(keysW, textWidth(l.keys, scale));
    whatW = std::max(whatW, textWidth(l.what, scale));
  }
  const std::string title = "keys (" + std::string(keyFor(Action::Help, kWindow)) + " hides)";
  const int w = std::max(keysW + gap + whatW, textWidth(title, scale)) + 2 * pad;
  // One line more than the list for the title, and half a line of space under it. Ten lines at
  // scale 1 need 6 + 176 + 8 + 6 = 196 rows.
  OsdBitmap b = blank(w, pad + lineH * (int(lines.size()) + 1) + lineH / 2 + pad, kBox);
  text(b, pad, pad, title, scale, kText);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int y = pad + lineH + lineH / 2 + int(i) * lineH;
    text(b, pad, y, lines[i].keys, scale, kKeyText);
    text(b, pad + keysW + gap, y, lines[i].what, scale, kDimText);
  }
  return b;
}

OsdPlace placeOsd(const Rect& picture, int scale, const OsdBitmap& message, const OsdBitmap& help,
                  const OsdBitmap& timeline, const OsdBitmap& endHint) {
  const int margin = 8 * scale;
  OsdPlace p;
  p.message = {picture.x + margin, picture.y + margin, message.w, message.h};
  // The panel at its size, or shrunk to fit a small window whole.
  const int roomW = std::max(1, picture.w - 2 * margin),
            roomH = std::max(1, picture.h - 2 * margin);
  int helpW = help.w, helpH = help.h;
  if (helpW > roomW || helpH > roomH) {
    // The smaller ratio serves both sides, which keeps the panel's proportions. A 608 x 200 panel
    // in 304 x 224 of room gets f = 0.5 and becomes 304 x 100. The other boxes keep their bitmap's
    // size.
    const double f = std::min(double(roomW) / helpW, double(roomH) / helpH);
    helpW = std::max(1, int(helpW * f));
    helpH = std::max(1, int(helpH * f));
  }
  p.help = {picture.x + picture.w - margin - helpW, picture.y + margin, helpW, helpH};
  p.timeline = {picture.x + (picture.w - timeline.w) / 2,
                picture.y + picture.h - margin - timeline.h, timeline.w, timeline.h};
  p.endHint = {picture.x + (picture.w - endHint.w) / 2, picture.y + picture.h - margin - endHint.h,
               endHint.w, endHint.h};
  return p;
}

}  // namespace host
