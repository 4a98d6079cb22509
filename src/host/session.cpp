/*
 * Runs the demo on an emulated PC and passes its sound, frames and trace to the captures and
 * listeners. Call openCaptures(), then run(), then finish(). run() builds a fresh machine for each
 * start, and a restart ends the current one and goes round again. stop() and restartAt() may come
 * from another thread, so the lock guards the two requests and the replacing of the machine. Until
 * the play point is reached, sound is only counted and frames do not reach the frame listener.
 */
#include "host/session.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <utility>

#include "demo/sequence.hpp"
#include "host/captures.hpp"
#include "pc/pit_pic.hpp"

namespace host {

namespace fs = std::filesystem;

void printConsoleLine(std::string_view line) {
  // A string_view need not end in a zero byte, so the length is given; the flush shows each line
  // at once even when output goes to a pipe.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The seed wraps at one day, 8,640,000 hundredths: a seed of 8,640,001 gives the same time as 1.
pc::Config machineConfig(const Options& options) {
  pc::Config config;
  config.dir = options.dir;
  config.gusBase = options.gusBase;
  // A seed fixes the time of day the demo reads: that many hundredths after midnight.
  if (options.seed) config.timeOfDay = *options.seed % 8'640'000;
  return config;
}

namespace {

std::string checkWritableDir(const fs::path& dir, const std::string& what) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return what + " " + dir.string() + " is not a directory";
  // Creating a file in a directory takes search permission as well as write permission.
  if (access(dir.c_str(), W_OK | X_OK) != 0)
    return what + " " + dir.string() + " cannot be written";
  return {};
}

std::string checkOutputFile(const fs::path& file, const std::string& what) {
  fs::path parent = file.parent_path();
  // A bare name such as out.wav has an empty parent, which means the current directory.
  if (parent.empty()) parent = ".";
  if (auto e = checkWritableDir(parent, "the directory of " + what + ","); !e.empty()) return e;
  std::error_code ec;
  if (fs::is_directory(file, ec)) return what + " " + file.string() + " is a directory";
  return {};
}

}  // namespace

std::string checkOutputs(const Options& o) {
  if (auto e = checkWritableDir(o.dir, "--dir"); !e.empty()) return e;
  for (const Shot& s : o.shots)
    if (auto e = checkOutputFile(s.file, "--shot"); !e.empty()) return e;
  if (o.framesDir) {
    std::error_code ec;
    // Makes one level only. Its error is not looked at, because the check that follows reports a
    // directory that is not there.
    if (!fs::exists(*o.framesDir, ec)) fs::create_directory(*o.framesDir, ec);
    if (auto e = checkWritableDir(*o.framesDir, "--frames"); !e.empty()) return e;
  }
  if (o.wav)
    if (auto e = checkOutputFile(*o.wav, "--wav"); !e.empty()) return e;
  if (o.musicTrace)
    if (auto e = checkOutputFile(*o.musicTrace, "--music-trace"); !e.empty()) return e;
  if (o.video)
    if (auto e = checkOutputFile(*o.video, "--video"); !e.empty()) return e;
  return {};
}

PlayPoint PlayPoint::atSeconds(double seconds) {
  if (seconds <= 0) return fromPowerOn();
  // Rounds up to a whole tick at 18.2 a second: 1 s is 18.2 and gives 19, while 10 s is 182 and
  // stays 182.
  return atTick(static_cast<uint32_t>(seconds * 18.2 + 0.999999));
}

Session::Session(Options options)
    : options_(std::move(options)),
      captures_(std::make_unique<Captures>(options_, options_.gusBase.has_value())),
      playPoint_(PlayPoint::atSeconds(options_.start)) {}

Session::~Session() = default;

bool Session::openCaptures() {
  if (auto e = captures_->open(); !e.empty()) {
    std::cerr << "plim: " << e << "\n";
    return false;
  }
  return true;
}

int Session::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> g(lock_);
      // Takes the request and clears it, so that one restart is served once; a restart asked for
      // before the first run sets where that run begins.
      if (restart_) playPoint_ = *std::exchange(restart_, std::nullopt);
      machine_.reset();
      machine_ = std::make_unique<pc::Machine>(machineConfig(options_));
      // A stop that came while there was no machine is held only in stopped_, so the new machine
      // must be told.
      if (stopped_) machine_->requestStop();
    }
    attach(*machine_);
    playing_ = false;
    audioFramesBefore_ = 0;
    // Without a clock tick, playing begins at power-on. So whenever playing_ is still false in
    // retrace(), the play point has a tick to compare with.
    if (!playPoint_.clockTick) beginPlaying(0);
    int status = 0;
    try {
      status = demo::runDemo(*machine_);
    } catch (const pc::MachineStopped&) {
      std::lock_guard<std::mutex> g(lock_);
      // A stop wins over a restart; without a restart, a stopped machine leaves status at 0.
      if (restart_ && !stopped_) continue;
    }
    // A capture that failed had the machine stopped from a callback, which looks like any other
    // stop here; this gives it its own exit status.
    if (!captures_->failure().empty()) return kCannotCreate;
    return status;
  }
}

void Session::restartAt(PlayPoint point) {
  std::lock_guard<std::mutex> g(lock_);
  // A later request replaces one not yet taken. It is stored before the machine is asked to stop,
  // so that run() finds it when the stop arrives.
  restart_ = point;
  if (machine_) machine_->requestStop();
}

void Session::stop() {
  std::lock_guard<std::mutex> g(lock_);
  stopped_ = true;
  if (machine_) machine_->requestStop();
}

int Session::finish(int status) {
  if (auto e = captures_->finish(); !e.empty()) {
    std::cerr << "plim: " << e << "\n";
    return kCannotCreate;
  }
  captures_->reportMissedShots();
  return status;
}

void Session::attach(pc::Machine& m) {
  m.onConsole(printConsoleLine);
  m.onAudio([this, &m](std::span<const int16_t> stereo, uint32_t rate) {
    if (!playing_) {
      // Counted in stereo frames, so that PlayStart can say how much sound went by before playing
      // began.
      audioFramesBefore_ += stereo.size() / 2;
      return;
    }
    if (!captures_->audio(stereo, rate)) m.requestStop();
    if (audioListener_) audioListener_(stereo, rate);
  });
  if (captures_->wantsTrace())
    m.onTrace([this](std::string_view line) { captures_->traceLine(line); });
  m.onFrame([this, &m](const pc::Frame& frame) { retrace(m, frame); });
}

void Session::beginPlaying(pc::Time time) {
  playing_ = true;
  if (playListener_) playListener_(PlayStart{time, audioFramesBefore_});
}

void Session::retrace(pc::Machine& m, const pc::Frame& frame) {
  // Runs at each retrace, also before the play point, so keys reach the machine while it runs
  // ahead.
  if (retraceListener_) retraceListener_(m, frame);
  const pc::Monitor& mon = m.monitor();
  if (options_.escAt && mon.clockRunning && mon.clockTicks >= *options_.escAt)
    m.keyboard().press(0x01);
  // Where the play point names a step, the tick alone is not enough: the monitor must be in that
  // step too. This comes before the captures, so the frame that reaches the point is already
  // passed on as playing.
  if (!playing_ && mon.clockRunning && mon.clockTicks >= *playPoint_.clockTick &&
      (!playPoint_.step || mon.step == *playPoint_.step))
    beginPlaying(frame.time);
  if (!captures_->frame(frame, mon, playing_)) m.requestStop();
  if (playing_ && frameListener_) frameListener_(frame);
}

}  // namespace host
