// What a video of the run is made as: its frame (--video-size), its rate (--video-rate), its
// sound and its tags. The default is a file to post as it is; kExactVideo (--video-exact) is the
// archival form, the screen's own frames at its own rate with the card's samples unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct VideoSize {
  int width = 1440, height = 1080;
  bool operator==(const VideoSize&) const = default;
};

// The sizes the recorder writes.
inline constexpr VideoSize kVideoSizes[] = {{640, 400}, {1440, 1080}, {2880, 2160}};

// "WxH" to one of kVideoSizes; nothing for anything else.
std::optional<VideoSize> parseVideoSize(std::string_view text);

// The display's own frame rate, 25,175,000 / 359,200 Hz (70.086 Hz), and the sound's rate.
inline constexpr int kVideoFrameRateNum = 125'875, kVideoFrameRateDen = 1'796;
inline constexpr int kVideoAudioRate = 44'100;

// Frames a second, as a fraction.
struct VideoRate {
  int num = 60, den = 1;
  bool operator==(const VideoRate&) const = default;
};
inline constexpr VideoRate kNativeVideoRate{kVideoFrameRateNum, kVideoFrameRateDen};

// The rates the recorder writes, with their names on the command line.
inline constexpr struct {
  std::string_view name;
  VideoRate rate;
} kVideoRates[] = {{"native", kNativeVideoRate}, {"60", {60, 1}}, {"50", {50, 1}}, {"30", {30, 1}}};

std::optional<VideoRate> parseVideoRate(std::string_view text);
std::string_view videoRateName(VideoRate rate);

// Output frame k of a video at `rate` shows what the screen showed at its moment k / rate: the
// display's frame that began last at or before it (frame n begins at n / 70.086 s). No
// blending: at 60 frames a second one frame in about seven is left out, evenly spread.
int64_t nativeFrameAt(int64_t k, VideoRate rate);

struct VideoFormat {
  VideoSize size;
  VideoRate rate;
  // The sound brought to kPostedLoudness by one constant gain (at most so much that the true
  // peak stays at kPostedTruePeak); false: the card's samples as they are.
  bool levelled = true;
  bool operator==(const VideoFormat&) const = default;
};
inline constexpr VideoFormat kExactVideo{{640, 400}, kNativeVideoRate, false};
inline constexpr double kPostedLoudness = -14.0;  // LUFS, integrated, as video sites play at
inline constexpr double kPostedTruePeak = -1.0;   // dBTP

// The file's title, artist and comment.
struct VideoTags {
  std::string title, artist, comment;
};

}  // namespace host
