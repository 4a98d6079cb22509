// The command line of plim, as the front ends take it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/player/scaling.hpp"
#include "host/player/video_size.hpp"
#include "show/steps.hpp"

namespace host {

struct Shot {
  uint32_t ticks = 0;
  std::filesystem::path file;
};

struct Options {
  std::filesystem::path dir = ".";
  bool dirGiven = false;         // --dir was on the command line
  bool privateDir = false;       // dir is a private copy of the built-in data, removed afterwards
  std::string program = "plim";  // how plim was started (argv[0])
  bool headless = false;
  std::optional<uint32_t> seed;
  std::vector<Shot> shots;
  std::optional<std::filesystem::path> framesDir;
  bool replaceFrames = false;  // --frames may replace the frames of an earlier run
  std::optional<std::filesystem::path> wav;
  std::optional<std::filesystem::path> musicTrace;
  std::optional<std::filesystem::path> video;
  VideoFormat videoFormat;  // the default: to post as it is
  std::optional<uint32_t> escAt;
  double start = 0;
  std::optional<uint16_t> gusBase = 0x220;
  bool fullscreen = false;
  bool exitAtEnd = false;  // the window closes after the closing line instead of staying
  int scale = 0;
  Scaling scaling = Scaling::Sharp;
};

// The show's length and clock, as the show names them (show/steps.hpp).
inline constexpr double kShowSeconds = demo::kShowSeconds;
inline constexpr uint32_t kShowEndTicks = demo::kShowEndTick;
inline constexpr double kTicksPerSecond = demo::kTicksPerSecond;

// The first clock tick at or after SECONDS (0 to kShowSeconds).
inline uint32_t startTicksOf(double seconds) {
  return static_cast<uint32_t>(seconds * kTicksPerSecond + 0.999999);
}

// Exit status for a run that completed but missed a requested --shot.
inline constexpr int kShotNotTaken = 1;
// Exit status for a bad command line.
inline constexpr int kUsageError = 64;
// Exit status when there is no display to show the window on.
inline constexpr int kNoDisplay = 69;
// Exit status for a data file the demo could not read (nothing runs).
inline constexpr int kUnreadableData = 66;
// Exit status for an output or directory the front end cannot use: no output has its name and
// every earlier file is as it was.
inline constexpr int kCannotCreate = 73;
// Exit status when renaming the outputs failed half way and a name could not be put back as it
// was (the message names each); the others are as they were.
inline constexpr int kPartlyWritten = 74;
// Exit status when another run holds the demo's directory (nothing was touched).
inline constexpr int kDirectoryBusy = 75;

}  // namespace host
