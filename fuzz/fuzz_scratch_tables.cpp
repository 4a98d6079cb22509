// Feeds arbitrary bytes as the scratch tables and the relief picture: the table reader takes
// them from their files (a short input gives short files, which must end the program), and
// the bump-map part's steps light the relief and wrap it onto the tunnel through the tables.
// Every buffer is an exact-size block, so any access outside one is caught.
//
// Input: 6 bytes of settings (light x and y as signed bytes around the centre, vOffset and
// uOffset as 16-bit values), then the relief's 4,096 bytes, then the angle and the distance
// tables of 64,000 bytes each, as far as the input goes.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "parts/bump_map_part.hpp"
#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "scratch_dir.hpp"
#include "screen/screen.hpp"
#include "tables/tables.hpp"

namespace {

namespace fs = std::filesystem;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // The next `count` bytes (fewer at the end of the input) into a file of that name.
  void file(std::string_view name, size_t count) {
    const size_t n = at < size ? std::min(count, size - at) : 0;
    std::ofstream(fuzzing::scratchDir() / std::string(name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(n));
    at += n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const int lightX = 128 + static_cast<int8_t>(in.byte());
  const int lightY = 128 + static_cast<int8_t>(in.byte());
  const uint16_t vOffset = static_cast<uint16_t>(in.byte() | in.byte() << 8);
  const uint16_t uOffset = static_cast<uint16_t>(in.byte() | in.byte() << 8);

  std::vector<uint8_t> relief(parts::bump::kReliefBytes);
  for (uint8_t& b : relief) b = in.byte();
  in.file(tables::kTunnelAngleTableFile, tables::kTableBytes);
  in.file(tables::kTunnelDistanceTableFile, tables::kTableBytes);

  pc::Config config;
  config.dir = fuzzing::scratchDir();
  config.gusBase = std::nullopt;
  pc::Machine m(config);
  demo::bindMachine(m);
  std::vector<uint8_t> angles(tables::kTableBytes), distances(tables::kTableBytes);
  std::vector<uint8_t> heights(parts::bump::kSurfaceBytes), lit(parts::bump::kSurfaceBytes);
  std::vector<uint8_t> page(screen::kPageBytes);
  m.run([&] {
    tables::readScratchTable(tables::kTunnelAngleTableFile, angles.data());
    tables::readScratchTable(tables::kTunnelDistanceTableFile, distances.data());
    parts::bump::tileRelief(relief.data(), heights.data());
    parts::bump::smoothSurface(heights.data());
    parts::bump::lightRelief(heights.data(), lightX, lightY, lit.data());
    parts::bump::drawTunnelBand(angles.data(), distances.data(), lit.data(), vOffset, uOffset,
                                page.data());
    demo::endProgram(0);
  });
  return 0;
}
