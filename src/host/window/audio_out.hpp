// The sound device of the window front end: plays the card's output through a ring that
// neither side ever blocks on (an underrun plays silence), and keeps the audio clock, the
// count of the card's stereo frames that have been heard. Pauses, mutes and sets the volume;
// on a seek it goes quiet at once and starts its clock again where the new run begins.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "host/window/audio_ring.hpp"

namespace host {

class AudioOut {
 public:
  static constexpr uint32_t kRate = 44100;
  // The device's own buffer: 512 frames, 11.6 ms.
  static constexpr size_t kDeviceFrames = 512;
  static constexpr int kFullVolume = 100;  // percent; the card's output as it is

  // Opens the default device, paused; without one says so on stderr, with the command that
  // renders the show with its sound (`renderInstead`), and plays nothing.
  explicit AudioOut(const std::string& renderInstead);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  bool isOpen() const { return device_ != 0; }
  void start();  // the device begins to pull

  // Emulation side: the card's output, as much as the ring takes.
  void play(std::span<const int16_t> stereo);
  // Emulation side, at a run's play point: drops what the ring still holds of an earlier run
  // and sets the clock to the frames the card made before the play point (never heard).
  void beginRun(uint64_t framesBefore);
  // Frames waiting in the ring.
  size_t buffered() const { return ring_.buffered(); }
  // While live, a ring that runs dry counts as an underrun (once the sound has begun).
  void setLive(bool live) { live_.store(live, std::memory_order_relaxed); }

  // Any thread. Silence at once, what the ring holds dropped as it comes, until beginRun.
  void hush() { hushed_.store(true, std::memory_order_relaxed); }
  // Any thread. A paused device pulls nothing, so the clock and the emulation stop with it.
  void setPaused(bool paused);
  // Any thread. Percent of the card's level, 0 to 100.
  void setVolume(int percent);
  int volume() const { return volume_.load(std::memory_order_relaxed); }

  // The card's frames heard so far in this run, those before the play point and those dropped
  // included, less what the device still holds.
  double heardFrames() const;
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  static void callback(void* user, uint8_t* stream, int bytes);

  uint32_t device_ = 0;
  bool subsystem_ = false;
  AudioRing ring_{kRate};  // one second
  std::atomic<bool> live_{false};
  std::atomic<bool> hushed_{false};
  std::atomic<int> volume_{kFullVolume};
  std::atomic<uint64_t> clock_{0};  // frames heard, skipped or dropped, in this run
  std::atomic<uint64_t> heard_{0};  // real frames handed to the device in this run
  std::atomic<uint64_t> underruns_{0};
};

}  // namespace host
