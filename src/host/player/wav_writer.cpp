/*
 * Streams 16-bit stereo samples behind a blank 44-byte header, and writes the real header over it
 * once the number of frames is known. open() comes first, then append() as often as needed, then
 * finish(), or complete() where something else names the file. A failure in complete() discards
 * the output.
 */
#include "host/player/wav_writer.hpp"

#include <cerrno>
#include <cstdio>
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

std::string WavWriter::open(const std::filesystem::path& file) {
  if (auto e = out_.open(file); !e.empty()) return e;
  uint8_t header[44] = {};  // completed by finish()
  return out_.write(header, sizeof header);
}

std::string WavWriter::append(std::span<const int16_t> stereo, uint32_t rate) {
  if (!out_.isOpen()) return {};
  // The first block sets the rate for the header; the rates of later blocks are not looked at.
  if (rate_ == 0) rate_ = rate;
  frames_ += stereo.size() / 2;
  // Samples are stored little-endian, as the host keeps them.
  return out_.write(stereo.data(), stereo.size() * sizeof(int16_t));
}

std::string WavWriter::finish() {
  if (auto e = complete(); !e.empty()) return e;
  return out_.commit();
}

std::string WavWriter::complete() {
  if (!out_.isOpen()) return {};
  if (rate_ == 0) rate_ = 44100;
  // Two channels of two bytes: 100 frames give 400 data bytes and a RIFF size of 436, which leaves
  // out the file's first 8 bytes.
  uint64_t dataBytes = frames_ * 4;
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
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
  // Buffered samples may fail only at this flush; errno is read before discard() can change it.
  if (std::fflush(out_.stream()) != 0 || std::fseek(out_.stream(), 0, SEEK_SET) != 0) {
    std::string e = writeError(out_.file(), errno);
    out_.discard();
    return e;
  }
  if (auto e = out_.write(h, sizeof h); !e.empty()) {
    out_.discard();
    return e;
  }
  if (auto e = out_.finish(); !e.empty()) {
    out_.discard();
    return e;
  }
  return {};
}

}  // namespace host
