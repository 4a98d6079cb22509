// The writers that need a host library (a PNG encoder, a video encoder) come from the front
// end: the player library says what it asks of them, and the captures of a session use the
// ones it is given. A front end that writes no such files gives none (noWriters()), and a
// capture that needs one then fails with words instead of writing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "host/player/outputs.hpp"
#include "host/player/screen_image.hpp"
#include "host/player/video_size.hpp"

namespace host {

// A video of the run, pictures and sound. Each call returns an error text, empty on success.
// The file is written under a temporary name and gets its own name only when finish()
// completes it (or complete() does, and a Replacement then names it with the run's other
// outputs).
class VideoSink {
 public:
  virtual ~VideoSink() = default;
  virtual std::string open(const std::filesystem::path& file, const VideoFormat& format,
                           const VideoTags& tags) = 0;
  // One frame at the display's rate (kVideoFrameRateNum / kVideoFrameRateDen); at a lower rate
  // it is in the video as often as an output frame's moment falls within its time on screen
  // (once or not at all).
  virtual std::string addFrame(const ScreenImage& image) = 0;
  // Stereo samples at kVideoAudioRate.
  virtual std::string addAudio(std::span<const int16_t> stereo) = 0;
  virtual std::string finish() = 0;
  // Completes the file under its temporary name (file()); a video that never got a frame is
  // removed instead.
  virtual std::string complete() = 0;
  virtual OutputFile& file() = 0;
  // Removes the file, complete or not; nothing more is written.
  virtual void discard() = 0;
  // The display's frames given so far.
  virtual int64_t frames() const = 0;
  // After finish(): a line for the user about the file (what its sound was brought to), or
  // nothing.
  virtual std::string summary() const { return {}; }
};

class Writers {
 public:
  virtual ~Writers() = default;
  // Writes the image as a picture file (an indexed PNG) into an open output file, which the
  // caller then commits. Returns an error text, empty on success.
  virtual std::string picture(OutputFile& out, const ScreenImage& image) const = 0;
  // A new, unopened video; null when this front end writes none.
  virtual std::unique_ptr<VideoSink> video() const = 0;
};

// The writers of a front end that writes no pictures and no video: each says so.
const Writers& noWriters();

}  // namespace host
