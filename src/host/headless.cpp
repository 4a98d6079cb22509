#include "host/headless.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "demo/sequence.hpp"
#include "host/png_writer.hpp"
#include "host/screen_image.hpp"
#include "host/wav_writer.hpp"
#include "pc/pit_pic.hpp"

namespace host {

namespace fs = std::filesystem;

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
  if (access(dir.c_str(), W_OK | X_OK) != 0) return what + " " + dir.string() + " cannot be written";
  return {};
}

std::string checkOutputFile(const fs::path& file, const std::string& what) {
  fs::path parent = file.parent_path();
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

int runHeadless(const Options& options) {
  pc::Machine machine(machineConfig(options));
  std::string failure;  // the first output error; ends the run
  std::vector<bool> shotTaken(options.shots.size(), false);
  int64_t frameNumber = 0;

  machine.onConsole([](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });

  WavWriter wav;
  if (options.wav) {
    failure = wav.open(*options.wav);
    machine.onAudio([&wav](std::span<const int16_t> s, uint32_t rate) { wav.append(s, rate); });
  }

  std::FILE* trace = nullptr;
  if (options.musicTrace) {
    trace = std::fopen(options.musicTrace->c_str(), "w");
    if (!trace) failure = "cannot write " + options.musicTrace->string();
    machine.monitor().musicTrace = [&trace](std::string_view line) {
      if (!trace) return;
      std::fwrite(line.data(), 1, line.size(), trace);
      std::fputc('\n', trace);
    };
  }

  ScreenImage image;
  machine.onFrame([&](const pc::Frame& frame) {
    const pc::Monitor& mon = machine.monitor();
    bool wantImage = options.framesDir.has_value();
    for (size_t i = 0; i < options.shots.size(); ++i)
      wantImage = wantImage || (!shotTaken[i] && mon.clockRunning && mon.clockTicks >= options.shots[i].ticks);
    if (wantImage) screenImage(frame, image);
    if (options.escAt && mon.clockRunning && mon.clockTicks >= *options.escAt)
      machine.keyboard().press(0x01);
    for (size_t i = 0; i < options.shots.size(); ++i) {
      if (shotTaken[i] || !mon.clockRunning || mon.clockTicks < options.shots[i].ticks) continue;
      shotTaken[i] = true;
      if (auto e = writeIndexedPng(options.shots[i].file, image.pixels.data(), image.width, image.height, image.palette);
          !e.empty() && failure.empty()) {
        failure = e;
        machine.requestStop();
      }
    }
    if (options.framesDir) {
      char name[32];
      std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frameNumber));
      if (auto e = writeIndexedPng(*options.framesDir / name, image.pixels.data(), image.width, image.height, image.palette);
          !e.empty() && failure.empty()) {
        failure = e;
        machine.requestStop();
      }
    }
    ++frameNumber;
  });

  if (!failure.empty()) {
    std::cerr << "plim: " << failure << "\n";
    return kCannotCreate;
  }

  int status = 0;
  try {
    status = demo::runDemo(machine);
  } catch (const pc::MachineStopped&) {
    status = kCannotCreate;
  }
  if (trace && std::fclose(trace) != 0 && failure.empty()) failure = "cannot write the music trace";
  if (options.wav) {
    if (auto e = wav.finish(); !e.empty() && failure.empty()) failure = e;
  }
  if (!failure.empty()) {
    std::cerr << "plim: " << failure << "\n";
    return kCannotCreate;
  }
  for (size_t i = 0; i < options.shots.size(); ++i)
    if (!shotTaken[i])
      std::cerr << "plim: the demo ended before clock tick " << options.shots[i].ticks << "; "
                << options.shots[i].file.string() << " was not taken\n";
  return status;
}

}  // namespace host
