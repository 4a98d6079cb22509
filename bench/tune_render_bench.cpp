// The built-in tune rendered to 16-bit stereo PCM at 44,100 Hz, side by side: through our
// replay engine on the emulated card (timer interrupts, replay ticks, card synthesis), and
// through libxmp with linear interpolation. Both render as many samples as our engine plays
// from the song's start to its stop. The ratio is libxmp's time over ours: above 1, ours is
// faster.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xmp.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "assets/assets.hpp"
#include "music/music.hpp"
#include "music/replay.hpp"
#include "pc/gus.hpp"
#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "show/demo_state.hpp"
#include "show/sequence.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kLongestSong = 600;  // seconds: a guard against a song that never stops

// Renders the tune on a fresh machine as the demo's music start-up plays it, up to the
// song's speed-0 stop; gives the stereo frames rendered and the seconds it took.
struct OurRender {
  int64_t frames = 0;
  double seconds = 0;
  uint32_t rate = 0;
};
OurRender renderOurs() {
  std::string pattern = (fs::temp_directory_path() / "plim-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  OurRender r;
  {
    pc::Config config;
    config.dir = dir;
    pc::Machine m(config);
    demo::bindMachine(m);
    demo::DemoState states;
    int64_t checksum = 0;
    m.onAudio([&](std::span<const int16_t> s, uint32_t rate) {
      r.frames += static_cast<int64_t>(s.size() / 2);
      r.rate = rate;
      checksum += s.empty() ? 0 : s[s.size() / 2];
    });
    const Clock::time_point start = Clock::now();
    m.run([&] {
      demo::runtimeStartup();
      music::startMusic();
      const pc::Time step = pc::kPicosPerSecond / 50;
      while (music::replayState().speed != 0 &&
             m.now() < static_cast<pc::Time>(kLongestSong * pc::kPicosPerSecond))
        m.advanceTo(m.now() + step);
      music::stopMusic();
    });
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(checksum);
  }
  fs::remove_all(dir);
  return r;
}

// Renders `frames` stereo frames of the tune with libxmp; gives the seconds it took.
double renderLibxmp(int64_t frames, uint32_t rate) {
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, assets::builtInModule, assets::kModuleBytes) != 0) {
    xmp_free_context(ctx);
    return -1;
  }
  const Clock::time_point start = Clock::now();
  xmp_start_player(ctx, static_cast<int>(rate), 0);
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  std::vector<int16_t> buffer(2 * 4096);
  int64_t left = frames;
  while (left > 0) {
    const int n = static_cast<int>(std::min<int64_t>(left, 4096));
    // Loop count 0: the player carries on past the song's end, as long as it is asked to.
    if (xmp_play_buffer(ctx, buffer.data(), n * 4, 0) != 0) break;
    benchmark::DoNotOptimize(buffer.data());
    left -= n;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return seconds;
}

void BM_TuneToPcmOursAgainstLibxmp(benchmark::State& state) {
  double ours = 0, theirs = 0, songSeconds = 0;
  for (auto _ : state) {
    const OurRender r = renderOurs();
    const double x = renderLibxmp(r.frames, r.rate);
    if (x < 0) {
      state.SkipWithError("libxmp cannot load the built-in tune");
      return;
    }
    ours += r.seconds;
    theirs += x;
    songSeconds = static_cast<double>(r.frames) / r.rate;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["song_s"] = songSeconds;
  state.counters["plim_ms"] = 1e3 * ours / n;
  state.counters["libxmp_ms"] = 1e3 * theirs / n;
  state.counters["plim_x_real_time"] = songSeconds * n / ours;
  state.counters["libxmp_x_real_time"] = songSeconds * n / theirs;
  state.counters["ratio_libxmp_over_plim"] = theirs / ours;
}
BENCHMARK(BM_TuneToPcmOursAgainstLibxmp)->Unit(benchmark::kMillisecond);

}  // namespace
