/*
 * Supplies one shared Writers that writes nothing: asking for a picture gives an error text,
 * asking for a video gives null.
 */
#include "host/player/writers.hpp"

namespace host {

namespace {

class NoWriters final : public Writers {
 public:
  std::string picture(OutputFile&, const ScreenImage&) const override {
    return "this front end writes no pictures";
  }
  std::unique_ptr<VideoSink> video() const override { return nullptr; }
};

}  // namespace

const Writers& noWriters() {
  static const NoWriters writers;
  return writers;
}

}  // namespace host
