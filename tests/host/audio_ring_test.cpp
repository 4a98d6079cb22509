// The ring between the emulation and the audio callback never blocks and never invents sound.
#include "host/window/audio_ring.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(AudioRing, FullDropsEmptyGivesSilence) {
  host::AudioRing ring(4);
  int16_t in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Counts are in frames of two samples: four of the five fit, and the fifth (9, 10) is dropped.
  EXPECT_EQ(ring.push(in, 5), 4u);
  int16_t out[12];
  EXPECT_EQ(ring.pop(out, 6), 4u);
  EXPECT_EQ(out[7], 8);
  // The two frames that were lacking, samples 8 to 11, must come back as zeros.
  EXPECT_EQ(out[8], 0);
  EXPECT_EQ(out[11], 0);
}

TEST(AudioRing, KeepsOrderAcrossThreads) {
  host::AudioRing ring(256);
  constexpr int kFrames = 200000;
  std::thread producer([&] {
    int next = 0;
    while (next < kFrames) {
      // The mask keeps the value in int16_t's non-negative range: frame 32768 carries 0 again.
      int16_t s[2] = {static_cast<int16_t>(next & 0x7FFF), static_cast<int16_t>(next & 0x7FFF)};
      // A refused frame is offered again, so a full ring leaves no gap in the count.
      if (ring.push(s, 1) == 1)
        ++next;
      else
        std::this_thread::yield();
    }
  });
  int expected = 0;
  int16_t out[2 * 64];
  while (expected < kFrames) {
    size_t n = ring.pop(out, 64);
    for (size_t i = 0; i < n; ++i, ++expected) ASSERT_EQ(out[2 * i], expected & 0x7FFF);
    if (n == 0) std::this_thread::yield();
  }
  producer.join();
}

}  // namespace
