// The per-frame work of the bump-map and closing parts, on the host: what one frame of each
// costs to compute (the emulated machine charges none of it).
#include <benchmark/benchmark.h>

#include <vector>

#include "parts/bump_map_part.hpp"
#include "parts/closing_part.hpp"
#include "tables/tables.hpp"

namespace {

// The lit relief and the tunnel band of one frame, with the fast or the plain light loop.
void bumpMapFrame(benchmark::State& state, void (*light)(const uint8_t*, int, int, uint8_t*)) {
  std::vector<uint8_t> angle(tables::kTableBytes), distance(tables::kTableBytes);
  // The tables do not change between frames, so they are filled once, outside the timing.
  tables::fillBumpTables(angle.data(), distance.data());
  std::vector<uint8_t> heights(parts::bump::kSurfaceBytes), bump(parts::bump::kSurfaceBytes),
      page(64000);
  // An uneven slope that rises by 1 or 2 per byte and wraps: index 221 gives 255 and index 222
  // gives 256, stored as 0.
  for (size_t a = 0; a < heights.size(); ++a) heights[a] = static_cast<uint8_t>((a * 37) >> 5);
  int n = 0;
  for (auto _ : state) {
    ++n;
    // Both coordinates stay within 62 to 193 and change every frame: n = 1 gives 63 and 69, n = 19
    // gives 81 and 63. The relief must be lit first, as the tunnel band reads the result from
    // bump.
    light(heights.data(), 62 + n % 132, 62 + (n * 7) % 132, bump.data());
    parts::bump::drawTunnelBand(angle.data(), distance.data(), bump.data(),
                                static_cast<uint16_t>(n), parts::bump::kAngleOffset, page.data());
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
}
void BM_BumpMapFrame(benchmark::State& state) {
  bumpMapFrame(state, parts::bump::lightRelief);
}
BENCHMARK(BM_BumpMapFrame)->Unit(benchmark::kMicrosecond);
void BM_BumpMapFramePlainLight(benchmark::State& state) {
  bumpMapFrame(state, parts::bump::lightReliefPlain);
}
BENCHMARK(BM_BumpMapFramePlainLight)->Unit(benchmark::kMicrosecond);

void smoothSurface(benchmark::State& state, void (*smooth)(uint8_t*)) {
  std::vector<uint8_t> heights(parts::bump::kSurfaceBytes);
  for (auto _ : state) {
    state.PauseTiming();
    // Smoothing overwrites its input, so the surface is rebuilt with the clock paused; otherwise
    // later iterations would smooth an already smoothed surface. The bytes wrap: index 19 gives
    // 247, index 20 gives 4.
    for (size_t a = 0; a < heights.size(); ++a) heights[a] = static_cast<uint8_t>(a * 13);
    state.ResumeTiming();
    smooth(heights.data());
    benchmark::DoNotOptimize(heights.data());
  }
}
void BM_SmoothSurface(benchmark::State& state) {
  smoothSurface(state, parts::bump::smoothSurface);
}
BENCHMARK(BM_SmoothSurface)->Unit(benchmark::kMicrosecond);
void BM_SmoothSurfacePlain(benchmark::State& state) {
  smoothSurface(state, parts::bump::smoothSurfacePlain);
}
BENCHMARK(BM_SmoothSurfacePlain)->Unit(benchmark::kMicrosecond);

// Runs the smoke as a loop through three pages: the last frame's smoke is zoomed, gets two blobs,
// is smoothed into display and is copied back as the next frame's source.
void BM_ClosingFrame(benchmark::State& state) {
  using namespace parts::closing;
  ZoomTables tables{};
  buildZoomTables(tables);
  std::vector<uint8_t> feedback(64000), zoom(64000), display(64000), sprite(256, 1),
      portrait(kPortraitBytes, 3);
  uint16_t n = 0;
  for (auto _ : state) {
    // Counts from 1 and wraps to 0 after 65535, which blobPositions takes as its frame number.
    ++n;
    BlobPosition a{}, b{};
    blobPositions(n, a, b);
    zoomSmoke(feedback.data(), tables, zoom.data());
    drawBlob(sprite.data(), a, zoom.data());
    drawBlob(sprite.data(), b, zoom.data());
    smoothSmoke(zoom.data(), display.data());
    // Must come before the portrait and the borders are drawn, or they would be zoomed and smeared
    // into the next frame's smoke. The copy of 64000 bytes is part of the measured time.
    feedback = display;
    drawPortrait(portrait.data(), display.data());
    blackBorders(display.data());
    benchmark::DoNotOptimize(display.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClosingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
