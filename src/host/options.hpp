// The command line of plim, as the front ends take it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/scaling.hpp"

namespace host {

struct Shot {
  uint32_t ticks = 0;
  std::filesystem::path file;
};

struct Options {
  std::filesystem::path dir = ".";
  bool headless = false;
  std::optional<uint32_t> seed;
  std::vector<Shot> shots;
  std::optional<std::filesystem::path> framesDir;
  std::optional<std::filesystem::path> wav;
  std::optional<std::filesystem::path> musicTrace;
  std::optional<std::filesystem::path> video;
  std::optional<uint32_t> escAt;
  double start = 0;
  std::optional<uint16_t> gusBase = 0x220;
  bool fullscreen = false;
  int scale = 0;
  Scaling scaling = Scaling::Sharp;
};

// Exit status for a bad command line.
inline constexpr int kUsageError = 64;
// Exit status for an output or directory the front end cannot use.
inline constexpr int kCannotCreate = 73;

}  // namespace host
