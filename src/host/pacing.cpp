/*
 * Keeps the emulation a small distance ahead of the sound or the wall clock and hands its finished
 * frames to the window. begin() sets the starting point, waitFor() then holds the emulation back
 * at a frame, and due() gives the window a time that takeDue() compares with the oldest queued
 * frame. The two sides share only atomics and a queue behind a mutex.
 */
#include "host/pacing.hpp"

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
  if (audio_) audio_->skip(start.audioFramesBefore);
  playStart_.store(start.time);
  wallStartNanos_.store(steadyNanos());
}

double Pacer::wallSeconds() const {
  return static_cast<double>(steadyNanos() - wallStartNanos_.load()) * 1e-9;
}

void Pacer::waitFor(pc::Time frameTime) {
  for (;;) {
    double ahead;
    if (audio_) {
      ahead = (static_cast<double>(audio_->buffered()) - kLeadFrames) / AudioOut::kRate;
    } else {
      ahead =
          static_cast<double>(frameTime - playStart_.load()) / pc::kPicosPerSecond - wallSeconds();
    }
    if (ahead <= 0 || cancelled_.load()) return;
    // Naps of 20 ms at most: the clock is read afresh after each one, and cancel() is noticed by
    // the next pass.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(ahead, 0.02)));
  }
}

pc::Time Pacer::due() const {
  if (audio_)
    return static_cast<pc::Time>(audio_->heardFrames() / AudioOut::kRate * pc::kPicosPerSecond);
  return playStart_.load() + static_cast<pc::Time>(wallSeconds() * pc::kPicosPerSecond);
}

void FrameQueue::push(const pc::Frame& frame) {
  std::lock_guard<std::mutex> g(lock_);
  if (frames_.size() >= 16) frames_.pop_front();
  frames_.emplace_back();
  frames_.back().assign(frame);
}

std::optional<FrameCopy> FrameQueue::takeDue(pc::Time due, bool all) {
  std::lock_guard<std::mutex> g(lock_);
  // Frames are queued oldest first, so when the front one is not due yet, none behind it is.
  if (frames_.empty() || (frames_.front().time > due && !all)) return std::nullopt;
  FrameCopy f = std::move(frames_.front());
  frames_.pop_front();
  return f;
}

}  // namespace host
