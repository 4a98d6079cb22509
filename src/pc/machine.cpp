/*
 * Runs a program against emulated PC devices on a virtual clock. Port accesses and video copies
 * charge time, and advanceTo walks the clock through timer expiries and display retraces in time
 * order, bringing the sound card up to each one. A timer expiry raises a request, delivered
 * through vector 8 once the interrupt flag and the interrupt controller allow it. Routines sit in
 * a table keyed by far address, so vectors hold addresses, not functions. Snapshots copy this
 * state and go back only into the machine that made them.
 */
#include "pc/machine.hpp"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "pc/bios.hpp"
#include "pc/cost_model.hpp"
#include "pc/dos.hpp"
#include "pc/gus.hpp"
#include "pc/pit_pic.hpp"
#include "pc/vga.hpp"

namespace pc {

namespace {
// Routines placed by the machine's owner (the program) live in this code segment.
constexpr uint16_t kProgramCodeSegment = 0x1000;
}  // namespace

// Bios and Dos receive a reference to this machine, so they are built last, when the devices and
// the first retrace time exist. gus_ stays null when no base is configured, and later uses test
// for that.
Machine::Machine(Config config)
    : config_(std::move(config)),
      vga_(std::make_unique<Vga>()),
      pit_(std::make_unique<Pit>()),
      pic_(std::make_unique<Pic>()),
      keyboard_(std::make_unique<Keyboard>()) {
  nextRetrace_ = Vga::retraceStart(nextFrame_);
  if (config_.gusBase) gus_ = std::make_unique<Gus>(*config_.gusBase);
  bios_ = std::make_unique<Bios>(*this);
  dos_ = std::make_unique<Dos>(*this);
}

Machine::~Machine() = default;

// A ProgramEnd thrown at any depth of the program unwinds to here and supplies the exit code; a
// plain return gives 0.
int Machine::run(const std::function<void()>& program) {
  int exitCode = 0;
  try {
    program();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  // The sound up to the program's end goes out with it.
  if (gus_) gus_->flushOutput();
  return exitCode;
}

void Machine::onAudio(AudioListener f) {
  if (gus_) gus_->setOutput(std::move(f));
}

// --- ports ---------------------------------------------------------------------------------

// Each access is charged first, then recorded, then takes effect: what an interrupt run
// during the charge does comes before it on the bus, what the access itself sets off after.

uint8_t Machine::inb(uint16_t port) {
  charge(cost::kPortAccess);
  uint8_t value = readByte(port);
  record(PortAccess::Kind::In, 1, port, value);
  if (port == 0x3DA) {
    // Polling rule: a read that gives what the read before gave moves the clock on to the
    // next edge of the display timing after it returns, so a wait loop never spins.
    noteRetracePoll();
    // Only the clock moves here: the caller still gets the value already read, and its next read
    // sees the display after the edge.
    if (vga_->lastStatus() == value) advanceTo(Vga::nextEdgeAfter(now_));
    vga_->setLastStatus(value);
  }
  return value;
}

void Machine::outb(uint16_t port, uint8_t value) {
  charge(cost::kPortAccess);
  record(PortAccess::Kind::Out, 1, port, value);
  writeByte(port, value);
}

uint8_t Machine::readByte(uint16_t port) {
  if (vga_->claims(port)) return vga_->in(port, now_);
  if (pit_->claims(port)) return pit_->in(port);
  if (pic_->claims(port)) return pic_->in(port);
  if (keyboard_->claims(port)) return keyboard_->in();
  if (gus_ && gus_->claims(port)) return gus_->inb(port, now_);
  return 0xFF;  // an empty bus reads all ones
}

void Machine::writeByte(uint16_t port, uint8_t value) {
  if (vga_->claims(port)) {
    vga_->out(port, value);
  } else if (pit_->claims(port)) {
    pit_->out(port, value, now_);
  } else if (pic_->claims(port)) {
    pic_->out(port, value);
    // The write may have changed whether a waiting request can be delivered, so that is tested at
    // once, not at the next timer expiry.
    if (interruptFlag_) deliverPendingInterrupt();
  } else if (gus_ && gus_->claims(port)) {
    gus_->outb(port, value, now_);
  }
}

// The card takes word accesses in one bus cycle; every other device sees two byte cycles.
uint16_t Machine::inw(uint16_t port) {
  charge(cost::kPortAccess);
  uint16_t value;
  if (gus_ && gus_->claims(port)) {
    value = gus_->inw(port, now_);
  } else {
    uint8_t low = readByte(port);
    charge(cost::kPortAccess);
    // The high byte is read after a charge of its own, so its device may see a later time than the
    // low one. Low 34h and high 12h give 1234h, recorded as a single two-byte access.
    value = static_cast<uint16_t>(low | (readByte(static_cast<uint16_t>(port + 1)) << 8));
  }
  record(PortAccess::Kind::In, 2, port, value);
  return value;
}

void Machine::outw(uint16_t port, uint16_t value) {
  charge(cost::kPortAccess);
  record(PortAccess::Kind::Out, 2, port, value);
  if (gus_ && gus_->claims(port)) {
    gus_->outw(port, value, now_);
    return;
  }
  writeByte(port, static_cast<uint8_t>(value));
  charge(cost::kPortAccess);
  writeByte(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// --- CPU -----------------------------------------------------------------------------------

void Machine::cli() {
  interruptFlag_ = false;
}

void Machine::sti() {
  interruptFlag_ = true;
  deliverPendingInterrupt();
}

void Machine::deliverPendingInterrupt() {
  // The request is a single flag, so several timer expiries while delivery is blocked end in one
  // call. It is cleared before the handler runs, so an expiry during the handler counts as a new
  // request.
  while (interruptFlag_ && pic_->canDeliver()) {
    pic_->requested = false;
    pic_->inService = true;
    callAsInterrupt(vectors_[8]);
  }
}

FarPtr Machine::placeRoutine(std::string name, std::function<void()> routine) {
  if (auto it = routineNames_.find(name); it != routineNames_.end()) {
    // A known name keeps its address and only the body changes, so vectors that already point
    // there reach the new routine.
    routines_[it->second.key()] = std::move(routine);
    return it->second;
  }
  FarPtr at{kProgramCodeSegment, nextRoutineOffset_};
  nextRoutineOffset_ = static_cast<uint16_t>(nextRoutineOffset_ + 0x10);
  routines_[at.key()] = std::move(routine);
  routineNames_.emplace(std::move(name), at);
  return at;
}

void Machine::placeRoutineAt(FarPtr at, std::string name, std::function<void()> routine) {
  routines_[at.key()] = std::move(routine);
  // A name already in use now leads to the new address, while the routine at its old address stays
  // in the table.
  routineNames_[std::move(name)] = at;
}

FarPtr Machine::routineAt(std::string_view name) const {
  auto it = routineNames_.find(std::string(name));
  if (it == routineNames_.end()) throw std::logic_error("no routine " + std::string(name));
  return it->second;
}

void Machine::callAsInterrupt(FarPtr handler) {
  // The flag returns to its value at entry even if the routine calls sti or cli, much as an IRET
  // restores the flags. Requests held back meanwhile are then delivered.
  bool saved = interruptFlag_;
  interruptFlag_ = false;
  auto it = routines_.find(handler.key());
  // A vector that points at no routine behaves as a bare IRET.
  if (it != routines_.end()) {
    auto routine = it->second;  // the routine may replace itself in the table
    routine();
  }
  interruptFlag_ = saved;
  if (interruptFlag_) deliverPendingInterrupt();
}

// --- memory --------------------------------------------------------------------------------

uint8_t* Machine::videoMemory() {
  return vga_->memory();
}

void Machine::copyToVideoMemory(const uint8_t* source, size_t offset, size_t count) {
  // The cost is taken from the full count, before the clipping at 64 KiB: at offset 65000 a count
  // of 1000 copies 536 bytes but costs as much as 1000.
  Time cost = cost::videoCopyCost(count);
  if (!polledSinceCopy_) cost = std::max(cost, cost::kUnpacedPageCopy);
  polledSinceCopy_ = false;
  if (offset < 65536) {
    count = std::min(count, size_t{65536} - offset);
    std::memcpy(vga_->memory() + offset, source, count);
  }
  // The charge follows the copy, so a frame that falls due during it already shows the new pixels.
  charge(cost);
}

// --- snapshots -----------------------------------------------------------------------------

struct Machine::Snapshot {
  const Machine* of = nullptr;
  Time now = 0;
  int64_t nextFrame = 0;
  Time nextRetrace = 0;
  bool interruptFlag = true;
  bool polledSinceCopy = true;
  std::array<FarPtr, 256> vectors{};
  std::unordered_map<uint32_t, std::function<void()>> routines;
  std::unordered_map<std::string, FarPtr> routineNames;
  uint16_t nextRoutineOffset = 0;
  Vga vga;
  Pit pit;
  Pic pic;
  Keyboard keyboard;
  std::unique_ptr<Gus> gus;
  std::shared_ptr<const std::vector<uint8_t>> gusMemory;
  Bios::Saved bios{};
  Dos::Saved dos;
  Monitor monitor;
};

std::shared_ptr<const Machine::Snapshot> Machine::save() {
  // Callers must expect null: no snapshot is taken while the program holds a DOS file open.
  if (!dos_->canSave()) return nullptr;
  auto s = std::make_shared<Snapshot>();
  s->of = this;
  s->now = now_;
  s->nextFrame = nextFrame_;
  s->nextRetrace = nextRetrace_;
  s->interruptFlag = interruptFlag_;
  s->polledSinceCopy = polledSinceCopy_;
  s->vectors = vectors_;
  s->routines = routines_;
  s->routineNames = routineNames_;
  s->nextRoutineOffset = nextRoutineOffset_;
  s->vga = *vga_;
  s->pit = *pit_;
  s->pic = *pic_;
  s->keyboard = *keyboard_;
  if (gus_) {
    s->gus = gus_->copyState();
    // The card's memory changes when a program uploads its samples, seldom after: snapshots
    // with the same contents share one copy.
    if (!lastGusMemory_ || *lastGusMemory_ != gus_->memory())
      lastGusMemory_ = std::make_shared<const std::vector<uint8_t>>(gus_->memory());
    s->gusMemory = lastGusMemory_;
  }
  s->bios = bios_->saved();
  s->dos = dos_->save();
  s->monitor = monitor_;
  return s;
}

bool Machine::restore(const Snapshot& s) {
  // The routines close over this machine's devices, and the DOS blocks are this DOS's.
  if (s.of != this) throw std::logic_error("a snapshot goes back into its own machine only");
  now_ = s.now;
  nextFrame_ = s.nextFrame;
  nextRetrace_ = s.nextRetrace;
  interruptFlag_ = s.interruptFlag;
  polledSinceCopy_ = s.polledSinceCopy;
  vectors_ = s.vectors;
  routines_ = s.routines;
  routineNames_ = s.routineNames;
  nextRoutineOffset_ = s.nextRoutineOffset;
  *vga_ = s.vga;
  *pit_ = s.pit;
  *pic_ = s.pic;
  *keyboard_ = s.keyboard;
  if (gus_) {
    gus_->setState(*s.gus);
    // setState keeps the card's present memory, so the saved contents are written back separately.
    gus_->loadMemory(0, *s.gusMemory);
  }
  bios_->restore(s.bios);
  monitor_ = s.monitor;
  // DOS goes last and gives the result: on false, the rest of the machine is already restored.
  return dos_->restore(s.dos);
}

size_t Machine::bytes(std::span<const Snapshot* const> snapshots) {
  size_t n = 0;
  std::set<const std::vector<uint8_t>*> counted;
  for (const Snapshot* s : snapshots) {
    n += sizeof *s + 65536 + 80 * 25 * 2 + s->dos.bytes();
    // Card memory is counted once per distinct copy: three snapshots sharing one 1 MiB image add 1
    // MiB in total.
    if (s->gusMemory && counted.insert(s->gusMemory.get()).second) n += s->gusMemory->size();
  }
  return n;
}

// --- time ----------------------------------------------------------------------------------

Time Machine::nextEdgeAfter(Time t) const {
  return Vga::nextEdgeAfter(t);
}

Frame Machine::frameAt(int64_t index, Time time) {
  // The frame points into live video memory and palette, so a listener that needs the picture
  // later must copy it.
  Frame f;
  f.index = index;
  f.time = time;
  f.mode = bios_->videoMode();
  f.pixels = vga_->memory();
  f.dac = &vga_->dac();
  f.text = vga_->textMemory();
  f.cursorRow = bios_->cursorRow();
  f.cursorColumn = bios_->cursorColumn();
  return f;
}

Frame Machine::currentFrame() {
  return frameAt(nextFrame_, now_);
}

void Machine::advanceTo(Time t) {
  if (stopRequested_.load(std::memory_order_relaxed)) throw MachineStopped{};
  for (;;) {
    // Both times are read afresh on each pass, because a handler may reprogram the timer or
    // advance the clock itself through nested calls. With t = 100, a timer at 40 and a retrace at
    // 70, the handler runs first, then the frame listener, and the clock ends at 100 or later.
    Time timer = pit_->nextExpiry();
    int64_t frame = nextFrame_;
    Time retrace = nextRetrace_;
    Time next = std::min(timer, retrace);
    if (next > t) break;
    // A handler's own charges may have carried the clock past this event, and time must not run
    // backwards.
    now_ = std::max(now_, next);
    if (gus_) gus_->renderTo(now_);
    if (retrace <= timer) {
      // The next retrace is set before the listener is called, so a nested advance cannot report
      // the same frame twice. On a tie the retrace comes before the timer.
      nextRetrace_ = Vga::retraceStart(++nextFrame_);
      if (frameListener_) frameListener_(frameAt(frame, retrace));
    } else {
      pit_->expire();
      pic_->requested = true;
      deliverPendingInterrupt();
    }
  }
  now_ = std::max(now_, t);
  if (gus_) gus_->renderTo(now_);
}

}  // namespace pc
