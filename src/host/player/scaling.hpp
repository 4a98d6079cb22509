// How the 4:3 picture of the monitor is laid on an output of any size (a window, a video
// frame), with no SDL: pure arithmetic, the same for the window and the recorder.
//
// - sharp (the default): the largest 4:3 area that fits, centred. The screen is first enlarged
//   by nearest neighbour to the next whole multiple of its size on each axis, then filtered
//   linearly down to that area, so every screen pixel covers the same area and only its edges
//   are blended. Where both factors are whole this is plain integer scaling.
// - integer: whole factors on each axis, the largest that fit inside that 4:3 area; the shape
//   stays near 4:3 and the pixels are exact blocks (smaller than the area, with black around).
// - nearest: nearest neighbour straight to the 4:3 area; rows and columns come out of uneven
//   size where the factor is not whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace host {

enum class Scaling { Sharp, Integer, Nearest };

std::optional<Scaling> parseScaling(std::string_view name);
const char* scalingName(Scaling mode);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct PictureFit {
  Rect picture;  // where the picture goes on the output
  // The whole multiple the screen is first enlarged to by nearest neighbour (sharp), or the
  // picture size itself (integer: whole factors already; nearest: no intermediate step).
  int intermediateW = 0, intermediateH = 0;
  // Size of each screen pixel on the output, in output pixels.
  double pixelW = 0, pixelH = 0;
  // Every screen pixel is drawn the same size (true for sharp and integer; for nearest only
  // where both factors are whole).
  bool even = true;
};

// Fits a screen of srcW x srcH pixels (320 x 200 graphics, 640 x 400 text) shown at 4:3 on an
// output of outW x outH.
PictureFit fitPicture(int outW, int outH, Scaling mode, int srcW = 320, int srcH = 200);

// The largest 4:3 rectangle that fits in outW x outH, centred.
Rect fourByThree(int outW, int outH);

// Shortest and longest run of output pixels one source pixel gets when srcLen pixels go to
// outLen by nearest neighbour.
struct Span {
  int shortest = 0, longest = 0;
  bool operator==(const Span&) const = default;
};
Span nearestSpan(int srcLen, int outLen);

// One output sample of a linear filter: the two source pixels it reads and the weight of the
// second, in 256ths.
struct Tap {
  int first = 0, second = 0;
  int weight = 0;
};

// Taps of sharp scaling along one axis: srcLen pixels, enlarged by nearest neighbour to
// intermediateLen (a whole multiple), sampled linearly at outLen points with pixel centres
// aligned, as a GPU's linear filter samples a texture.
std::vector<Tap> sharpTaps(int srcLen, int intermediateLen, int outLen);

// The taps a fit uses along each axis of its picture (outLen output samples; for a plane at
// half resolution, outLen is half the picture's length).
std::vector<Tap> fitTaps(const PictureFit& fit, int srcLen, int intermediateLen, int outLen);

// One channel of 8-bit samples (srcW x srcH, rows packed) filtered by the taps into
// across.size() x down.size() samples at `out`, rows `outStride` bytes apart.
void scalePlane(const uint8_t* src, int srcW, int srcH, const std::vector<Tap>& across,
                const std::vector<Tap>& down, uint8_t* out, ptrdiff_t outStride);

// Software sharp scaling of an RGB picture (3 bytes a pixel, rows packed) into an output of
// outW x outH (3 bytes a pixel, rows packed): the picture at fit.picture, black around it.
// Integer and nearest fits are drawn with the same code, their taps never blending.
void scaleRgb(std::span<const uint8_t> src, int srcW, int srcH, const PictureFit& fit,
              std::span<uint8_t> out, int outW, int outH);

}  // namespace host
