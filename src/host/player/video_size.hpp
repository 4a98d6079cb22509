// The sizes a video of the run can have (--video-size) and the rates it is recorded at.
#pragma once
#include <optional>
#include <string_view>

namespace host {

struct VideoSize {
  int width = 640, height = 400;
  bool operator==(const VideoSize&) const = default;
};

// The sizes the recorder writes.
inline constexpr VideoSize kVideoSizes[] = {{640, 400}, {1440, 1080}, {2880, 2160}};

// "WxH" to one of kVideoSizes; nothing for anything else.
std::optional<VideoSize> parseVideoSize(std::string_view text);

// The display's own frame rate, 25,175,000 / 359,200 Hz (70.086 Hz), and the sound's rate.
inline constexpr int kVideoFrameRateNum = 125'875, kVideoFrameRateDen = 1'796;
inline constexpr int kVideoAudioRate = 44'100;

}  // namespace host
