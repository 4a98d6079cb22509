// Feeds arbitrary bytes to the run-length unpacker and, as a file, to the PCX, tail and
// palette readers. The first four bytes choose the unpacking count and the tail length.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "scratch_dir.hpp"
#include "screen/pictures.hpp"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint16_t count = static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint32_t tail = static_cast<uint32_t>(data[2] | data[3] << 8);
  const uint8_t* body = data + 4;
  const size_t bodySize = size - 4;

  // Unpacking into a buffer of exactly count + 62 bytes, and into one far too small.
  std::vector<uint8_t> out(count + screen::kUnpackOverrun);
  screen::unpackPicture(body, static_cast<uint32_t>(bodySize), out.data(),
                        static_cast<uint32_t>(out.size()), count);
  std::vector<uint8_t> small(count % 97);
  screen::unpackPicture(body, static_cast<uint32_t>(bodySize), small.data(),
                        static_cast<uint32_t>(small.size()), count);

  // The same bytes as "gask.pcx", read by every file reader in turn.
  {
    std::ofstream file(fuzzing::scratchDir() / "gask.pcx", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(body), static_cast<std::streamsize>(bodySize));
  }
  pc::Config config;
  config.dir = fuzzing::scratchDir();
  pc::Machine m(config);
  demo::bindMachine(m);
  std::vector<uint8_t> packed(screen::kPcxBufferBytes), picture(screen::kPcxBufferBytes);
  std::vector<uint8_t> texture(screen::kTextureBytes), palette(screen::kPcxPaletteBytes);
  m.run([&] {
    screen::loadTexture(packed.data(), picture.data(), texture.data(), palette.data(),
                        screen::TextureColours::TimesSixteen);
    demo::endProgram(0);
  });
  std::vector<uint8_t> tailBuffer(tail);
  m.run([&] {
    screen::readFileTail("gask.pcx", tail, tailBuffer.data());
    demo::endProgram(0);
  });
  screen::Palette dac;
  m.run([&] {
    screen::readPalFile("gask.pcx", dac);
    demo::endProgram(0);
  });
  return 0;
}
