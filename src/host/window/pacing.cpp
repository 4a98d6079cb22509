/*
 * Holds the emulation close to a playback clock and hands its finished frames to the window.
 * begin() sets the clock's origin, waitFor() then delays the emulation, and due() gives the time
 * up to which takeDue() releases frames. The wall clock's fields and the queue each have their own
 * mutex.
 */
#include "host/window/pacing.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Pacer::begin(const PlayStart& start) {
  if (audio_) audio_->beginRun(start.audioFramesBefore);
  released_.store(false);
  std::lock_guard<std::mutex> g(lock_);
  playStart_ = start.time;
  wallStartNanos_ = steadyNanos();
  // A run begun while paused stays at zero seconds until resumed, since both instants are equal.
  if (pausedAtNanos_) pausedAtNanos_ = wallStartNanos_;
}

void Pacer::setPaused(bool paused) {
  std::lock_guard<std::mutex> g(lock_);
  if (paused == pausedAtNanos_.has_value()) return;
  if (paused) {
    pausedAtNanos_ = steadyNanos();
  } else {
    // Started at 10 s, paused at 12 and resumed at 15, the start becomes 13, so 2 s stay played.
    wallStartNanos_ += steadyNanos() - *pausedAtNanos_;
    pausedAtNanos_.reset();
  }
}

// The caller holds lock_, which is not recursive, so this must not take it again.
double Pacer::wallSeconds() const {
  int64_t now = pausedAtNanos_ ? *pausedAtNanos_ : steadyNanos();
  return static_cast<double>(now - wallStartNanos_) * 1e-9;
}

void Pacer::waitFor(pc::Time frameTime) {
  for (;;) {
    double ahead;
    if (audio_) {
      ahead = (static_cast<double>(audio_->buffered()) - kLeadFrames) / AudioOut::kRate;
    } else {
      std::lock_guard<std::mutex> g(lock_);
      ahead = static_cast<double>(frameTime - playStart_) / pc::kPicosPerSecond - wallSeconds();
    }
    if (ahead <= 0 || cancelled_.load() || released_.load()) return;
    // Naps of at most 20 ms, because nothing signals a sleeper: cancel() and release() are noticed
    // on the next pass.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(ahead, 0.02)));
  }
}

pc::Time Pacer::due() const {
  if (audio_)
    return static_cast<pc::Time>(audio_->heardFrames() / AudioOut::kRate * pc::kPicosPerSecond);
  std::lock_guard<std::mutex> g(lock_);
  return playStart_ + static_cast<pc::Time>(wallSeconds() * pc::kPicosPerSecond);
}

void FrameQueue::push(const pc::Frame& frame, uint32_t tick, bool clockRunning,
                      std::string_view step) {
  std::lock_guard<std::mutex> g(lock_);
  // A full queue loses its oldest frame, so the emulation never waits for the window to take one.
  if (frames_.size() >= 16) frames_.pop_front();
  frames_.emplace_back();
  frames_.back().frame.assign(frame);
  frames_.back().tick = tick;
  frames_.back().clockRunning = clockRunning;
  frames_.back().step = step;
}

std::optional<FrameQueue::Entry> FrameQueue::takeDue(pc::Time due, bool all) {
  std::lock_guard<std::mutex> g(lock_);
  if (frames_.empty() || (frames_.front().frame.time > due && !all)) return std::nullopt;
  Entry e = std::move(frames_.front());
  frames_.pop_front();
  return e;
}

void FrameQueue::clear() {
  std::lock_guard<std::mutex> g(lock_);
  frames_.clear();
}

}  // namespace host
