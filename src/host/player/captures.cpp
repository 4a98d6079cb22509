/*
 * Records a run into the files the options name and gives them their names at the end. open()
 * comes first, then frame(), audio() and traceLine() feed the outputs while the show runs,
 * endScreen() may lengthen the video, and commit() or discard() ends it. All of them report
 * through fail(), whose stored text stops later work. Sound and picture are kept level by counting
 * samples against frames. One converted image serves the shots, the frame files and the video
 * alike.
 */
#include "host/player/captures.hpp"

#include <cstdio>
#include <string>

#include "host/player/signals.hpp"
#include "show/steps.hpp"

namespace host {

VideoTags videoTags(const Options& options) {
  VideoTags tags;
  tags.title = demo::kShowTitle;
  tags.artist = demo::kShowMakers;
  std::string credits;
  for (std::string_view c : demo::kShowCredits)
    credits += (credits.empty() ? "" : ", ") + std::string(c);
  tags.comment = "\"" + tags.title + "\" by " + tags.artist + ": " + credits +
                 ". Recorded by plim " PLIM_VERSION;
  tags.comment += options.seed ? " with --seed " + std::to_string(*options.seed)
                               : " with the host's time of day (no --seed)";
  if (options.start > 0) {
    char start[32];
    std::snprintf(start, sizeof start, "%g", options.start);
    tags.comment += std::string(", --start ") + start;
  }
  if (options.escAt) tags.comment += ", --esc-at " + std::to_string(*options.escAt);
  if (!options.gusBase) tags.comment += ", --gus none";
  tags.comment += ".";
  return tags;
}

Captures::Captures(const Options& options, bool cardPresent, const Writers& writers)
    : options_(options),
      writers_(writers),
      cardPresent_(cardPresent),
      shotTaken_(options.shots.size(), false),
      shots_(options.shots.size()) {}

// Stops at the first error: each later output is opened only while no failure is recorded. Files
// opened before the error stay under their temporary names until discard() or destruction.
std::string Captures::open() {
  if (options_.wav) fail(wav_.open(*options_.wav));
  if (options_.video && failure_.empty()) {
    // The encoder's threads start with the signals held, so that they all come to plim's own.
    signals::HoldSignals hold;
    // The front end may have no video writer; the null pointer then becomes an error text here,
    // before the show has run.
    video_ = writers_.video();
    fail(video_ ? video_->open(*options_.video, options_.videoFormat, videoTags(options_))
                : "cannot write " + options_.video->string() + ": this front end writes no video");
  }
  if (options_.musicTrace && failure_.empty()) fail(trace_.open(*options_.musicTrace));
  for (size_t i = 0; i < shots_.size() && failure_.empty(); ++i)
    fail(shots_[i].open(options_.shots[i].file));
  if (options_.framesDir && failure_.empty()) fail(frames_.open(*options_.framesDir));
  return failure_;
}

// Takes the result of any step as it is, since an empty text means success. Only the first error
// is kept, so a later one that follows from it cannot hide the cause. The return value is true
// while nothing has failed.
bool Captures::fail(const std::string& error) {
  if (!error.empty() && failure_.empty()) failure_ = error;
  return failure_.empty();
}

bool Captures::frame(const pc::Frame& frame, const pc::Monitor& mon, bool playing) {
  if (!failure_.empty()) return false;
  if (playing && !cardPresent_ && (options_.wav || options_.video)) {
    // A machine without a card is silent: the sound keeps time with the pictures.
    int64_t due = ((frameNumber_ + 1) * kVideoAudioRate * kVideoFrameRateDen) / kVideoFrameRateNum;
    // The amount is the difference of two running totals, not a fixed count per frame, so rounding
    // never adds up. At 48000 samples and 70 frames a second, for example, the totals 685, 1371
    // and 2057 give 685, 686 and 686 samples. The factor 2 is for the left and right channels.
    silence_.assign(static_cast<size_t>(2 * (due - silentFrames_)), 0);
    silentFrames_ = due;
    if (options_.wav) fail(wav_.append(silence_, kVideoAudioRate));
    if (options_.video) addVideoAudio(silence_);
  }
  // Due at the tick or after it, because the clock may pass several ticks between two frames.
  // Asked twice per frame: first to learn whether an image is needed at all, then to take the
  // shot. Shots due at the same frame all get the same image.
  auto shotDue = [&](size_t i) {
    return !shotTaken_[i] && mon.clockRunning && mon.clockTicks >= options_.shots[i].ticks;
  };
  bool wantImage = playing && (options_.framesDir || options_.video);
  for (size_t i = 0; i < options_.shots.size(); ++i) wantImage = wantImage || shotDue(i);
  // Counted before the early return below, as the silence above depends on it even when no picture
  // is wanted, such as with a WAV alone.
  if (playing) ++frameNumber_;
  if (!wantImage) return failure_.empty();
  screenImage(frame, image_);
  for (size_t i = 0; i < options_.shots.size(); ++i) {
    if (!shotDue(i)) continue;
    shotTaken_[i] = true;
    fail(writers_.picture(shots_[i], image_));
  }
  // Before the play point only shots are taken; the frame files and the video begin with playing.
  if (!playing) return failure_.empty();
  if (options_.framesDir && failure_.empty())
    fail(frames_.add([&](OutputFile& f) { return writers_.picture(f, image_); }));
  if (options_.video && failure_.empty())
    fail(video_ ? video_->addFrame(image_) : "the video was never opened");
  return failure_.empty();
}

bool Captures::audio(std::span<const int16_t> stereo, uint32_t rate) {
  if (!failure_.empty()) return false;
  if (options_.wav) fail(wav_.append(stereo, rate));
  if (options_.video) addVideoAudio(stereo);
  return failure_.empty();
}

void Captures::addVideoAudio(std::span<const int16_t> stereo) {
  // The span holds left and right values in turn, so half its size is the count that
  // padVideoAudio() compares with the pictures.
  videoSamples_ += static_cast<int64_t>(stereo.size() / 2);
  fail(video_ ? video_->addAudio(stereo) : "the video was never opened");
}

void Captures::padVideoAudio() {
  if (!video_) return;
  int64_t due = (video_->frames() * kVideoAudioRate * kVideoFrameRateDen) / kVideoFrameRateNum;
  // Sound that already reaches the pictures' time, or runs past it, is left alone.
  if (due <= videoSamples_) return;
  silence_.assign(static_cast<size_t>(2 * (due - videoSamples_)), 0);
  addVideoAudio(silence_);
}

void Captures::endScreen(const pc::Frame& frame) {
  // Only a video that has begun (the play point was reached) and has not failed goes on.
  if (!video_ || video_->frames() == 0 || !failure_.empty()) return;
  screenImage(frame, image_);
  // The number of frames for the end screen's time, rounded to the nearest by adding half the
  // divisor. For example, 1010 ms at 70 frames a second is 70.7, and (70700 + 500) / 1000 gives
  // 71.
  const int64_t frames =
      (int64_t{kEndScreenMilliseconds} * kVideoFrameRateNum + int64_t{500} * kVideoFrameRateDen) /
      (int64_t{1000} * kVideoFrameRateDen);
  for (int64_t i = 0; i < frames && failure_.empty(); ++i) {
    fail(video_->addFrame(image_));
    // Padded after each picture, so sound and picture advance together instead of all the silence
    // coming at the end.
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
    // All or nothing: every output completed under its temporary name first, then all get
    // their names together, with no signal in between.
    signals::HoldSignals hold;
    if (options_.wav) fail(wav_.complete());
    if (video_ && failure_.empty()) fail(video_->complete());
    if (options_.musicTrace && failure_.empty()) fail(trace_.finish());
    // A shot the run never reached is neither finished nor staged, so no file appears under its
    // name.
    for (size_t i = 0; i < shots_.size() && failure_.empty(); ++i)
      if (shotTaken_[i]) fail(shots_[i].finish());
    Replacement replacement;
    std::vector<OutputFile*> files;
    auto stage = [&](OutputFile& f) {
      // Only a file that is complete and still waiting for its name may be renamed. This test also
      // lets trace_ be passed without asking the options.
      if (!f.pending() || f.isOpen()) return;
      replacement.add(f.temporary(), f.file());
      files.push_back(&f);
    };
    if (failure_.empty()) {
      if (options_.wav) stage(wav_.file());
      if (video_) stage(video_->file());
      stage(trace_);
      for (size_t i = 0; i < shots_.size(); ++i)
        if (shotTaken_[i]) stage(shots_[i]);
      if (options_.framesDir) fail(frames_.stage(replacement, options_.replaceFrames));
    }
    if (failure_.empty()) {
      Replacement::Outcome outcome = replacement.apply();
      if (outcome.error.empty()) {
        // Told only after every rename has succeeded; until then the files still count as
        // temporary.
        for (OutputFile* f : files) f->committed();
        frames_.committed();
        // The run has done what it was asked: a signal from here on changes nothing.
        signals::settle();
      } else {
        partlyWritten_ = !outcome.untouched;
        fail(outcome.error);
      }
    }
  }
  // Reached for an error from any time in the run, not just from this function, so a failed
  // recording leaves no temporary files behind.
  if (!failure_.empty()) discard();
  return failure_;
}

void Captures::discard() {
  wav_.discard();
  if (video_) video_->discard();
  trace_.discard();
  for (OutputFile& s : shots_) s.discard();
  frames_.discard();
}

bool Captures::reportMissedShots() const {
  bool missed = false;
  for (size_t i = 0; i < options_.shots.size(); ++i)
    if (!shotTaken_[i]) {
      std::fprintf(stderr, "plim: the demo ended before clock tick %u; %s was not taken\n",
                   options_.shots[i].ticks, options_.shots[i].file.string().c_str());
      missed = true;
    }
  return missed;
}

}  // namespace host
