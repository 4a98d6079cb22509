/*
 * Turns the video options' text into sizes and rates by searching fixed tables, and maps output
 * frames to display frames in whole numbers.
 */
#include "host/player/video_size.hpp"

#include <string>

namespace host {

std::optional<VideoSize> parseVideoSize(std::string_view text) {
  for (const VideoSize& s : kVideoSizes)
    if (text == std::to_string(s.width) + "x" + std::to_string(s.height)) return s;
  return std::nullopt;
}

std::optional<VideoRate> parseVideoRate(std::string_view text) {
  for (const auto& r : kVideoRates)
    if (text == r.name) return r.rate;
  return std::nullopt;
}

std::string_view videoRateName(VideoRate rate) {
  for (const auto& r : kVideoRates)
    if (rate == r.rate) return r.name;
  return {};
}

// At 60 a second, k = 5 gives 5 (from 5.84) and k = 6 gives 7 (from 7.01), so display frame 6 is
// left out.
int64_t nativeFrameAt(int64_t k, VideoRate rate) {
  // k / rate seconds, in display frames: k * den * 125,875 / (num * 1,796), rounded down.
  return k * rate.den * kVideoFrameRateNum / (int64_t{rate.num} * kVideoFrameRateDen);
}

}  // namespace host
