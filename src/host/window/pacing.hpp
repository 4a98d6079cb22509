// Pacing of the window front end. The emulation runs a small, steady amount ahead of what is
// heard (of the wall clock when there is nothing to hear), and the window shows the newest
// finished frame the sound has reached.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

#include "host/player/screen_image.hpp"
#include "host/player/session.hpp"
#include "host/window/audio_out.hpp"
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

  // Emulation side. Playing begins (the session's play point, again after a seek): the clock
  // starts there, and the audio device's clock with it.
  void begin(const PlayStart& start);
  // Sleeps while the emulation is ahead of the clock at a frame of this time.
  void waitFor(pc::Time frameTime);
  // Any thread: wakes waitFor and keeps it from sleeping from now on.
  void cancel() { cancelled_.store(true); }
  // Any thread: wakes waitFor and keeps it from sleeping until the next begin() (a seek: the
  // old run ends at once, even while paused).
  void release() { released_.store(true); }
  // Any thread: the wall clock stands still while paused (the audio clock stops with its
  // device).
  void setPaused(bool paused);

  // Window side: the virtual time the listener has reached.
  pc::Time due() const;

 private:
  // Seconds played on the wall clock since the play point, pauses left out.
  double wallSeconds() const;

  AudioOut* audio_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> released_{false};
  mutable std::mutex lock_;               // guards the wall clock
  pc::Time playStart_ = 0;                // virtual time at which playing began
  int64_t wallStartNanos_ = 0;            // steady clock then, moved on by each pause
  std::optional<int64_t> pausedAtNanos_;  // steady clock when paused
};

// Finished frames on their way from the emulation to the window, oldest first; the newest 16
// are kept.
class FrameQueue {
 public:
  // A frame and where in the show it is: the demo clock then and the program's step (a name
  // that lives as long as the program: demo::kShowSteps's).
  struct Entry {
    FrameCopy frame;
    uint32_t tick = 0;
    bool clockRunning = false;
    std::string_view step;
  };
  void push(const pc::Frame& frame, uint32_t tick = 0, bool clockRunning = false,
            std::string_view step = {});
  // The oldest frame due by `due` (any frame when `all`), taken out of the queue.
  std::optional<Entry> takeDue(pc::Time due, bool all);
  // Drops every frame waiting (an earlier run's, on a seek).
  void clear();

 private:
  std::mutex lock_;
  std::deque<Entry> frames_;
};

}  // namespace host
