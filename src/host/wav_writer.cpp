/*
 * Streams 16-bit stereo samples into a .part file behind 44 zero bytes, then seeks back to write
 * the real header once the length is known and renames the file into place. The calls run open,
 * append as often as needed, finish. A failed write in append is only remembered and comes out as
 * the error text of finish.
 */
#include "host/wav_writer.hpp"

#include <cerrno>
#include <cstring>

namespace host {

namespace {
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

// f_ is still set here only when finish() has not run, so what gets deleted is an incomplete file.
WavWriter::~WavWriter() {
  if (f_) {
    std::fclose(f_);
    std::remove(partial_.c_str());
  }
}

std::string WavWriter::open(const std::filesystem::path& file) {
  file_ = file;
  partial_ = file;
  partial_ += ".part";
  f_ = std::fopen(partial_.c_str(), "wb");
  if (!f_) return "cannot write " + file.string() + ": " + std::strerror(errno);
  uint8_t header[44] = {};
  if (std::fwrite(header, 1, 44, f_) != 44) return "cannot write " + file.string();
  return {};
}

void WavWriter::append(std::span<const int16_t> stereo, uint32_t rate) {
  if (!f_ || failed_) return;
  // The first block sets the rate for the header; the rate of later blocks is ignored.
  if (rate_ == 0) rate_ = rate;
  // Samples are stored little-endian, as the host keeps them.
  size_t n = std::fwrite(stereo.data(), sizeof(int16_t), stereo.size(), f_);
  if (n != stereo.size()) {
    failed_ = true;
    error_ = errno;
  }
  frames_ += stereo.size() / 2;
}

std::string WavWriter::finish() {
  if (!f_) return {};
  if (rate_ == 0) rate_ = 44100;
  uint64_t dataBytes = frames_ * 4;
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it is 36 plus the samples. One frame of 4
  // bytes gives 40 here and 4 in the data chunk.
  put32(h + 4, static_cast<uint32_t>(36 + dataBytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 2);
  put32(h + 24, rate_);
  put32(h + 28, rate_ * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, static_cast<uint32_t>(dataBytes));
  bool ok = !failed_ && std::fseek(f_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, 44, f_) == 44;
  ok = std::fflush(f_) == 0 && ok;
  // errno is saved before fclose and remove can change it.
  if (!ok && error_ == 0) error_ = errno;
  ok = std::fclose(f_) == 0 && ok;
  f_ = nullptr;
  if (!ok || std::rename(partial_.c_str(), file_.c_str()) != 0) {
    std::remove(partial_.c_str());
    return "cannot write " + file_.string() + ": " + std::strerror(error_ ? error_ : errno);
  }
  return {};
}

}  // namespace host
