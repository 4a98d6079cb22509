/*
 * Plays the demo on an emulated PC and steers it from callbacks: run() builds the machine, hooks
 * the listeners up and goes round a loop in which every stretch ends by the program finishing or
 * by a stop. Other threads only leave a request under the lock and ask the machine to stop; the
 * exception that follows brings control back to run(), which either goes on from a snapshot or
 * returns. Each retrace decides whether the play point is reached, and thereby what captures and
 * listeners get. finish() comes last and keeps or discards the captures.
 */
#include "host/player/session.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/player/captures.hpp"
#include "host/player/run_dir.hpp"
#include "host/player/signals.hpp"
#include "pc/pit_pic.hpp"
#include "show/sequence.hpp"
#include "show/steps.hpp"

namespace host {

int printConsoleLine(std::string_view line) {
  bool ok = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
  // The newline and the flush are attempted even after a failed write, and `ok` remembers any
  // failure.
  ok = std::fputc('\n', stdout) != EOF && ok;
  ok = std::fflush(stdout) == 0 && ok;
  if (ok) return 0;
  // A failure that left errno at 0 must not look like success, so it becomes EIO.
  int err = errno ? errno : EIO;
  std::clearerr(stdout);
  return err;
}

// The seed wraps at one day, 24 * 3600 * 100 hundredths: 8,640,001 gives one hundredth after
// midnight.
pc::Config machineConfig(const Options& options) {
  pc::Config config;
  config.dir = options.dir;
  config.gusBase = options.gusBase;
  // A seed fixes the time of day the demo reads: that many hundredths after midnight.
  if (options.seed) config.timeOfDay = *options.seed % 8'640'000;
  return config;
}

PlayPoint PlayPoint::atSeconds(double seconds) {
  // No tick differs from tick 0: run() then begins playing before the first frame, while tick 0
  // would wait for a retrace with the clock running.
  if (seconds <= 0) return fromPowerOn();
  return atTick(startTicksOf(seconds));
}

Session::Session(Options options, const Writers& writers)
    : options_(std::move(options)),
      captures_(std::make_unique<Captures>(options_, options_.gusBase.has_value(), writers)),
      playPoint_(PlayPoint::atSeconds(options_.start)) {}

// Defined here, where Captures is a complete type, as its unique_ptr needs to delete it.
Session::~Session() = default;

bool Session::openCaptures() {
  if (auto e = captures_->open(); !e.empty()) {
    std::fprintf(stderr, "plim: %s\n", e.c_str());
    return false;
  }
  return true;
}

int Session::run() {
  signals::RunPolls polls;
  {
    // Requests made before there was a machine are picked up here: a restart becomes the first
    // play point, a stop goes to the new machine.
    std::lock_guard<std::mutex> g(lock_);
    if (restart_) playPoint_ = *std::exchange(restart_, std::nullopt);
    machine_ = std::make_unique<pc::Machine>(machineConfig(options_));
    if (stopped_) machine_->requestStop();
  }
  show_ = std::make_unique<demo::Show>();
  snapshots_.assign(demo::kShowSteps.size(), std::nullopt);
  attach(*machine_);
  size_t from = 0;
  for (;;) {
    playing_ = false;
    if (!playPoint_.clockTick) beginPlaying(0);
    int status = 0;
    try {
      status = show_->run(*machine_, from, [this](size_t step) { atStep(step); });
      ended_ = true;
    } catch (const pc::MachineStopped&) {
      std::optional<PlayPoint> point;
      {
        std::lock_guard<std::mutex> g(lock_);
        // A stop outranks a pending restart. The request is taken and the machine's stop cleared
        // under one lock, so a restartAt() from another thread cannot fall between the two and be
        // wiped out.
        if (restart_ && !stopped_) {
          point = std::exchange(restart_, std::nullopt);
          machine_->clearStop();
        }
      }
      if (point) {
        playPoint_ = *point;
        from = resume(playPoint_);
        continue;
      }
    }
    if (!captures_->failure().empty()) return kCannotCreate;
    if (!signals::received()) noteFatalStop(*machine_, status, options_.dir);
    return status;
  }
}

void Session::atStep(size_t step) {
  // The first snapshot of a step is kept when a restart passes it again. Step 0 is saved even with
  // snapshots off, since resume() needs one to fall back on.
  if (step >= snapshots_.size() || snapshots_[step] || (step > 0 && !keepSnapshots_)) return;
  auto machine = machine_->save();
  if (!machine) return;  // a file open across the boundary: the step before serves
  snapshots_[step] = StepSnapshot{std::move(machine), show_->save(), audioFrames_, lastRunningTick_,
                                  consoleLines_};
}

size_t Session::resume(const PlayPoint& point) {
  // Playing begins at the first retrace that meets the point; a snapshot fits when no retrace
  // before it did, so that the first one after it is the run's own first.
  auto fits = [&](size_t step, const StepSnapshot& s) {
    if (!point.clockTick) return s.machine && step == 0;
    // For tick 500, a snapshot whose last running tick is 499 fits; one at 500 has already met the
    // point, unless a step is also asked for.
    if (!s.lastRunningTick || *s.lastRunningTick < *point.clockTick) return true;
    if (!point.step) return false;
    const std::optional<size_t> target = demo::stepIndex(*point.step);
    // The tick may have passed, but at the start of the target step or an earlier one the wanted
    // step has not yet been seen at a retrace.
    return target && *target >= step;
  };
  // The search runs from the latest step down; with snapshots off it starts at 1 and so tries step
  // 0 alone.
  size_t step = keepSnapshots_.load() ? snapshots_.size() : 1;
  while (step-- > 0)
    if (snapshots_[step] && fits(step, *snapshots_[step])) break;
  // Step 0 always has one (nothing is open at power-on), and it fits every point.
  const StepSnapshot& s = *snapshots_.at(step);
  machine_->restore(*s.machine);
  show_->restore(*s.show);
  audioFrames_ = s.audioFrames;
  lastRunningTick_ = s.lastRunningTick;
  consoleLines_ = s.consoleLines;
  resumedFrom_ = step;
  return step;
}

std::vector<size_t> Session::snapshotSteps() const {
  std::vector<size_t> steps;
  for (size_t i = 0; i < snapshots_.size(); ++i)
    if (snapshots_[i]) steps.push_back(i);
  return steps;
}

size_t Session::snapshotBytes() const {
  std::vector<const pc::Machine::Snapshot*> machines;
  size_t n = 0;
  for (const auto& s : snapshots_)
    if (s) {
      machines.push_back(s->machine.get());
      n += demo::Show::bytes(*s->show);
    }
  return n + pc::Machine::bytes(machines);
}

void Session::restartAt(PlayPoint point) {
  std::lock_guard<std::mutex> g(lock_);
  // A newer request replaces one not yet taken. It is stored before the stop is asked for, so
  // run() finds it when the machine stops.
  restart_ = point;
  if (machine_) machine_->requestStop();
}

void Session::stop() {
  std::lock_guard<std::mutex> g(lock_);
  stopped_ = true;
  if (machine_) machine_->requestStop();
}

int Session::finish(int status) {
  if (!captures_->failure().empty()) {
    captures_->discard();
    std::fprintf(stderr, "plim: %s\n", captures_->failure().c_str());
    return kCannotCreate;
  }
  // A run that failed or was interrupted names no output.
  if (status != 0 || signals::received()) {
    captures_->discard();
    return status;
  }
  // The closing screen has to reach the captures before commit() finishes them.
  if (ended_ && machine_) captures_->endScreen(machine_->currentFrame());
  if (auto e = captures_->commit(); !e.empty()) {
    std::fprintf(stderr, "plim: %s\n", e.c_str());
    return captures_->partlyWritten() ? kPartlyWritten : kCannotCreate;
  }
  if (auto s = captures_->videoSummary(); !s.empty()) std::fprintf(stderr, "plim: %s\n", s.c_str());
  return captures_->reportMissedShots() ? kShotNotTaken : status;
}

void Session::attach(pc::Machine& m) {
  m.onConsole([this, &m](std::string_view line) {
    // A restart goes through lines printed the first time the show passed there: each line
    // reaches the terminal once, so a seek prints nothing.
    if (consoleLines_++ < printedLines_) return;
    printedLines_ = consoleLines_;
    if (consoleListener_) consoleListener_(m, line);
    if (int err = printConsoleLine(line)) {
      captures_->fail("cannot write the standard output: " + std::string(std::strerror(err)));
      m.requestStop();
    }
  });
  m.onAudio([this, &m](std::span<const int16_t> stereo, uint32_t rate) {
    // Counted also while running ahead, because beginPlaying() reports the total as the sound
    // skipped. Samples are interleaved: 2048 of them are 1024 stereo frames.
    audioFrames_ += stereo.size() / 2;
    if (!playing_) return;
    if (!captures_->audio(stereo, rate)) m.requestStop();
    if (audioListener_) audioListener_(stereo, rate);
  });
  if (captures_->wantsTrace())
    m.onTrace([this](std::string_view line) { captures_->traceLine(line); });
  m.onFrame([this, &m](const pc::Frame& frame) { retrace(m, frame); });
}

void Session::beginPlaying(pc::Time time) {
  playing_ = true;
  if (playListener_) playListener_(PlayStart{time, audioFrames_});
}

void Session::retrace(pc::Machine& m, const pc::Frame& frame) {
  if (signals::received()) m.requestStop();
  if (retraceListener_) retraceListener_(m, frame);
  const pc::Monitor& mon = m.monitor();
  // Snapshots store this value, and resume() compares it with the wanted tick.
  if (mon.clockRunning) lastRunningTick_ = std::max(lastRunningTick_.value_or(0), mon.clockTicks);
  if (options_.escAt && mon.clockRunning && mon.clockTicks >= *options_.escAt)
    m.keyboard().press(0x01);
  // The tick can be read unchecked: without one, run() has set playing_ beforehand. This test
  // precedes the capture and the frame listener so that the frame that meets the point is itself
  // played.
  if (!playing_ && mon.clockRunning && mon.clockTicks >= *playPoint_.clockTick &&
      (!playPoint_.step || mon.step == *playPoint_.step))
    beginPlaying(frame.time);
  if (!captures_->frame(frame, mon, playing_)) m.requestStop();
  if (playing_ && frameListener_) frameListener_(frame);
}

}  // namespace host
