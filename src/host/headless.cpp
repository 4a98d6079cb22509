#include "host/headless.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "demo/sequence.hpp"
#include "host/outputs.hpp"
#include "host/png_writer.hpp"
#include "host/run_dir.hpp"
#include "host/screen_image.hpp"
#include "host/signals.hpp"
#include "host/video_writer.hpp"
#include "host/wav_writer.hpp"
#include "pc/pit_pic.hpp"

namespace host {

namespace fs = std::filesystem;

int printConsoleLine(std::string_view line) {
  bool ok = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
  ok = std::fputc('\n', stdout) != EOF && ok;
  ok = std::fflush(stdout) == 0 && ok;
  if (ok) return 0;
  int err = errno ? errno : EIO;
  std::clearerr(stdout);
  return err;
}

pc::Config machineConfig(const Options& options) {
  pc::Config config;
  config.dir = options.dir;
  config.gusBase = options.gusBase;
  // A seed fixes the time of day the demo reads: that many hundredths after midnight.
  if (options.seed) config.timeOfDay = *options.seed % 8'640'000;
  return config;
}

namespace {

// Progress of a headless run on stderr: a bar on a terminal, one summary line otherwise.
class Progress {
 public:
  Progress() : terminal_(isatty(2) != 0), start_(std::chrono::steady_clock::now()) {}

  void update(const pc::Monitor& mon) {
    if (!terminal_ || !mon.clockRunning) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double scene = mon.clockTicks / 18.2;
    double fraction = std::min(1.0, scene / kShowSeconds);
    double elapsed = std::chrono::duration<double>(now - start_).count();
    double left = fraction > 0.01 ? elapsed * (1 - fraction) / fraction : 0;
    int filled = static_cast<int>(fraction * 30);
    std::fprintf(stderr, "\r%6.1f s %-16.16s [%.*s%.*s] %3d%%  %3.0f s left ", scene,
                 mon.step.c_str(), filled, "##############################", 30 - filled,
                 "------------------------------", static_cast<int>(fraction * 100), left);
    shown_ = true;
  }

  void finish(const pc::Monitor& mon, pc::Time virtualTime) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    double played = static_cast<double>(virtualTime) / pc::kPicosPerSecond;
    if (shown_) std::fputc('\n', stderr);
    std::fprintf(stderr, "plim: %.1f s of the show (clock %u) in %.2f s, %.0f times real time\n",
                 played, mon.clockTicks, elapsed, elapsed > 0 ? played / elapsed : 0.0);
  }

 private:
  bool terminal_, shown_ = false;
  std::chrono::steady_clock::time_point start_, last_{};
};

}  // namespace

int runHeadless(const Options& options) {
  pc::Machine machine(machineConfig(options));
  std::string failure;  // the first output error; ends the run
  std::vector<bool> shotTaken(options.shots.size(), false);
  int64_t frameNumber = 0;
  const bool cardPresent = machine.gus() != nullptr;
  // Captures (frames, sound, video) begin at --start; shots follow the clock alone.
  const uint32_t startTicks = startTicksOf(options.start);
  bool recording = options.start <= 0;
  Progress progress;

  auto fail = [&](const std::string& e) {
    if (!e.empty() && failure.empty()) {
      failure = e;
      machine.requestStop();
    }
  };

  machine.onConsole([&](std::string_view line) {
    if (int err = printConsoleLine(line))
      fail("cannot write the standard output: " + std::string(std::strerror(err)));
  });

  // Every output is opened (under its temporary name) before the show.
  WavWriter wav;
  VideoWriter video;
  OutputFile trace;
  std::vector<OutputFile> shotFiles(options.shots.size());
  FrameFiles frames;
  if (options.wav) fail(wav.open(*options.wav));
  if (options.video && failure.empty()) {
    // The encoder's threads start with the signals held, so every signal comes to this one.
    signals::HoldSignals hold;
    fail(video.open(*options.video));
  }
  if (options.musicTrace && failure.empty()) {
    fail(trace.open(*options.musicTrace));
    machine.monitor().musicTrace = [&](std::string_view line) {
      if (!trace.isOpen()) return;
      std::string text(line);
      text += '\n';
      fail(trace.write(text.data(), text.size()));
    };
  }
  for (size_t i = 0; i < options.shots.size() && failure.empty(); ++i)
    fail(shotFiles[i].open(options.shots[i].file));
  if (options.framesDir && failure.empty()) fail(frames.open(*options.framesDir));

  machine.onAudio([&](std::span<const int16_t> s, uint32_t rate) {
    if (!recording) return;
    if (options.wav) fail(wav.append(s, rate));
    if (options.video) fail(video.addAudio(s));
  });

  ScreenImage image;
  std::vector<int16_t> silence;
  int64_t silentFrames = 0;
  machine.onFrame([&](const pc::Frame& frame) {
    const pc::Monitor& mon = machine.monitor();
    progress.update(mon);
    if (options.escAt && mon.clockRunning && mon.clockTicks >= *options.escAt)
      machine.keyboard().press(0x01);
    if (!recording && mon.clockRunning && mon.clockTicks >= startTicks) recording = true;
    if (recording && !cardPresent && (options.wav || options.video)) {
      // A machine without a card is silent: the sound keeps time with the pictures.
      int64_t due = ((frameNumber + 1) * VideoWriter::kAudioRate * VideoWriter::kFrameRateDen) /
                    VideoWriter::kFrameRateNum;
      silence.assign(static_cast<size_t>(2 * (due - silentFrames)), 0);
      silentFrames = due;
      if (options.wav) fail(wav.append(silence, VideoWriter::kAudioRate));
      if (options.video) fail(video.addAudio(silence));
    }
    bool wantImage = recording && (options.framesDir || options.video);
    for (size_t i = 0; i < options.shots.size(); ++i)
      wantImage = wantImage ||
                  (!shotTaken[i] && mon.clockRunning && mon.clockTicks >= options.shots[i].ticks);
    if (wantImage) {
      screenImage(frame, image);
      for (size_t i = 0; i < options.shots.size(); ++i) {
        if (shotTaken[i] || !mon.clockRunning || mon.clockTicks < options.shots[i].ticks) continue;
        shotTaken[i] = true;
        fail(writeIndexedPng(shotFiles[i], image.pixels.data(), image.width, image.height,
                             image.palette));
      }
      if (recording && options.framesDir)
        fail(frames.add([&](OutputFile& f) {
          return writeIndexedPng(f, image.pixels.data(), image.width, image.height, image.palette);
        }));
      if (recording && options.video) fail(video.addFrame(image));
    }
    if (recording) ++frameNumber;
  });

  if (!failure.empty()) {
    std::cerr << "plim: " << failure << "\n";
    return kCannotCreate;
  }

  int status = 0;
  signals::setMachine(&machine);
  try {
    status = demo::runDemo(machine);
  } catch (const pc::MachineStopped&) {
    status = kCannotCreate;
  }
  signals::setMachine(nullptr);
  progress.finish(machine.monitor(), machine.now());
  if (signals::received()) return status;  // the outputs remove their temporary files
  noteFatalStop(machine, status, options.dir);
  if (!failure.empty()) {
    std::cerr << "plim: " << failure << "\n";
    return kCannotCreate;
  }
  if (status != 0) return status;  // a failed run names no output

  {
    // All or nothing: the outputs get their names together, with no signal in between.
    signals::HoldSignals hold;
    if (signals::received()) return status;
    if (options.wav) fail(wav.finish());
    if (options.video && failure.empty()) fail(video.finish());
    if (options.musicTrace && failure.empty()) fail(trace.commit());
    for (size_t i = 0; i < options.shots.size() && failure.empty(); ++i)
      if (shotTaken[i]) fail(shotFiles[i].commit());
    if (options.framesDir && failure.empty()) fail(frames.commit());
  }
  if (!failure.empty()) {
    std::cerr << "plim: " << failure << "\n";
    return kCannotCreate;
  }
  for (size_t i = 0; i < options.shots.size(); ++i)
    if (!shotTaken[i]) {
      std::cerr << "plim: the demo ended before clock tick " << options.shots[i].ticks << "; "
                << options.shots[i].file.string() << " was not taken\n";
      status = kShotNotTaken;
    }
  return status;
}

}  // namespace host
