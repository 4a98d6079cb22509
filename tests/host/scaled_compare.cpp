// Compares what the window shows with the scaler's own drawing of the same frame:
//   scaled_compare FRAME.rgb FRAME_W FRAME_H WINDOW.rgb WINDOW_W WINDOW_H MODE [SKIP]
// (raw RGB, 3 bytes a pixel); SKIP leaves out the window's last SKIP rows (where the window's
// own display, the timeline of a paused show, is drawn over the picture). Prints the largest
// difference of a colour component and exits 1 when it is above 4 levels (what a GPU's filter may
// round differently).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/player/scaling.hpp"

namespace {

std::vector<uint8_t> slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8 && argc != 9) {
    std::fprintf(stderr, "usage: scaled_compare FRAME.rgb W H WINDOW.rgb W H MODE [SKIP]\n");
    return 2;
  }
  const std::vector<uint8_t> frame = slurp(argv[1]), window = slurp(argv[4]);
  const int fw = std::atoi(argv[2]), fh = std::atoi(argv[3]);
  const int ww = std::atoi(argv[5]), wh = std::atoi(argv[6]);
  const auto mode = host::parseScaling(argv[7]);
  if (!mode || fw <= 0 || fh <= 0 || ww <= 0 || wh <= 0 || frame.size() != size_t(fw) * fh * 3 ||
      window.size() != size_t(ww) * wh * 3) {
    std::fprintf(stderr, "scaled_compare: sizes or mode do not match the files\n");
    return 2;
  }
  const host::PictureFit fit = host::fitPicture(ww, wh, *mode, fw, fh);
  std::vector<uint8_t> want(window.size());
  host::scaleRgb(frame, fw, fh, fit, want, ww, wh);
  int worst = 0;
  size_t at = 0;
  const int skip = argc == 9 ? std::atoi(argv[8]) : 0;
  const size_t compared = size_t(std::max(0, wh - skip)) * size_t(ww) * 3;
  for (size_t i = 0; i < compared; ++i) {
    int d = std::abs(int(want[i]) - int(window[i]));
    if (d > worst) worst = d, at = i / 3;
  }
  std::printf("%s: picture %dx%d at %d,%d; largest difference %d (at %zu,%zu)\n", argv[7],
              fit.picture.w, fit.picture.h, fit.picture.x, fit.picture.y, worst, at % size_t(ww),
              at / size_t(ww));
  return worst <= 4 ? 0 : 1;
}
