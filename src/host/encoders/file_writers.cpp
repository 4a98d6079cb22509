/*
 * Puts the PNG and MP4 encoders behind the Writers interface, through one object without state
 * that is made on first use and then shared by callers.
 */
#include "host/encoders/file_writers.hpp"

#include "host/encoders/png_writer.hpp"
#include "host/encoders/video_writer.hpp"

namespace host {

namespace {

class FileWriters final : public Writers {
 public:
  std::string picture(OutputFile& out, const ScreenImage& image) const override {
    return writeIndexedPng(out, image.pixels.data(), image.width, image.height, image.palette);
  }
  std::unique_ptr<VideoSink> video() const override { return std::make_unique<VideoWriter>(); }
};

}  // namespace

const Writers& fileWriters() {
  static const FileWriters writers;
  return writers;
}

}  // namespace host
