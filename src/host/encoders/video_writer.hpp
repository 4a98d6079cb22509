// MP4 output: H.264 pictures and AAC sound through libavcodec and libavformat, with the index
// at the front of the file so that players can start before they have all of it.
//
// 640 x 400 (the archival form): each pixel of the 320 x 200 screen is a 2 x 2 block with one
// chroma sample of its own, so subsampling loses nothing, and the 720 x 400 text screen is
// filtered to 640 columns. The stream stores a pixel aspect of 5:6, so players show it at 4:3.
// 1440 x 1080 and 2880 x 2160: square pixels, the picture sharp-scaled to the largest 4:3 area
// (host/scaling.hpp), black where that leaves the frame's sides.
//
// Colours: the DAC's 6-bit components become the 8-bit values the window shows, then limited-
// range YCbCr with the matrix each size's players assume when a file says nothing (BT.601 for
// 640 x 400, BT.709 for the larger sizes); the file says so, with sRGB primaries and transfer.
// The frame rate is the display's own, 25,175,000 / 359,200 Hz.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/player/screen_image.hpp"
#include "host/player/writers.hpp"

namespace host {

class VideoWriter final : public VideoSink {
 public:
  static constexpr int kFrameRateNum = kVideoFrameRateNum, kFrameRateDen = kVideoFrameRateDen;
  static constexpr int kAudioRate = kVideoAudioRate;

  VideoWriter();
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Each returns an error text, empty on success. The file is written under a temporary
  // name and gets its own name only when finish() completes it.
  std::string open(const std::filesystem::path& file, VideoSize size = {}) override;
  std::string addFrame(const ScreenImage& image) override;
  std::string addAudio(std::span<const int16_t> stereo) override;
  std::string finish() override;
  std::string complete() override;
  OutputFile& file() override;
  // Removes the file, complete or not; nothing more is written.
  void discard() override;
  int64_t frames() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
