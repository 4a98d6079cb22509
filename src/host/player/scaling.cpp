/*
 * Fits the demo's picture into an output of another size and resamples it with integer arithmetic.
 * fitPicture() chooses the rectangle and the size of a whole-factor enlargement; fitTaps() turns
 * that into one tap per output pixel along an axis, meaning two source positions and a weight in
 * 256ths. scalePlane() applies the taps across and then down to one 8-bit plane, and scaleRgb()
 * runs it for each colour channel. The functions share no state, but the taps must come from the
 * same sizes as the planes they are used on.
 */
#include "host/player/scaling.hpp"

#include <algorithm>
#include <stdexcept>

namespace host {

// The match is exact, including case; another name gives nullopt, leaving the caller to report it.
std::optional<Scaling> parseScaling(std::string_view name) {
  if (name == "sharp") return Scaling::Sharp;
  if (name == "integer") return Scaling::Integer;
  if (name == "nearest") return Scaling::Nearest;
  return std::nullopt;
}

const char* scalingName(Scaling mode) {
  switch (mode) {
    case Scaling::Integer:
      return "integer";
    case Scaling::Nearest:
      return "nearest";
    case Scaling::Sharp:
      // Sharp leaves the switch for the final return, which also gives a value outside the enum a
      // name.
      break;
  }
  return "sharp";
}

Rect fourByThree(int outW, int outH) {
  int w, h;
  // Compares the shapes by cross-multiplying, without fractions. For 1920 by 1080, 5760 exceeds
  // 4320, so the height rules: 1440 by 1080, starting at x 240. For 1000 by 1000 the width rules:
  // 1000 by 750, starting at y 125.
  if (outW * 3 <= outH * 4) {
    w = outW;
    h = outW * 3 / 4;
  } else {
    h = outH;
    w = outH * 4 / 3;
  }
  return Rect{(outW - w) / 2, (outH - h) / 2, w, h};
}

namespace {

int ceilDiv(int a, int b) {
  return (a + b - 1) / b;
}

Rect centred(int outW, int outH, int w, int h) {
  return Rect{(outW - w) / 2, (outH - h) / 2, w, h};
}

}  // namespace

// srcW and srcH must be above zero, as they are divided by; the output size is raised to at least
// 1.
PictureFit fitPicture(int outW, int outH, Scaling mode, int srcW, int srcH) {
  outW = std::max(outW, 1);
  outH = std::max(outH, 1);
  const Rect area = fourByThree(outW, outH);
  PictureFit fit;
  if (mode == Scaling::Integer) {
    // The two factors are chosen apart, so pixels need not be square. A 320 by 200 source in 1920
    // by 1080 has a 1440 by 1080 area, giving factors 4 and 5 and a 1280 by 1000 picture at (320,
    // 40).
    int a = area.w / srcW, b = area.h / srcH;
    if (a >= 1 && b >= 1) {
      fit.picture = centred(outW, outH, srcW * a, srcH * b);
      fit.intermediateW = fit.picture.w;
      fit.intermediateH = fit.picture.h;
      fit.pixelW = a;
      fit.pixelH = b;
      return fit;
    }
    // Smaller than the screen itself: no whole factor fits, so the picture is shrunk as
    // sharp scaling shrinks it.
    mode = Scaling::Sharp;
  }
  fit.picture = area;
  fit.pixelW = static_cast<double>(area.w) / srcW;
  fit.pixelH = static_cast<double>(area.h) / srcH;
  if (mode == Scaling::Sharp) {
    // Rounds the factor up, so that the enlargement is never smaller than the area. A 320 by 200
    // source for 1440 by 1080 goes to 1600 by 1200, factors 5 and 6, before it is brought down.
    fit.intermediateW = srcW * std::max(1, ceilDiv(area.w, srcW));
    fit.intermediateH = srcH * std::max(1, ceilDiv(area.h, srcH));
  } else {
    fit.intermediateW = area.w;
    fit.intermediateH = area.h;
    // True only if both axes have a whole factor, as with 320 by 200 shown at 1600 by 1200.
    fit.even = area.w % srcW == 0 && area.h % srcH == 0;
  }
  return fit;
}

Span nearestSpan(int srcLen, int outLen) {
  // Output pixel j shows source pixel floor((j + 0.5) * srcLen / outLen).
  Span span{outLen, 0};
  int run = 0, current = 0;
  for (int j = 0; j < outLen; ++j) {
    // The formula above with both sides doubled to stay in integers, and in 64 bits so the product
    // cannot overflow. For 200 pixels shown on 1080, the runs are 5 or 6 long.
    int s = static_cast<int>((int64_t{2} * j + 1) * srcLen / (int64_t{2} * outLen));
    if (s != current) {
      span.shortest = std::min(span.shortest, run);
      span.longest = std::max(span.longest, run);
      current = s;
      run = 0;
    }
    ++run;
  }
  // The last run ends with the loop, not at a change of pixel, so it is counted here.
  span.shortest = std::min(span.shortest, run);
  span.longest = std::max(span.longest, run);
  return span;
}

// Takes 2 pixels enlarged to 4 and shown on 3: the outer outputs fall within one source pixel and
// copy it, while the middle one straddles the edge and gets weight 128, half of each.
std::vector<Tap> sharpTaps(int srcLen, int intermediateLen, int outLen) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(outLen, 0)));
  const int k = std::max(1, intermediateLen / srcLen);
  const int64_t in = int64_t{srcLen} * k, den = int64_t{2} * outLen;
  for (int j = 0; j < outLen; ++j) {
    // Sample point in the enlarged picture: u = (j + 0.5) * in / out - 0.5, as num / den.
    int64_t num = (int64_t{2} * j + 1) * in - outLen;
    int64_t i0 = 0;
    int weight = 0;
    // A sample point at or before the centre of the first enlarged pixel stays on that pixel with
    // weight 0.
    if (num > 0) {
      i0 = num / den;
      weight = static_cast<int>(((num % den) * 256 + den / 2) / den);
    }
    int64_t i1 = std::min(i0 + 1, in - 1);
    // Rounding can reach a full 256, which means the second pixel alone. Moving on to it keeps
    // weights within 0 to 255.
    if (weight == 256) {
      i0 = i1;
      weight = 0;
    }
    Tap& t = taps[static_cast<size_t>(j)];
    t.first = static_cast<int>(i0 / k);
    t.second = static_cast<int>(i1 / k);
    // Both neighbours often lie in the same enlarged source pixel; weight 0 then marks a plain
    // copy, which scalePlane() does faster for rows.
    t.weight = t.first == t.second ? 0 : weight;
    if (t.weight == 0) t.second = t.first;
  }
  return taps;
}

namespace {

std::vector<Tap> nearestTaps(int srcLen, int outLen) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(outLen, 0)));
  for (int j = 0; j < outLen; ++j) {
    // Must stay the same formula as in nearestSpan(), or the run lengths reported there would not
    // match the picture.
    int s = static_cast<int>((int64_t{2} * j + 1) * srcLen / (int64_t{2} * outLen));
    taps[static_cast<size_t>(j)] = Tap{s, s, 0};
  }
  return taps;
}

}  // namespace

std::vector<Tap> fitTaps(const PictureFit& fit, int srcLen, int intermediateLen, int outLen) {
  // Nearest neighbour where the factor is not whole and nothing is blended; otherwise the
  // sharp taps, which for a whole factor blend nothing.
  const bool blend = fit.intermediateW != fit.picture.w || fit.intermediateH != fit.picture.h;
  // Decided from both axes together, so across and down always use the same method.
  if (!blend && !fit.even) return nearestTaps(srcLen, outLen);
  return sharpTaps(srcLen, intermediateLen, outLen);
}

void scalePlane(const uint8_t* src, int srcW, int srcH, const std::vector<Tap>& across,
                const std::vector<Tap>& down, uint8_t* out, ptrdiff_t outStride) {
  const size_t w = across.size();
  // Each source row filtered across once, in 256ths, and rounded to 8 bits for the output
  // rows that blend nothing vertically.
  std::vector<uint16_t> rows(size_t(srcH) * w);
  std::vector<uint8_t> plain(size_t(srcH) * w);
  for (int r = 0; r < srcH; ++r) {
    const uint8_t* in = src + size_t(r) * size_t(srcW);
    uint16_t* row = rows.data() + size_t(r) * w;
    uint8_t* flat = plain.data() + size_t(r) * w;
    for (size_t x = 0; x < w; ++x) {
      const Tap& t = across[x];
      // The largest sum is 255 * 256 = 65280, which fits 16 bits.
      row[x] = static_cast<uint16_t>(in[t.first] * (256 - t.weight) + in[t.second] * t.weight);
      flat[x] = static_cast<uint8_t>((row[x] + 128) >> 8);
    }
  }
  for (size_t y = 0; y < down.size(); ++y) {
    const Tap& t = down[y];
    uint8_t* o = out + ptrdiff_t(y) * outStride;
    if (t.weight == 0) {
      std::copy_n(plain.data() + size_t(t.first) * w, w, o);
      continue;
    }
    // Blends the unrounded rows, so rounding happens once. The two weights add 16 bits of scale,
    // which adding 32768 and shifting by 16 rounds away.
    const uint16_t* a = rows.data() + size_t(t.first) * w;
    const uint16_t* b = rows.data() + size_t(t.second) * w;
    const uint32_t wa = static_cast<uint32_t>(256 - t.weight), wb = static_cast<uint32_t>(t.weight);
    for (size_t i = 0; i < w; ++i)
      o[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb + 32768) >> 16);
  }
}

void scaleRgb(std::span<const uint8_t> src, int srcW, int srcH, const PictureFit& fit,
              std::span<uint8_t> out, int outW, int outH) {
  const Rect& p = fit.picture;
  // Checked before anything is written, so a refused call leaves the output untouched.
  if (srcW <= 0 || srcH <= 0 || src.size() < size_t(srcW) * size_t(srcH) * 3 || outW <= 0 ||
      outH <= 0 || out.size() < size_t(outW) * size_t(outH) * 3 || p.x < 0 || p.y < 0 || p.w <= 0 ||
      p.h <= 0 || p.x + p.w > outW || p.y + p.h > outH)
    throw std::invalid_argument("scaleRgb: the picture does not fit its buffers");
  const std::vector<Tap> across = fitTaps(fit, srcW, fit.intermediateW, p.w);
  const std::vector<Tap> down = fitTaps(fit, srcH, fit.intermediateH, p.h);
  // Channel by channel through scalePlane, then interleaved.
  std::vector<uint8_t> channel(size_t(srcW) * size_t(srcH)), scaled(size_t(p.w) * size_t(p.h));
  // Blackens the whole frame first, because the loops below write only inside the picture and
  // would leave old pixels in the bars.
  std::fill(out.begin(), out.begin() + ptrdiff_t(outW) * outH * 3, uint8_t{0});
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < channel.size(); ++i) channel[i] = src[i * 3 + size_t(c)];
    scalePlane(channel.data(), srcW, srcH, across, down, scaled.data(), p.w);
    for (int y = 0; y < p.h; ++y) {
      uint8_t* o = out.data() + (size_t(p.y + y) * size_t(outW) + size_t(p.x)) * 3 + size_t(c);
      const uint8_t* in = scaled.data() + size_t(y) * size_t(p.w);
      for (int x = 0; x < p.w; ++x) o[size_t(x) * 3] = in[x];
    }
  }
}

}  // namespace host
