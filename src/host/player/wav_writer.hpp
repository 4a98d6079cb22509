// 16-bit stereo WAV output, streamed. The file is written under a temporary name and gets
// its own name only when it is complete (host/outputs.hpp).
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "host/player/outputs.hpp"

namespace host {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Returns an error text, empty on success.
  std::string open(const std::filesystem::path& file);
  // Returns an error text (the first failed write, in the system's words), empty on success.
  std::string append(std::span<const int16_t> stereo, uint32_t rate);
  // Completes the header and renames the file; returns an error text, empty on success.
  std::string finish();
  // Completes the header under the temporary name (file()), for a Replacement to name it.
  std::string complete();
  OutputFile& file() { return out_; }
  // Removes the file, complete or not.
  void discard() { out_.discard(); }
  uint64_t frames() const { return frames_; }

 private:
  OutputFile out_;
  uint32_t rate_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace host
