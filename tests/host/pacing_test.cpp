// The window front end's pieces that need no display: the frame queue between the emulation
// and the window, the wall-clock pacer, and the 4:3 fit.
#include "host/pacing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "host/window.hpp"

namespace {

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
  for (pc::Time t = 1; t <= 20; ++t) q.push(frameAt(t, screen));
  EXPECT_FALSE(q.takeDue(4, false)) << "frames 1 to 4 were dropped for newer ones";
  auto first = q.takeDue(5, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->time, 5);
  EXPECT_EQ(first->pixels[123], 7);
  EXPECT_FALSE(q.takeDue(5, false));
  // At the end every frame left comes out, due or not.
  std::vector<pc::Time> rest;
  while (auto f = q.takeDue(0, true)) rest.push_back(f->time);
  EXPECT_EQ(rest.front(), 6);
  EXPECT_EQ(rest.back(), 20);
  EXPECT_EQ(rest.size(), 15u);
}

TEST(Pacer, OnTheWallClockWaitsUntilAFrameIsDueAndCountsFromThePlayPoint) {
  host::Pacer pacer(nullptr);
  ASSERT_FALSE(pacer.audioPaced());
  const pc::Time start = 7 * pc::kPicosPerSecond;
  pacer.begin({start, 0});
  EXPECT_GE(pacer.due(), start);
  EXPECT_LT(pacer.due(), start + pc::kPicosPerSecond);
  auto before = std::chrono::steady_clock::now();
  pacer.waitFor(start + 50 * pc::kPicosPerMilli);
  auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(40));
  EXPECT_GE(pacer.due(), start + 50 * pc::kPicosPerMilli);
  // Cancelled, it waits no more.
  pacer.cancel();
  before = std::chrono::steady_clock::now();
  pacer.waitFor(start + 100 * pc::kPicosPerSecond);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

TEST(FitFourByThree, WholeMultiplesWhereTheyFitElseTheLargest4By3Centred) {
  struct Case {
    int w, h;
    SDL_Rect want;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},        // exactly twice
      {1000, 800, {20, 40, 960, 720}},     // three times, centred
      {300, 300, {0, 37, 300, 225}},       // smaller than once: width decides
      {300, 100, {83, 0, 133, 100}},       // height decides
      {1920, 1080, {320, 60, 1280, 960}},  // four times
  };
  for (const Case& c : cases) {
    SDL_Rect r = host::fitFourByThree(c.w, c.h);
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}),
              (std::array{c.want.x, c.want.y, c.want.w, c.want.h}))
        << c.w << " x " << c.h;
  }
}

}  // namespace
