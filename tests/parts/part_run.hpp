// Runs one demo part on a fresh emulated PC with a scripted demo clock, over small data files
// of the test's own, and the data files the tests write.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "engine3d/real48.hpp"
#include "parts/bump_map_part.hpp"
#include "parts/closing_part.hpp"
#include "parts/common.hpp"
#include "parts/greetings_part.hpp"
#include "parts/object_part.hpp"
#include "parts/story_part.hpp"
#include "parts/title_part.hpp"
#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "pc/vga.hpp"
#include "platform/platform.hpp"
#include "platform/state.hpp"
#include "support/bound_machine.hpp"
#include "support/temp_dir.hpp"
#include "tables/tables.hpp"
#include "timer/timer.hpp"

namespace parts_test {

using Dac = std::array<std::array<uint8_t, 3>, 256>;

// What a frame showed: its pixels and the DAC at the start of the retrace that follows it,
// with the clock reading it was drawn under (runs by retrace).
struct Shown {
  uint32_t ticks = 0;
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

// A part's machine: a fresh emulated PC bound with fresh global data of the timer and the
// parts (testing_support::BoundMachine), over the test's directory, and what the part left
// behind. The two rigs below script the demo clock in their own way:
// - FrameClockRun, by the frames the part shows: the clock a frame is drawn under;
// - RetraceClockRun, by the retraces of the display: the clock in steps of so many retraces.
// A rig over the fixture's files (Fixture{}) reads the time of day 4567; one over an empty
// directory reads 4321 and its test writes the files.
class PartMachine {
 public:
  using Bound =
      testing_support::BoundMachine<timer::TimerState, parts::CommonState, parts::object::State,
                                    parts::title::State, parts::story::State, parts::bump::State,
                                    parts::greetings::State, parts::closing::State>;

  void writeFile(const std::string& name, const std::string& bytes) const {
    dir.write(name, bytes);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }

  static Shown capture(const pc::Frame& f) {
    Shown s;
    s.pixels.assign(f.pixels, f.pixels + 64000);
    s.dac = *f.dac;
    return s;
  }

  const Dac& dac() { return machine->vga().dac(); }
  // What the part printed on the machine of the last run.
  const std::vector<std::string>& console() const { return bound_->console; }

  testing_support::TempDir dir;
  pc::Machine* machine = nullptr;
  uint32_t freeBefore = 0, freeAfter = 0;
  int blocksBefore = 0, blocksAfter = 0;

 protected:
  PartMachine(uint32_t heapBytes, uint32_t timeOfDay)
      : heapBytes_(heapBytes), timeOfDay_(timeOfDay) {}

  // A fresh machine and fresh global data, bound.
  void start() {
    bound_.reset();
    // The clock is scripted from the part's start, so its loading takes no time here (the
    // whole-show tests see the loading time).
    bound_ = std::make_unique<Bound>(pc::Config{.dir = dir.path(),
                                                .heapBytes = heapBytes_,
                                                .timeOfDay = timeOfDay_,
                                                .chargeLoading = false});
    machine = &bound_->machine;
    // Between a read of the status port and the next DAC access the part is waiting for the
    // retrace (the timer interrupt's own port writes do not count).
    machine->recordPorts([this](const pc::PortAccess& a) {
      if (a.port == 0x3DA && a.kind == pc::PortAccess::Kind::In) waiting_ = true;
      if (a.port >= 0x3C7 && a.port <= 0x3C9) waiting_ = false;
    });
  }

  bool waiting_ = false;

 private:
  std::unique_ptr<Bound> bound_;
  uint32_t heapBytes_;
  uint32_t timeOfDay_;
};

// The clock by frames shown: the script gives the ticks the part reads after it has shown
// frame n (n from 1) until it shows the next one; ticksBefore is what it reads before its first
// frame. The watcher sees every frame the part shows, with its number.
class FrameClockRun : public PartMachine {
 public:
  using Script = std::function<uint32_t(uint32_t shown)>;
  using Watcher = std::function<void(uint32_t n, const pc::Frame& frame)>;

  explicit FrameClockRun(const Fixture& fixture, uint32_t timeOfDay = 4567)
      : PartMachine(600 * 1024, timeOfDay) {
    fixture.write(dir);
    start();
  }

  // Runs part; framesShown is the part's own count of frames shown. ticks[0] is read before
  // the first frame, ticks[n] after frame n (so frame n + 1 is drawn with it), the last entry
  // from then on.
  int run(void (*part)(), const uint32_t& framesShown, std::vector<uint32_t> ticks,
          Watcher watch = {}) {
    return run(
        part, framesShown, ticks[0],
        [ticks](uint32_t n) { return ticks[std::min<size_t>(n, ticks.size() - 1)]; },
        std::move(watch));
  }
  int run(void (*part)(), const uint32_t& framesShown, uint32_t ticksBefore, Script script,
          Watcher watch = {}) {
    timer::timerState().clockTicks = ticksBefore;
    machine->onFrame([&, script, watch](const pc::Frame& f) {
      retraces.push_back({f.time, waiting_, *f.dac});
      // A retrace that ends a frame's wait: the frame just shown is framesShown + 1.
      if (!waiting_) return;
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

  // Every retrace while the part ran: when, whether the part was waiting for it, the DAC.
  struct Retrace {
    pc::Time time;
    bool waited;
    Dac dac;
  };
  std::vector<Retrace> retraces;
};

// The clock of a run by retrace: ticks for so many retraces each; the last holds on.
struct ClockStep {
  uint32_t ticks;
  int retraces;
};

// The clock by retrace: `clock` steps through the retraces from the part's start, every mode
// 13h frame is kept in `shown`, and each run starts on a fresh machine.
class RetraceClockRun : public PartMachine {
 public:
  explicit RetraceClockRun(uint32_t heapBytes = 600 * 1024) : PartMachine(heapBytes, 4321) {
    start();
  }

  // Runs the part on a fresh machine; the clock starts at the first step's ticks.
  int run(void (*part)()) {
    start();
    pc::Machine& m = *machine;
    int retrace = 0;
    m.onFrame([this, &m, &retrace](const pc::Frame& frame) {
      ++retrace;
      timer::timerState().clockTicks = ticksAt(retrace);
      if (keepShown && frame.mode == 0x13)
        shown.push_back({timer::timerState().clockTicks,
                         std::vector<uint8_t>(frame.pixels, frame.pixels + 64000), *frame.dac});
      if (onRetrace) onRetrace(m, retrace);
    });
    exitCode = m.run([&] {
      timer::timerState().clockTicks = clock.front().ticks;
      freeBefore = m.dos().freeBytes();
      blocksBefore = m.dos().liveBlocks();
      if (beforePart) beforePart(m);
      part();
      freeAfter = m.dos().freeBytes();
      blocksAfter = m.dos().liveBlocks();
    });
    return exitCode;
  }

  uint32_t ticksAt(int retrace) const {
    int at = 0;
    for (const ClockStep& s : clock) {
      at += s.retraces;
      if (retrace < at) return s.ticks;
    }
    return clock.back().ticks;
  }

  // The frames shown while the clock read exactly these ticks, less the first `settle` of
  // them (drawn while the clock was still changing).
  std::vector<const Shown*> shownAt(uint32_t ticks, size_t settle = 2) const {
    std::vector<const Shown*> all;
    for (const Shown& s : shown)
      if (s.ticks == ticks) all.push_back(&s);
    if (all.size() <= settle) return {};
    return {all.begin() + static_cast<long>(settle), all.end()};
  }

  bool endedWithFatal(int number) const {
    return exitCode == number && !console().empty() &&
           console().back().rfind("Runtime error " + std::to_string(number) + " at ", 0) == 0;
  }

  std::vector<ClockStep> clock{{0, 1}};
  bool keepShown = true;
  // Called at every retrace after the clock has been set (retrace numbers from 1).
  std::function<void(pc::Machine&, int retrace)> onRetrace;
  // Called just before the part starts.
  std::function<void(pc::Machine&)> beforePart;
  std::vector<Shown> shown;
  int exitCode = -1;
};

// ---- data files ---------------------------------------------------------------------------

inline std::string bytes(size_t n, uint8_t value = 0) {
  return std::string(n, static_cast<char>(value));
}

// A ".sci" file: some bytes the readers skip, then the tail.
inline std::string sciFile(const std::string& tail, size_t prefix = 100) {
  return std::string(prefix, '\x5A') + tail;
}

// A PCX file whose 128 x 64 picture has pixel (x, y) = colour(x, y) (0 to 15), as literals.
template <typename Colour>
std::string pcxFile(Colour colour) {
  std::string f(128, '\0');
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) f += static_cast<char>(colour(x, y) & 0x0F);
  f += '\x0C';
  f += std::string(768, '\x40');
  return f;
}

// A palette file of 768 bytes in blue, green, red order with 8-bit components.
inline std::string palFile(uint8_t level = 0x80) {
  return std::string(768, static_cast<char>(level));
}

// "puv2.dat": a texture position for each of the 353 head vertices.
inline std::string puv2File() {
  std::string f;
  for (int v = 0; v < 353; ++v) {
    const uint16_t u = static_cast<uint16_t>((v * 7) % 256),
                   w = static_cast<uint16_t>((v * 3) % 255);
    f += static_cast<char>(u & 0xFF);
    f += static_cast<char>(u >> 8);
    f += static_cast<char>(w & 0xFF);
    f += static_cast<char>(w >> 8);
  }
  return f;
}

inline int countAtLeast(const std::vector<uint8_t>& pixels, uint8_t level, int row0 = 0,
                        int row1 = 199, int col0 = 0, int col1 = 319) {
  int n = 0;
  for (int y = row0; y <= row1; ++y)
    for (int x = col0; x <= col1; ++x)
      if (pixels[static_cast<size_t>(y * 320 + x)] >= level) ++n;
  return n;
}

}  // namespace parts_test
