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
  if (options_.video && failure_.empty()) failure_ = video_.open(*options_.video);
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
    if (!cardPresent_) {
      // A machine without a card is silent: the sound track keeps time with the pictures.
      int64_t due = (video_.frames() * VideoWriter::kAudioRate * VideoWriter::kFrameRateDen) /
                    VideoWriter::kFrameRateNum;
      silence_.assign(static_cast<size_t>(2 * (due - silentFrames_)), 0);
      silentFrames_ = due;
      fail(video_.addAudio(silence_));
    }
  }
  ++frameNumber_;
  return failure_.empty();
}

bool Captures::audio(std::span<const int16_t> stereo, uint32_t rate) {
  if (options_.wav) wav_.append(stereo, rate);
  if (options_.video) fail(video_.addAudio(stereo));
  return failure_.empty();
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
