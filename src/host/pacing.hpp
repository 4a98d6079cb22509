// Pacing of the window front end. The emulation runs a small, steady amount ahead of what is
// heard (of the wall clock when there is nothing to hear), and the window shows the newest
// finished frame the sound has reached.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "host/audio_out.hpp"
#include "host/screen_image.hpp"
#include "host/session.hpp"
#include "pc/time.hpp"

namespace host {

class Pacer {
 public:
  // Audio kept ahead of what is heard: with the device's own buffer the sound is about 35 ms
  // behind the emulation.
  static constexpr size_t kLeadFrames = 1024;

  // Paced by the audio device's clock when `audio` is given, else by the wall clock.
  explicit Pacer(AudioOut* audio) : audio_(audio) {}
  bool audioPaced() const { return audio_ != nullptr; }

  // Emulation side. Playing begins (the session's play point).
  void begin(const PlayStart& start);
  // Sleeps while the emulation is ahead of the clock at a frame of this time.
  void waitFor(pc::Time frameTime);
  // Any thread: wakes waitFor and keeps it from sleeping from now on.
  void cancel() { cancelled_.store(true); }

  // Window side: the virtual time the listener has reached.
  pc::Time due() const;

 private:
  double wallSeconds() const;

  AudioOut* audio_;
  std::atomic<pc::Time> playStart_{0};      // virtual time at which playing began
  std::atomic<int64_t> wallStartNanos_{0};  // steady clock then
  std::atomic<bool> cancelled_{false};
};

// Finished frames on their way from the emulation to the window, oldest first; the newest 16
// are kept.
class FrameQueue {
 public:
  void push(const pc::Frame& frame);
  // The oldest frame due by `due` (any frame when `all`), taken out of the queue.
  std::optional<FrameCopy> takeDue(pc::Time due, bool all);

 private:
  std::mutex lock_;
  std::deque<FrameCopy> frames_;
};

}  // namespace host
