// The recordings a session makes of a run, as the command line names them: shots at clock
// ticks, every frame as PNG, the card's sound as WAV, the whole run as video, and the music
// trace. Frames and sound are recorded from the play point on; shots and the trace follow the
// demo clock alone. The first error ends the recording (and the session stops the run).
//
// Every file is opened under a hidden temporary name before the show (host/outputs.hpp); all
// get their names together by commit(), after a run that completed; discard() (or destruction)
// removes them.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/player/options.hpp"
#include "host/player/outputs.hpp"
#include "host/player/screen_image.hpp"
#include "host/player/wav_writer.hpp"
#include "host/player/writers.hpp"
#include "pc/machine.hpp"

namespace host {

// The title, artist and comment of a video of the run: the show's title and makers, its credits,
// plim's version and what of the command line shapes the run (the seed, --start, --esc-at, no
// card).
VideoTags videoTags(const Options& options);

class Captures {
 public:
  // The pictures and the video are written by `writers`, the front end's.
  Captures(const Options& options, bool cardPresent, const Writers& writers);
  Captures(const Captures&) = delete;
  Captures& operator=(const Captures&) = delete;

  // Opens the output files; an error text, empty when all opened.
  std::string open();
  bool wantsTrace() const { return trace_.isOpen(); }

  // Each gives false once a capture has failed.
  bool frame(const pc::Frame& frame, const pc::Monitor& monitor, bool playing);
  bool audio(std::span<const int16_t> stereo, uint32_t rate);
  void traceLine(std::string_view line);
  // The program has ended: the video goes on with the screen as it was left (`frame`), for
  // as long as the window shows it, in silence.
  void endScreen(const pc::Frame& frame);
  // Records an error from elsewhere (the console) as the recording's; false when there is one.
  bool fail(const std::string& error);

  // Completes the files and gives them their names, all or none (host/outputs.hpp); the first
  // error of the whole recording, empty when there was none. After an error no output has its
  // name and every earlier file is as it was, unless partlyWritten().
  std::string commit();
  // A rename failed and some names could not be put back (the error names them).
  bool partlyWritten() const { return partlyWritten_; }
  // Removes every file of the recording.
  void discard();
  // Says on stderr which shots the run never reached; true when there was one.
  bool reportMissedShots() const;
  const std::string& failure() const { return failure_; }
  // After commit(): what the video says of itself, or nothing.
  std::string videoSummary() const { return video_ ? video_->summary() : std::string{}; }

 private:
  // Silence up to the pictures' time, where the machine gives no sound of its own.
  void padVideoAudio();
  void addVideoAudio(std::span<const int16_t> stereo);

  const Options& options_;
  const Writers& writers_;
  bool cardPresent_;
  std::string failure_;
  bool partlyWritten_ = false;
  std::vector<bool> shotTaken_;
  std::vector<OutputFile> shots_;
  int64_t frameNumber_ = 0;
  WavWriter wav_;
  std::unique_ptr<VideoSink> video_;  // when the options name a video
  OutputFile trace_;
  FrameFiles frames_;
  ScreenImage image_;
  std::vector<int16_t> silence_;
  int64_t silentFrames_ = 0;
  int64_t videoSamples_ = 0;  // stereo samples given to the video
};

}  // namespace host
