/*
 * Runs the demo to its end without a window and turns what the machine emits into files and
 * console output. The machine drives the work: its console, sound and frame callbacks feed the
 * writers while runDemo executes, and they share the state held in runHeadless. Helpers hand
 * errors back as text, empty for success; the first one is kept, stops the machine and decides the
 * exit status. Writers are opened before the run and finished after it, since end-screen pictures
 * may still have to be added to the video.
 */
#include "host/headless.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "demo/sequence.hpp"
#include "host/png_writer.hpp"
#include "host/screen_image.hpp"
#include "host/video_writer.hpp"
#include "host/wav_writer.hpp"
#include "pc/pit_pic.hpp"

namespace host {

namespace fs = std::filesystem;

// The flush makes each line appear at once, in step with the unbuffered progress bar on stderr. A
// string_view need not end in a null, hence fwrite with a length.
void printConsoleLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Seeds a whole day apart give the same time: 8,640,001 wraps to 1. Without a seed the config
// keeps its default timeOfDay.
pc::Config machineConfig(const Options& options) {
  pc::Config config;
  config.dir = options.dir;
  config.gusBase = options.gusBase;
  // A seed fixes the time of day the demo reads: that many hundredths after midnight.
  if (options.seed) config.timeOfDay = *options.seed % 8'640'000;
  return config;
}

namespace {

std::string checkWritableDir(const fs::path& dir, const std::string& what) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return what + " " + dir.string() + " is not a directory";
  // Creating a file needs both write and search permission on its directory.
  if (access(dir.c_str(), W_OK | X_OK) != 0)
    return what + " " + dir.string() + " cannot be written";
  return {};
}

std::string checkOutputFile(const fs::path& file, const std::string& what) {
  fs::path parent = file.parent_path();
  // A bare name such as "out.png" has an empty parent path, which means the current directory.
  if (parent.empty()) parent = ".";
  if (auto e = checkWritableDir(parent, "the directory of " + what + ","); !e.empty()) return e;
  std::error_code ec;
  if (fs::is_directory(file, ec)) return what + " " + file.string() + " is a directory";
  return {};
}

}  // namespace

std::string checkOutputs(const Options& o) {
  if (auto e = checkWritableDir(o.dir, "--dir"); !e.empty()) return e;
  for (const Shot& s : o.shots)
    if (auto e = checkOutputFile(s.file, "--shot"); !e.empty()) return e;
  if (o.framesDir) {
    std::error_code ec;
    // Creates the last path component only. An error here is not read, because the check that
    // follows reports a directory that is still absent.
    if (!fs::exists(*o.framesDir, ec)) fs::create_directory(*o.framesDir, ec);
    if (auto e = checkWritableDir(*o.framesDir, "--frames"); !e.empty()) return e;
  }
  if (o.wav)
    if (auto e = checkOutputFile(*o.wav, "--wav"); !e.empty()) return e;
  if (o.musicTrace)
    if (auto e = checkOutputFile(*o.musicTrace, "--music-trace"); !e.empty()) return e;
  if (o.video)
    if (auto e = checkOutputFile(*o.video, "--video"); !e.empty()) return e;
  return {};
}

namespace {

// Progress of a headless run on stderr: a bar on a terminal, one summary line otherwise.
class Progress {
 public:
  static constexpr double kShowSeconds = 125.0;  // the show's length

  Progress() : terminal_(isatty(2) != 0), start_(std::chrono::steady_clock::now()) {}

  // Redraws at most ten times a second, and not before the demo's clock runs. The time left
  // assumes a steady pace: at tick 455 the scene is at 25 s, a fraction of 0.2, so after 2 s of
  // real time 8 s remain. Up to 1% the estimate is too rough and shows as 0.
  void update(const pc::Monitor& mon) {
    if (!terminal_ || !mon.clockRunning) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double scene = mon.clockTicks / 18.2;
    double fraction = std::min(1.0, scene / kShowSeconds);
    double elapsed = std::chrono::duration<double>(now - start_).count();
    double left = fraction > 0.01 ? elapsed * (1 - fraction) / fraction : 0;
    draw(fraction, scene, mon.step, left);
  }

  // Before a console line: the bar ends on its own line, full once the show is over.
  void endLine(const pc::Monitor& mon) {
    if (!shown_) return;
    if (mon.step == "shutdown") draw(1.0, mon.clockTicks / 18.2, mon.step, 0);
    std::fputc('\n', stderr);
    shown_ = false;
  }

  // Off a terminal this line is the only progress output, as update() then draws nothing.
  void finish(const pc::Monitor& mon, pc::Time virtualTime) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    double played = static_cast<double>(virtualTime) / pc::kPicosPerSecond;
    if (shown_) std::fputc('\n', stderr);
    std::fprintf(stderr, "plim: %.1f s of the show (clock %u) in %.2f s, %.0f times real time\n",
                 played, mon.clockTicks, elapsed, elapsed > 0 ? played / elapsed : 0.0);
  }

 private:
  // The carriage return overwrites the previous bar, so fields have fixed widths and the step name
  // is cut or padded to 16 characters. The precisions take prefixes of two 30-character strings:
  // 0.5 gives 15 of each. The fraction must lie in 0 to 1.
  void draw(double fraction, double scene, const std::string& step, double left) {
    int filled = static_cast<int>(fraction * 30);
    std::fprintf(stderr, "\r%6.1f s %-16.16s [%.*s%.*s] %3d%%  %3.0f s left ", scene, step.c_str(),
                 filled, "##############################", 30 - filled,
                 "------------------------------", static_cast<int>(fraction * 100), left);
    shown_ = true;
  }

  // shown_ means that a bar stands on the current line without a newline after it.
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
  const uint32_t startTicks = static_cast<uint32_t>(options.start * 18.2 + 0.999999);
  // A start of 0 records from the first frame, even before the demo's clock runs. Otherwise the
  // tick is rounded up: 1 s is 18.2 ticks, so recording waits for tick 19.
  bool recording = options.start <= 0;
  Progress progress;

  // Takes any writer's result directly, since an empty text does nothing. Later errors never
  // replace the first.
  auto fail = [&](const std::string& e) {
    if (!e.empty() && failure.empty()) {
      failure = e;
      machine.requestStop();
    }
  };

  machine.onConsole([&](std::string_view line) {
    progress.endLine(machine.monitor());
    printConsoleLine(line);
  });

  WavWriter wav;
  VideoWriter video;
  if (options.wav) failure = wav.open(*options.wav);
  if (options.video && failure.empty()) failure = video.open(*options.video, options.videoSize);
  int64_t videoSamples = 0;  // stereo samples given to the video
  auto addVideoAudio = [&](std::span<const int16_t> s) {
    videoSamples += static_cast<int64_t>(s.size() / 2);
    fail(video.addAudio(s));
  };
  machine.onAudio([&](std::span<const int16_t> s, uint32_t rate) {
    // Only the frame callback sets this flag during the run, so sound starts no earlier than the
    // first recorded picture.
    if (!recording) return;
    if (options.wav) wav.append(s, rate);
    if (options.video) addVideoAudio(s);
  });

  std::FILE* trace = nullptr;
  if (options.musicTrace && failure.empty()) {
    trace = std::fopen(options.musicTrace->c_str(), "w");
    if (!trace) failure = "cannot write " + options.musicTrace->string();
    machine.monitor().musicTrace = [&trace](std::string_view line) {
      if (!trace) return;
      std::fwrite(line.data(), 1, line.size(), trace);
      std::fputc('\n', trace);
    };
  }

  ScreenImage image;
  std::vector<int16_t> silence;
  // Silence up to the pictures' time, where the machine gives no sound of its own.
  auto padAudio = [&] {
    // The total is worked out afresh from the frame count, so the rounding of single frames does
    // not add up to drift.
    int64_t due = (video.frames() * VideoWriter::kAudioRate * VideoWriter::kFrameRateDen) /
                  VideoWriter::kFrameRateNum;
    if (due <= videoSamples) return;
    silence.assign(static_cast<size_t>(2 * (due - videoSamples)), 0);
    addVideoAudio(silence);
  };
  machine.onFrame([&](const pc::Frame& frame) {
    const pc::Monitor& mon = machine.monitor();
    progress.update(mon);
    if (options.escAt && mon.clockRunning && mon.clockTicks >= *options.escAt)
      machine.keyboard().press(0x01);
    // Set before wantImage is computed, so the frame that reaches the start tick is itself
    // captured.
    if (!recording && mon.clockRunning && mon.clockTicks >= startTicks) recording = true;
    bool wantImage = recording && (options.framesDir || options.video);
    for (size_t i = 0; i < options.shots.size(); ++i)
      wantImage = wantImage ||
                  (!shotTaken[i] && mon.clockRunning && mon.clockTicks >= options.shots[i].ticks);
    if (!wantImage) return;
    screenImage(frame, image);
    for (size_t i = 0; i < options.shots.size(); ++i) {
      // A shot comes from the first frame at or after its tick, and one frame can serve several
      // shots.
      if (shotTaken[i] || !mon.clockRunning || mon.clockTicks < options.shots[i].ticks) continue;
      shotTaken[i] = true;
      fail(writeIndexedPng(options.shots[i].file, image.pixels.data(), image.width, image.height,
                           image.palette));
    }
    if (!recording) return;
    if (options.framesDir) {
      char name[32];
      // Numbers count recorded frames, so the first file is 000000.png whatever --start is.
      std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frameNumber));
      fail(writeIndexedPng(*options.framesDir / name, image.pixels.data(), image.width,
                           image.height, image.palette));
    }
    if (options.video) {
      fail(video.addFrame(image));
      // A machine without a card is silent: the sound track keeps time with the pictures.
      if (!cardPresent) padAudio();
    }
    ++frameNumber;
  });

  // An output that could not be opened ends the run here, before the demo has started.
  if (!failure.empty()) {
    std::cerr << "plim: " << failure << "\n";
    return kCannotCreate;
  }

  int status = 0;
  bool ended = false;  // the program ended by itself, not stopped by an output error
  try {
    status = demo::runDemo(machine);
    ended = true;
  } catch (const pc::MachineStopped&) {
    status = kCannotCreate;
  }
  progress.finish(machine.monitor(), machine.now());
  if (options.video && ended && recording && failure.empty()) {
    // The end of the video is what the window shows once the program has ended: the screen
    // as it was left, for as long as the window keeps it, in silence.
    screenImage(endScreen(machine).view(), image);
    // Rounds to the nearest whole frame: 1,010 ms at 60 frames a second would be 60.6, hence 61.
    const int64_t endFrames = (int64_t{kEndScreenMilliseconds} * VideoWriter::kFrameRateNum +
                               int64_t{500} * VideoWriter::kFrameRateDen) /
                              (int64_t{1000} * VideoWriter::kFrameRateDen);
    for (int64_t i = 0; i < endFrames && failure.empty(); ++i) {
      fail(video.addFrame(image));
      // Needed with a card too, because the machine has stopped and delivers no more sound.
      padAudio();
    }
  }
  // Closing flushes buffered text, so a full disk may show only now.
  if (trace && std::fclose(trace) != 0) fail("cannot write " + options.musicTrace->string());
  if (options.wav) fail(wav.finish());
  // The video gets its own name only in finish(), so after a failure none appears under the
  // requested name.
  if (options.video && failure.empty()) fail(video.finish());
  if (!failure.empty()) {
    std::cerr << "plim: " << failure << "\n";
    return kCannotCreate;
  }
  // A missed shot is only reported; the demo's exit status stands.
  for (size_t i = 0; i < options.shots.size(); ++i)
    if (!shotTaken[i])
      std::cerr << "plim: the demo ended before clock tick " << options.shots[i].ticks << "; "
                << options.shots[i].file.string() << " was not taken\n";
  return status;
}

}  // namespace host
