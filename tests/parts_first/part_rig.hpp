// Runs one demo part on the emulated PC with a scripted demo clock, over small data files of
// the test's own.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "engine3d/real48.hpp"
#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "pc/vga.hpp"
#include "platform/platform.hpp"
#include "show/demo_state.hpp"
#include "support/temp_dir.hpp"
#include "tables/tables.hpp"
#include "timer/timer.hpp"

namespace parts_test {

using Dac = std::array<std::array<uint8_t, 3>, 256>;

// What a frame showed: its pixels and the DAC at the start of the retrace that follows it.
struct Shown {
  std::vector<uint8_t> pixels;
  Dac dac{};
  int count(int x0, int y0, int x1, int y1, uint8_t from, uint8_t to = 255) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        uint8_t p = pixels[static_cast<size_t>(y * 320 + x)];
        if (p >= from && p <= to) ++n;
      }
    return n;
  }
  bool all(uint8_t value) const {
    for (uint8_t p : pixels)
      if (p != value) return false;
    return true;
  }
};

// Writes the data files the first three parts read: small, regular and fully known.
struct Fixture {
  uint8_t glowEntry1Red = 20;  // palette entry 1 of plight.sci, red
  uint8_t spriteValue = 1;     // every pixel of the glow sprite

  void write(const testing_support::TempDir& dir) const {
    std::string plight(7, 'x');  // whatever precedes the tail is ignored
    for (int i = 0; i < 256; ++i) {
      uint8_t rgb[3] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 3) % 64),
                        static_cast<uint8_t>((i * 7) % 64)};
      if (i == 0) rgb[0] = rgb[1] = rgb[2] = 0;
      if (i == 1) rgb[0] = glowEntry1Red;
      plight.append(reinterpret_cast<const char*>(rgb), 3);
    }
    plight.append(256, static_cast<char>(spriteValue));
    dir.write("plight.sci", plight);

    std::string light(3, 'y');
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) {
        int d = std::max(std::abs(x - 25), std::abs(y - 25));
        light.push_back(static_cast<char>(d < 8 ? 3 : d < 16 ? 2 : d < 24 ? 1 : 0));
      }
    dir.write("gljus.sci", light);

    std::string pcx(128, '\0');
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x) pcx.push_back(static_cast<char>(1 + (x / 8 + y / 4) % 16));
    pcx.push_back('\x0C');
    for (int i = 0; i < 256; ++i) {
      pcx.push_back(static_cast<char>(i));
      pcx.push_back(static_cast<char>(255 - i));
      pcx.push_back(static_cast<char>(i / 2));
    }
    dir.write("gask.pcx", pcx);

    std::vector<uint8_t> tunnel(tables::kTableBytes);
    tables::fillTunnelTable(tunnel.data());
    dir.write("saurkrau.t", std::string(tunnel.begin(), tunnel.end()));

    // A box below the model's y = 0 plane (with the object part's quarter turn its y is the
    // depth, which must stay below the view distance of 1).
    const int16_t points[8][3] = {{-60, -40, -60}, {60, -40, -60}, {60, -40, 60}, {-60, -40, 60},
                                  {-60, 0, -60},   {60, 0, -60},   {60, 0, 60},   {-60, 0, 60}};
    dir.write("ppoints.dat", bytesOf(points, sizeof points));
    const uint16_t faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6},
                                   {0, 4, 5}, {0, 5, 1}, {1, 5, 6}, {1, 6, 2},
                                   {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}};
    dir.write("pfaces.dat", bytesOf(faces, sizeof faces));
    std::string uv;
    const long double corners[8][2] = {{0, 0},         {1, 0},         {1, 1},
                                       {0, 1},         {0.25L, 0.25L}, {0.75L, 0.25L},
                                       {0.75L, 0.75L}, {0.25L, 0.75L}};
    for (const auto& c : corners)
      for (long double v : c) {
        uint8_t real[6];
        engine3d::encodeReal48(v, real);
        uv.append(reinterpret_cast<const char*>(real), 6);
      }
    dir.write("puv.dat", uv);

    std::string uv2;
    for (int i = 0; i < 353; ++i) {
      uint16_t u = static_cast<uint16_t>(i % 128), v = static_cast<uint16_t>((i * 5) % 255);
      uv2.append(reinterpret_cast<const char*>(&u), 2);
      uv2.append(reinterpret_cast<const char*>(&v), 2);
    }
    dir.write("puv2.dat", uv2);
  }

  static std::string bytesOf(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
  }
};

// One run of a part. The clock script gives the ticks the part reads after it has shown
// frame n (n from 1) until it shows the next one; ticksBefore is what it reads before its
// first frame. The watcher sees every frame the part shows, with its number.
class PartRun {
 public:
  using Script = std::function<uint32_t(uint32_t shown)>;
  using Watcher = std::function<void(uint32_t n, const pc::Frame& frame)>;

  explicit PartRun(Fixture fixture = {}, uint32_t timeOfDay = 4567) {
    fixture.write(dir);
    pc::Config config;
    config.dir = dir.path();
    config.timeOfDay = timeOfDay;
    machine = std::make_unique<pc::Machine>(config);
    demo::bindMachine(*machine);
    machine->onConsole([this](std::string_view line) { console.emplace_back(line); });
    // Between a read of the status port and the next DAC access the part is waiting for the
    // retrace (the timer interrupt's own port writes do not count).
    machine->recordPorts([this](const pc::PortAccess& a) {
      if (a.port == 0x3DA && a.kind == pc::PortAccess::Kind::In) waiting = true;
      if (a.port >= 0x3C7 && a.port <= 0x3C9) waiting = false;
    });
  }

  // Runs part; framesShown is the part's own count of frames shown. clock[0] is read before
  // the first frame, clock[n] after frame n (so frame n + 1 is drawn with it), the last entry
  // from then on.
  int run(void (*part)(), const uint32_t& framesShown, std::vector<uint32_t> clock,
          Watcher watch = {}) {
    return run(
        part, framesShown, clock[0],
        [clock](uint32_t n) { return clock[std::min<size_t>(n, clock.size() - 1)]; },
        std::move(watch));
  }
  int run(void (*part)(), const uint32_t& framesShown, uint32_t ticksBefore, Script script,
          Watcher watch = {}) {
    timer::timerState().clockTicks = ticksBefore;
    machine->onFrame([&, script, watch](const pc::Frame& f) {
      retraces.push_back({f.time, waiting, *f.dac});
      // A retrace that ends a frame's wait: the frame just shown is framesShown + 1.
      if (!waiting) return;
      const uint32_t n = framesShown + 1;
      if (watch) watch(n, f);
      // Past any part's end, should a part fail to stop.
      timer::timerState().clockTicks = n > kFrameLimit ? 100000 : script(n);
    });
    freeBefore = machine->dos().freeBytes();
    blocksBefore = machine->dos().liveBlocks();
    const int rc = machine->run([&] { part(); });
    freeAfter = machine->dos().freeBytes();
    blocksAfter = machine->dos().liveBlocks();
    machine->onFrame({});
    return rc;
  }

  static constexpr uint32_t kFrameLimit = 3000;

  static Shown capture(const pc::Frame& f) {
    Shown s;
    s.pixels.assign(f.pixels, f.pixels + 64000);
    s.dac = *f.dac;
    return s;
  }

  const Dac& dac() { return machine->vga().dac(); }

  // Every retrace while the part ran: when, whether the part was waiting for it, the DAC.
  struct Retrace {
    pc::Time time;
    bool waited;
    Dac dac;
  };
  std::vector<Retrace> retraces;

  testing_support::TempDir dir;
  // The demo's global data, fresh for the run and bound while the run lives.
  demo::DemoState states;
  std::unique_ptr<pc::Machine> machine;
  std::vector<std::string> console;
  bool waiting = false;
  uint32_t freeBefore = 0, freeAfter = 0;
  int blocksBefore = 0, blocksAfter = 0;
};

// Whether the built-in font has letters yet (text checks need them).
inline bool fontHasLetters() {
  for (uint8_t b : assets::packedSheet)
    if (b != 0) return true;
  return false;
}

}  // namespace parts_test
