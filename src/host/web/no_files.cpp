// The page writes no files. The session's captures come with it, but the page names none of
// them, so the two writers that need host libraries (libpng, libav) are stand-ins here that
// say so should anything ever ask them.
#include "host/png_writer.hpp"
#include "host/video_writer.hpp"

namespace host {

std::string writeIndexedPng(const std::filesystem::path& file, const uint8_t*, int, int,
                            const std::array<std::array<uint8_t, 3>, 256>&) {
  return "cannot write " + file.string() + ": the web page writes no pictures";
}

std::string writeIndexedPng(OutputFile&, const uint8_t*, int, int,
                            const std::array<std::array<uint8_t, 3>, 256>&) {
  return "the web page writes no pictures";
}

struct VideoWriter::Impl {};

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

std::string VideoWriter::open(const std::filesystem::path& file, VideoSize) {
  return "cannot write " + file.string() + ": the web page writes no video";
}

std::string VideoWriter::addFrame(const ScreenImage&) {
  return "the web page writes no video";
}

std::string VideoWriter::addAudio(std::span<const int16_t>) {
  return "the web page writes no video";
}

std::string VideoWriter::finish() {
  return {};
}

int64_t VideoWriter::frames() const {
  return 0;
}

void VideoWriter::discard() {}

}  // namespace host
