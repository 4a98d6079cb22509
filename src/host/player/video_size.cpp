#include "host/player/video_size.hpp"

#include <string>

namespace host {

std::optional<VideoSize> parseVideoSize(std::string_view text) {
  for (const VideoSize& s : kVideoSizes)
    if (text == std::to_string(s.width) + "x" + std::to_string(s.height)) return s;
  return std::nullopt;
}

}  // namespace host
