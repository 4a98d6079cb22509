// MP4 output: H.264 pictures and AAC sound through libavcodec and libavformat, with the index
// at the front of the file so that players can start before they have all of it, and the
// title, artist and comment tags it is given.
//
// 640 x 400 (the archival form): each pixel of the 320 x 200 screen is a 2 x 2 block with one
// chroma sample of its own, so subsampling loses nothing, and the 720 x 400 text screen is
// filtered to 640 columns. The stream stores a pixel aspect of 5:6, so players show it at 4:3.
// 1440 x 1080 and 2880 x 2160: square pixels, the picture sharp-scaled to the largest 4:3 area
// (host/scaling.hpp), black where that leaves the frame's sides.
//
// Colours: the DAC's 6-bit components become the 8-bit values the window shows, then limited-
// range YCbCr with the matrix each size's players assume when a file says nothing (BT.601 for
// 640 x 400, BT.709 for the larger sizes); the file says so, with BT.709 primaries (sRGB's) and
// transfer (the archival form: sRGB's, as it always said).
//
// The frame rate is the display's own, 25,175,000 / 359,200 Hz, or 60, 50 or 30 frames a
// second, each frame the one on the screen at its moment. A levelled video's sound is kept
// until finish(), when its loudness is measured (EBU R 128, libebur128) and one gain applied to
// all of it; its pictures wait in a spool file beside the video meanwhile.
#pragma once
#include <cmath>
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

// The loudness of a sound and the one gain that brings it to kPostedLoudness, or less so that
// its true peak stays at kPostedTruePeak. Silence (no loudness) keeps a gain of 0 dB.
struct LoudnessMeasure {
  double loudness = -HUGE_VAL;  // LUFS, integrated
  double truePeak = -HUGE_VAL;  // dBTP
  double gain = 0;              // dB
};
// The gain as a factor; `measured` (if given) gets the figures. Interleaved stereo at `rate`.
double loudnessGain(std::span<const int16_t> stereo, int rate, LoudnessMeasure* measured);

// A levelled video's sound: the card's samples and their gain, and the file's sound decoded
// (its gain: the one applied).
struct SoundLevels {
  LoudnessMeasure card, file;
};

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
  std::string open(const std::filesystem::path& file, const VideoFormat& format = {},
                   const VideoTags& tags = {}) override;
  std::string addFrame(const ScreenImage& image) override;
  std::string addAudio(std::span<const int16_t> stereo) override;
  std::string finish() override;
  std::string complete() override;
  OutputFile& file() override;
  // Removes the file, complete or not; nothing more is written.
  void discard() override;
  int64_t frames() const override;
  // What finish() measured of a levelled video's sound, and that as a line for the user.
  const SoundLevels& levels() const;
  std::string summary() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
