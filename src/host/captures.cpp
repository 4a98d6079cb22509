/*
 * Feeds the emulated pictures, sound and trace lines to the outputs the options ask for. Calls run
 * from open() through frame(), audio() and traceLine(), then endScreen() if the video is to hold
 * its last picture, to commit(), which finishes the outputs or discards them. Every step shares
 * failure_: the first error stays there and stops later output.
 */
#include "host/captures.hpp"

#include <iostream>

#include "host/png_writer.hpp"
#include "host/signals.hpp"

namespace host {

// shotTaken_ and shots_ run parallel to options.shots, so one index serves all three.
Captures::Captures(const Options& options, bool cardPresent)
    : options_(options),
      cardPresent_(cardPresent),
      shotTaken_(options.shots.size(), false),
      shots_(options.shots.size()) {}

std::string Captures::open() {
  if (options_.wav) fail(wav_.open(*options_.wav));
  if (options_.video && failure_.empty()) {
    // The encoder's threads start with the signals held, so that they all come to plim's own.
    signals::HoldSignals hold;
    fail(video_.open(*options_.video, options_.videoSize));
  }
  if (options_.musicTrace && failure_.empty()) fail(trace_.open(*options_.musicTrace));
  for (size_t i = 0; i < shots_.size() && failure_.empty(); ++i)
    fail(shots_[i].open(options_.shots[i].file));
  if (options_.framesDir && failure_.empty()) fail(frames_.open(*options_.framesDir));
  return failure_;
}

// Takes the error text of any step, empty for success, and keeps only the first. The result is
// true while nothing has failed, including earlier steps.
bool Captures::fail(const std::string& error) {
  if (!error.empty() && failure_.empty()) failure_ = error;
  return failure_.empty();
}

bool Captures::frame(const pc::Frame& frame, const pc::Monitor& mon, bool playing) {
  if (!failure_.empty()) return false;
  if (playing && !cardPresent_ && (options_.wav || options_.video)) {
    // A machine without a card is silent: the sound keeps time with the pictures.
    int64_t due = ((frameNumber_ + 1) * VideoWriter::kAudioRate * VideoWriter::kFrameRateDen) /
                  VideoWriter::kFrameRateNum;
    silence_.assign(static_cast<size_t>(2 * (due - silentFrames_)), 0);
    silentFrames_ = due;
    if (options_.wav) fail(wav_.append(silence_, VideoWriter::kAudioRate));
    if (options_.video) addVideoAudio(silence_);
  }
  // A shot falls due on the first frame at or past its tick, so a tick that falls between frames
  // is not lost.
  auto shotDue = [&](size_t i) {
    return !shotTaken_[i] && mon.clockRunning && mon.clockTicks >= options_.shots[i].ticks;
  };
  bool wantImage = playing && (options_.framesDir || options_.video);
  for (size_t i = 0; i < options_.shots.size(); ++i) wantImage = wantImage || shotDue(i);
  if (playing) ++frameNumber_;
  // Converting the screen is skipped when no output needs this picture.
  if (!wantImage) return failure_.empty();
  screenImage(frame, image_);
  for (size_t i = 0; i < options_.shots.size(); ++i) {
    if (!shotDue(i)) continue;
    shotTaken_[i] = true;
    fail(writeIndexedPng(shots_[i], image_.pixels.data(), image_.width, image_.height,
                         image_.palette));
  }
  // Shots follow the clock alone; the frame files and the video take pictures only while playing.
  if (!playing) return failure_.empty();
  if (options_.framesDir && failure_.empty())
    fail(frames_.add([&](OutputFile& f) {
      return writeIndexedPng(f, image_.pixels.data(), image_.width, image_.height, image_.palette);
    }));
  if (options_.video && failure_.empty()) fail(video_.addFrame(image_));
  return failure_.empty();
}

bool Captures::audio(std::span<const int16_t> stereo, uint32_t rate) {
  if (!failure_.empty()) return false;
  if (options_.wav) fail(wav_.append(stereo, rate));
  if (options_.video) addVideoAudio(stereo);
  return failure_.empty();
}

void Captures::addVideoAudio(std::span<const int16_t> stereo) {
  videoSamples_ += static_cast<int64_t>(stereo.size() / 2);
  fail(video_.addAudio(stereo));
}

// Adds silence until the sound is as long as the pictures; sound already ahead is left alone.
void Captures::padVideoAudio() {
  int64_t due = (video_.frames() * VideoWriter::kAudioRate * VideoWriter::kFrameRateDen) /
                VideoWriter::kFrameRateNum;
  if (due <= videoSamples_) return;
  silence_.assign(static_cast<size_t>(2 * (due - videoSamples_)), 0);
  addVideoAudio(silence_);
}

void Captures::endScreen(const pc::Frame& frame) {
  // Only a video that has begun (the play point was reached) and has not failed goes on.
  if (!options_.video || video_.frames() == 0 || !failure_.empty()) return;
  screenImage(frame, image_);
  // Adding half the divisor rounds to the nearest frame: 1510 ms at 70 frames a second is 105.7,
  // giving 106.
  const int64_t frames = (int64_t{kEndScreenMilliseconds} * VideoWriter::kFrameRateNum +
                          int64_t{500} * VideoWriter::kFrameRateDen) /
                         (int64_t{1000} * VideoWriter::kFrameRateDen);
  for (int64_t i = 0; i < frames && failure_.empty(); ++i) {
    fail(video_.addFrame(image_));
    padVideoAudio();
  }
}

void Captures::traceLine(std::string_view line) {
  if (!trace_.isOpen() || !failure_.empty()) return;
  std::string text(line);
  text += '\n';
  fail(trace_.write(text.data(), text.size()));
}

std::string Captures::commit() {
  if (failure_.empty()) {
    // All or nothing: the outputs get their names together, with no signal in between.
    signals::HoldSignals hold;
    if (options_.wav) fail(wav_.finish());
    if (options_.video && failure_.empty()) fail(video_.finish());
    if (options_.musicTrace && failure_.empty()) fail(trace_.commit());
    for (size_t i = 0; i < shots_.size() && failure_.empty(); ++i)
      if (shotTaken_[i]) fail(shots_[i].commit());
    if (options_.framesDir && failure_.empty()) fail(frames_.commit());
  }
  // Reached by an earlier failure as well as one while finishing, and discards every output, those
  // already finished included.
  if (!failure_.empty()) discard();
  return failure_;
}

void Captures::discard() {
  wav_.discard();
  video_.discard();
  trace_.discard();
  for (OutputFile& s : shots_) s.discard();
  frames_.discard();
}

// A missed shot is reported but leaves failure_ untouched.
bool Captures::reportMissedShots() const {
  bool missed = false;
  for (size_t i = 0; i < options_.shots.size(); ++i)
    if (!shotTaken_[i]) {
      std::cerr << "plim: the demo ended before clock tick " << options_.shots[i].ticks << "; "
                << options_.shots[i].file.string() << " was not taken\n";
      missed = true;
    }
  return missed;
}

}  // namespace host
