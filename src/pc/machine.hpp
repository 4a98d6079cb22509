// The emulated PC: one virtual clock, a port bus and the devices on it, video memory, the
// interrupt vector table, and the BIOS and DOS services. The demo reaches the hardware only
// through this class; front ends watch it through the listeners.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/cost_model.hpp"
#include "pc/time.hpp"

namespace pc {

class Vga;
class Pit;
class Pic;
class Keyboard;
class Gus;
class Bios;
class Dos;

// A real-mode far address. Handlers of the emulated machine live at far addresses so that
// interrupt vectors can be read, stored and restored exactly as a DOS program does.
struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  constexpr uint32_t linear() const { return (uint32_t{segment} << 4) + offset; }
  constexpr uint32_t key() const { return (uint32_t{segment} << 16) | offset; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// The machine's configuration, fixed at power-on.
struct Config {
  std::filesystem::path dir = ".";          // the DOS current directory
  std::optional<uint16_t> gusBase = 0x220;  // none: no sound card in the machine
  uint32_t heapBytes = 600 * 1024;          // conventional memory free for the program
  std::optional<uint32_t> timeOfDay;        // fixed start time in hundredths since midnight
  bool hasFpu = true;                       // numeric coprocessor present
  std::optional<uint64_t> diskFreeBytes;    // free space of the disk; none: the host's
  // The DOS file services and the program's own heavy work (spend) take the reference PC's
  // time (cost_model.hpp). Off: they take none, for tests that script the demo clock frame by
  // frame and count on a part's first frame coming right after its start.
  bool chargeLoading = true;
};

// What the display shows at the start of each vertical retrace.
struct Frame {
  int64_t index = 0;  // retraces since power-on
  Time time = 0;
  uint8_t mode = 3;                 // current video mode (13h graphics, 03h text)
  const uint8_t* pixels = nullptr;  // 64,000 bytes at A000:0000
  const std::array<std::array<uint8_t, 3>, 256>* dac = nullptr;  // 6-bit components
  const uint8_t* text = nullptr;  // 80 x 25 character/attribute pairs
  int cursorRow = 0, cursorColumn = 0;
};

// A diagnostic window the program writes for the front ends: its clock and the step that
// runs. Plays the role of a POST card on the bus; it changes nothing in the machine.
struct Monitor {
  bool clockRunning = false;
  uint32_t clockTicks = 0;
  std::string step;
};

// One port access as the CPU issued it, for tools and tests that watch the bus.
struct PortAccess {
  enum class Kind : uint8_t { In, Out };
  Kind kind = Kind::Out;
  uint8_t width = 1;  // bytes: 1 or 2
  uint16_t port = 0;
  uint16_t value = 0;  // the value written, or the value read
  Time time = 0;       // virtual time of the access
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

// Thrown through the program to end it; carried out by Machine::run.
struct ProgramEnd {
  int exitCode;
};
// Thrown when the front end asked the machine to stop (a window closed).
struct MachineStopped {};

class Machine {
 public:
  explicit Machine(Config config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs a program to its end and gives its exit code.
  int run(const std::function<void()>& program);

  // --- the CPU's side -------------------------------------------------------------------
  uint8_t inb(uint16_t port);
  void outb(uint16_t port, uint8_t value);
  uint16_t inw(uint16_t port);
  void outw(uint16_t port, uint16_t value);

  void cli();
  void sti();
  bool interruptsEnabled() const { return interruptFlag_; }

  // Video memory at A000:0000 (64 KiB). Writes through the pointer are immediate.
  uint8_t* videoMemory();
  // Copies a block into video memory as a program's page copy does; an unpaced frame cycle is
  // charged for it (cost_model.hpp).
  void copyToVideoMemory(const uint8_t* source, size_t offset, size_t count);

  // Interrupt vector table.
  FarPtr vector(uint8_t number) const { return vectors_[number]; }
  void setVector(uint8_t number, FarPtr handler) { vectors_[number] = handler; }
  // Places a routine at a far address so that it can be put in a vector and called.
  FarPtr placeRoutine(std::string name, std::function<void()> routine);
  void placeRoutineAt(FarPtr at, std::string name, std::function<void()> routine);
  FarPtr routineAt(std::string_view name) const;
  // Calls the routine at the address as an interrupt: flags pushed, interrupts off, far call,
  // flags popped on return.
  void callAsInterrupt(FarPtr handler);

  // --- time -------------------------------------------------------------------------------
  Time now() const { return now_; }
  // Moves the clock forward, running every event up to that time in order.
  void advanceTo(Time t);
  void charge(Time duration) { advanceTo(now_ + duration); }
  // The processor time of the program's own heavy work, by the cost model's figure per unit.
  void spend(cost::Work work, uint64_t units = 1) {
    if (config_.chargeLoading) charge(cost::workCost(work, units));
  }
  // The time at which the machine will next change something it would show or sound.
  Time nextEdgeAfter(Time t) const;

  // What the display shows now: video memory, the DAC, the mode and the cursor as they stand,
  // with the index and time of the next retrace.
  Frame currentFrame();

  // --- devices and services ------------------------------------------------------------
  Vga& vga() { return *vga_; }
  Pit& pit() { return *pit_; }
  Pic& pic() { return *pic_; }
  Keyboard& keyboard() { return *keyboard_; }
  Gus* gus() { return gus_.get(); }  // null when the machine has no card
  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }
  const Config& config() const { return config_; }
  Monitor& monitor() { return monitor_; }

  // --- listeners (front ends) ----------------------------------------------------------
  using FrameListener = std::function<void(const Frame&)>;
  using AudioListener = std::function<void(std::span<const int16_t> stereo, uint32_t rate)>;
  using ConsoleListener = std::function<void(std::string_view line)>;
  void onFrame(FrameListener f) { frameListener_ = std::move(f); }
  void onAudio(AudioListener f);
  void onConsole(ConsoleListener f) { consoleListener_ = std::move(f); }
  const ConsoleListener& consoleListener() const { return consoleListener_; }
  // The program's trace lines, a debug channel beside the bus (as the monitor, it changes
  // nothing in the machine); null: nobody listens, and the program need not write them.
  using TraceListener = std::function<void(std::string_view line)>;
  void onTrace(TraceListener f) { traceListener_ = std::move(f); }
  bool tracing() const { return static_cast<bool>(traceListener_); }
  void trace(std::string_view line) {
    if (traceListener_) traceListener_(line);
  }
  // Sees every port access the program issues (a word access is one record); null: nobody.
  using PortRecorder = std::function<void(const PortAccess&)>;
  void recordPorts(PortRecorder f) { portRecorder_ = std::move(f); }

  // Thread-safe request to end the run at the next clock movement.
  void requestStop() { stopRequested_.store(true); }
  // Takes a request back, so that the machine can run on (after a restore).
  void clearStop() { stopRequested_.store(false); }

  // --- snapshots -------------------------------------------------------------------------
  // The whole machine at one moment: the clock and the display timing, the CPU's interrupt
  // flag, the vectors and the routines placed, every device (the card with its memory,
  // voices and output clock), the BIOS data, and the DOS's blocks and the files the program
  // wrote. The listeners are the owner's and are not part of it. Taken between two steps of
  // a program (its call stack is then its own business), put back into the same machine
  // only; the run goes on from there exactly as it went on the first time.
  struct Snapshot;
  // Null when it cannot be taken now (the program holds a file open).
  std::shared_ptr<const Snapshot> save();
  // False when one of the program's files could not be put back (the run goes on and meets
  // it as it would any missing file).
  bool restore(const Snapshot& snapshot);
  // The memory snapshots take together, in bytes (what they share counted once).
  static size_t bytes(std::span<const Snapshot* const> snapshots);

  // Notes for the cost model.
  void noteRetracePoll() { polledSinceCopy_ = true; }

 private:
  void deliverPendingInterrupt();
  Frame frameAt(int64_t index, Time time);
  uint8_t readByte(uint16_t port);
  void writeByte(uint16_t port, uint8_t value);
  void record(PortAccess::Kind kind, uint8_t width, uint16_t port, uint16_t value) {
    if (portRecorder_) portRecorder_(PortAccess{kind, width, port, value, now_});
  }

  Config config_;
  Time now_ = 0;
  int64_t nextFrame_ = 0;  // the next retrace start to report
  Time nextRetrace_ = 0;   // its time, Vga::retraceStart(nextFrame_)
  bool interruptFlag_ = true;
  bool polledSinceCopy_ = true;
  std::array<FarPtr, 256> vectors_{};
  std::unordered_map<uint32_t, std::function<void()>> routines_;
  std::unordered_map<std::string, FarPtr> routineNames_;
  uint16_t nextRoutineOffset_ = 0;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Gus> gus_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
  Monitor monitor_;
  FrameListener frameListener_;
  ConsoleListener consoleListener_;
  TraceListener traceListener_;
  PortRecorder portRecorder_;
  std::atomic<bool> stopRequested_{false};
  std::shared_ptr<const std::vector<uint8_t>> lastGusMemory_;  // in the latest snapshot
};

}  // namespace pc
