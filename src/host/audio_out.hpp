// The sound device of the window front end: plays the card's output through a ring that
// neither side ever blocks on (an underrun plays silence), and keeps the audio clock, the
// count of the card's stereo frames that have been heard.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>

#include "host/audio_ring.hpp"

namespace host {

class AudioOut {
 public:
  static constexpr uint32_t kRate = 44100;
  // The device's own buffer: 512 frames, 11.6 ms.
  static constexpr size_t kDeviceFrames = 512;

  // Opens the default device, paused; without one says so on stderr and plays nothing.
  AudioOut();
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  bool isOpen() const { return device_ != 0; }
  void start();  // the device begins to pull

  // Emulation side: the card's output, as much as the ring takes.
  void play(std::span<const int16_t> stereo);
  // Frames the card made that never reach the device (running ahead), for the clock.
  void skip(uint64_t frames) { discarded_.fetch_add(frames, std::memory_order_relaxed); }
  // Frames waiting in the ring.
  size_t buffered() const { return ring_.buffered(); }
  // While live, a ring that runs dry counts as an underrun (once the sound has begun).
  void setLive(bool live) { live_.store(live, std::memory_order_relaxed); }

  // The card's frames heard so far, those skipped and dropped included, less what the device
  // still holds.
  double heardFrames() const;
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  static void callback(void* user, uint8_t* stream, int bytes);

  uint32_t device_ = 0;
  bool subsystem_ = false;
  AudioRing ring_{kRate};  // one second
  std::atomic<bool> live_{false};
  std::atomic<uint64_t> discarded_{0};  // frames skipped or dropped
  std::atomic<uint64_t> heard_{0};      // real frames handed to the device
  std::atomic<uint64_t> underruns_{0};
};

}  // namespace host
