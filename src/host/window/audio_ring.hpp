// A single-producer, single-consumer ring of stereo samples between the emulation thread and
// the audio callback. Neither side ever blocks: a full ring drops what does not fit, an empty
// one gives silence.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace host {

class AudioRing {
 public:
  explicit AudioRing(size_t frames) : buffer_(frames * 2), capacity_(frames) {}

  size_t buffered() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }

  // Empties the ring; only while neither side runs.
  void clear() {
    read_.store(0, std::memory_order_relaxed);
    write_.store(0, std::memory_order_relaxed);
  }

  // Producer side. Gives the number of frames taken.
  size_t push(const int16_t* stereo, size_t frames) {
    size_t w = write_.load(std::memory_order_relaxed);
    size_t r = read_.load(std::memory_order_acquire);
    size_t room = capacity_ - (w - r);
    if (frames > room) frames = room;
    for (size_t i = 0; i < frames; ++i) {
      size_t at = ((w + i) % capacity_) * 2;
      buffer_[at] = stereo[2 * i];
      buffer_[at + 1] = stereo[2 * i + 1];
    }
    write_.store(w + frames, std::memory_order_release);
    return frames;
  }

  // Consumer side: fills `frames` stereo frames, silence where nothing is buffered. Gives the
  // number of frames that were real samples.
  size_t pop(int16_t* stereo, size_t frames) {
    size_t r = read_.load(std::memory_order_relaxed);
    size_t w = write_.load(std::memory_order_acquire);
    size_t have = w - r;
    size_t n = frames < have ? frames : have;
    for (size_t i = 0; i < n; ++i) {
      size_t at = ((r + i) % capacity_) * 2;
      stereo[2 * i] = buffer_[at];
      stereo[2 * i + 1] = buffer_[at + 1];
    }
    std::memset(stereo + 2 * n, 0, (frames - n) * 2 * sizeof(int16_t));
    read_.store(r + n, std::memory_order_release);
    return n;
  }

 private:
  std::vector<int16_t> buffer_;
  size_t capacity_;
  std::atomic<size_t> write_{0}, read_{0};
};

}  // namespace host
