// 16-bit stereo WAV output, streamed. The file is written under a temporary name and gets
// its own name only when it is complete.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace host {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Returns an error text, empty on success.
  std::string open(const std::filesystem::path& file);
  void append(std::span<const int16_t> stereo, uint32_t rate);
  // Completes the header and renames the file; returns an error text, empty on success.
  std::string finish();
  bool failed() const { return failed_; }
  uint64_t frames() const { return frames_; }

 private:
  std::filesystem::path file_, partial_;
  std::FILE* f_ = nullptr;
  uint32_t rate_ = 0;
  uint64_t frames_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace host
