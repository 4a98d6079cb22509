#include "host/captures.hpp"

#include <iostream>

#include "host/png_writer.hpp"

namespace host {

Captures::Captures(const Options& options, bool cardPresent)
    : options_(options), cardPresent_(cardPresent), shotTaken_(options.shots.size(), false) {}

Captures::~Captures() {
  if (trace_) std::fclose(trace_);
}

std::string Captures::open() {
  if (options_.wav) failure_ = wav_.open(*options_.wav);
  if (options_.video && failure_.empty())
    failure_ = video_.open(*options_.video, options_.videoSize);
  if (options_.musicTrace && failure_.empty()) {
    trace_ = std::fopen(options_.musicTrace->c_str(), "w");
    if (!trace_) failure_ = "cannot write " + options_.musicTrace->string();
  }
  return failure_;
}

bool Captures::fail(const std::string& error) {
  if (!error.empty() && failure_.empty()) failure_ = error;
  return failure_.empty();
}

bool Captures::frame(const pc::Frame& frame, const pc::Monitor& mon, bool playing) {
  auto shotDue = [&](size_t i) {
    return !shotTaken_[i] && mon.clockRunning && mon.clockTicks >= options_.shots[i].ticks;
  };
  bool wantImage = playing && (options_.framesDir || options_.video);
  for (size_t i = 0; i < options_.shots.size(); ++i) wantImage = wantImage || shotDue(i);
  if (!wantImage) return failure_.empty();
  screenImage(frame, image_);
  for (size_t i = 0; i < options_.shots.size(); ++i) {
    if (!shotDue(i)) continue;
    shotTaken_[i] = true;
    fail(writeIndexedPng(options_.shots[i].file, image_.pixels.data(), image_.width, image_.height,
                         image_.palette));
  }
  if (!playing) return failure_.empty();
  if (options_.framesDir) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frameNumber_));
    fail(writeIndexedPng(*options_.framesDir / name, image_.pixels.data(), image_.width,
                         image_.height, image_.palette));
  }
  if (options_.video) {
    fail(video_.addFrame(image_));
    // A machine without a card is silent: the sound track keeps time with the pictures.
    if (!cardPresent_) padVideoAudio();
  }
  ++frameNumber_;
  return failure_.empty();
}

bool Captures::audio(std::span<const int16_t> stereo, uint32_t rate) {
  if (options_.wav) wav_.append(stereo, rate);
  if (options_.video) addVideoAudio(stereo);
  return failure_.empty();
}

void Captures::addVideoAudio(std::span<const int16_t> stereo) {
  videoSamples_ += static_cast<int64_t>(stereo.size() / 2);
  fail(video_.addAudio(stereo));
}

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
  const int64_t frames = (int64_t{kEndScreenMilliseconds} * VideoWriter::kFrameRateNum +
                          int64_t{500} * VideoWriter::kFrameRateDen) /
                         (int64_t{1000} * VideoWriter::kFrameRateDen);
  for (int64_t i = 0; i < frames && failure_.empty(); ++i) {
    fail(video_.addFrame(image_));
    padVideoAudio();
  }
}

void Captures::traceLine(std::string_view line) {
  if (!trace_) return;
  std::fwrite(line.data(), 1, line.size(), trace_);
  std::fputc('\n', trace_);
}

std::string Captures::finish() {
  if (trace_) {
    if (std::fclose(trace_) != 0) fail("cannot write " + options_.musicTrace->string());
    trace_ = nullptr;
  }
  if (options_.wav) fail(wav_.finish());
  if (options_.video && failure_.empty()) fail(video_.finish());
  return failure_;
}

void Captures::reportMissedShots() const {
  for (size_t i = 0; i < options_.shots.size(); ++i)
    if (!shotTaken_[i])
      std::cerr << "plim: the demo ended before clock tick " << options_.shots[i].ticks << "; "
                << options_.shots[i].file.string() << " was not taken\n";
}

}  // namespace host
