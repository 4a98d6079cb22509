// The window front end's pieces that need no display: the frame queue between the emulation
// and the window, and the wall-clock pacer.
#include "host/window/pacing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// The frame points into the caller's screen and at the palette and owns neither. The palette is
// static so that the pointer stays valid after the return, and the index repeats the time so that
// frames can be told apart.
pc::Frame frameAt(pc::Time time, std::vector<uint8_t>& screen) {
  static const std::array<std::array<uint8_t, 3>, 256> dac{};
  pc::Frame f;
  f.time = time;
  f.index = time;
  f.pixels = screen.data();
  f.text = screen.data();
  f.dac = &dac;
  return f;
}

TEST(FrameQueue, GivesDueFramesOldestFirstAndKeepsTheNewestSixteen) {
  std::vector<uint8_t> screen(64000, 7);
  host::FrameQueue q;
  // Twenty frames go into a queue that keeps sixteen, so 1 to 4 fall out and 5 is the oldest left.
  for (pc::Time t = 1; t <= 20; ++t) q.push(frameAt(t, screen));
  EXPECT_FALSE(q.takeDue(4, false)) << "frames 1 to 4 were dropped for newer ones";
  auto first = q.takeDue(5, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frame.time, 5);
  EXPECT_EQ(first->frame.pixels[123], 7);
  EXPECT_FALSE(q.takeDue(5, false));
  // At the end every frame left comes out, due or not.
  std::vector<pc::Time> rest;
  while (auto f = q.takeDue(0, true)) rest.push_back(f->frame.time);
  // Frame 5 was taken above and 6 was not yet due at 5, so 6 to 20 remain: 15 frames.
  EXPECT_EQ(rest.front(), 6);
  EXPECT_EQ(rest.back(), 20);
  EXPECT_EQ(rest.size(), 15u);
}

TEST(FrameQueue, CarriesWhereEachFrameIsAndEmptiesOnASeek) {
  std::vector<uint8_t> screen(64000, 0);
  host::FrameQueue q;
  q.push(frameAt(1, screen), 420, true, "story");
  q.push(frameAt(2, screen));
  auto first = q.takeDue(10, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->tick, 420u);
  EXPECT_TRUE(first->clockRunning);
  EXPECT_EQ(first->step, "story");
  q.push(frameAt(3, screen), 1038, true, "bump map");
  q.clear();
  // Asking as at the end would hand out a frame even if it were not due, so an empty answer means
  // that frames 2 and 3 are both gone.
  EXPECT_FALSE(q.takeDue(10, true));
}

TEST(Pacer, OnTheWallClockWaitsUntilAFrameIsDueAndCountsFromThePlayPoint) {
  host::Pacer pacer(nullptr);
  ASSERT_FALSE(pacer.audioPaced());
  // A start other than zero shows that the clock counts from the play point and not from 0.
  const pc::Time start = 7 * pc::kPicosPerSecond;
  pacer.begin({start, 0});
  EXPECT_GE(pacer.due(), start);
  EXPECT_LT(pacer.due(), start + pc::kPicosPerSecond);
  auto before = std::chrono::steady_clock::now();
  pacer.waitFor(start + 50 * pc::kPicosPerMilli);
  auto waited = std::chrono::steady_clock::now() - before;
  // The clock has been running since begin, a little before the measurement, so the wait may be
  // somewhat shorter than 50 ms.
  EXPECT_GE(waited, std::chrono::milliseconds(40));
  EXPECT_GE(pacer.due(), start + 50 * pc::kPicosPerMilli);
  // Cancelled, it waits no more.
  pacer.cancel();
  before = std::chrono::steady_clock::now();
  // Without the cancel this would block for about 100 s.
  pacer.waitFor(start + 100 * pc::kPicosPerSecond);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

TEST(Pacer, OnTheWallClockStandsStillWhilePausedAndGoesOnFromThere) {
  using namespace std::chrono_literals;
  host::Pacer pacer(nullptr);
  const pc::Time start = 3 * pc::kPicosPerSecond;
  pacer.begin({start, 0});
  pacer.setPaused(true);
  const pc::Time atPause = pacer.due();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(pacer.due(), atPause) << "the clock moved while paused";
  // A seek while paused starts the new run's clock at its play point, still paused.
  const pc::Time later = 40 * pc::kPicosPerSecond;
  // The pause has to outlive begin: the new play point is taken over, but the clock must not start
  // until setPaused(false).
  pacer.begin({later, 0});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pacer.due(), later);
  pacer.setPaused(false);
  std::this_thread::sleep_for(100ms);
  const pc::Time after = pacer.due();
  // sleep_for lasts at least the 100 ms asked for and may last longer, so the lower bound is close
  // and the upper one wide.
  EXPECT_GE(after, later + 90 * pc::kPicosPerMilli);
  EXPECT_LT(after, later + 1000 * pc::kPicosPerMilli) << "the pause was counted as played";
}

}  // namespace
