// MP4 output: H.264 pictures and AAC sound through libavcodec and libavformat.
//
// The picture is 640 x 400: each pixel of the 320 x 200 screen is a 2 x 2 block (one chroma
// sample each, so colours stay exact), and the text screen is drawn at its own 640 x 400. The
// stream stores a pixel aspect of 5:6, so players show it at 4:3. A larger exact picture
// (1600 x 1200, 5 x 6 per pixel) encodes about seven times slower, too slow to render the show
// far faster than it plays. The frame rate is the display's own, 25,175,000 / 359,200 Hz.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "host/screen_image.hpp"

namespace host {

class VideoWriter {
 public:
  static constexpr int kWidth = 640, kHeight = 400;
  static constexpr int kFrameRateNum = 125'875, kFrameRateDen = 1'796;  // 70.086 Hz exactly
  static constexpr int kAudioRate = 44'100;

  VideoWriter();
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Each returns an error text, empty on success. The file is written under a temporary
  // name and gets its own name only when finish() completes it.
  std::string open(const std::filesystem::path& file);
  std::string addFrame(const ScreenImage& image);
  std::string addAudio(std::span<const int16_t> stereo);
  std::string finish();
  // Removes the file, complete or not; nothing more is written.
  void discard();
  int64_t frames() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
