// Feeds arbitrary mesh files and view settings through the loaders and one whole frame, and
// one arbitrary triangle through the filler. The page and the texture are exact-size blocks,
// so any access outside them is caught.
//
// Input: 18 bytes of view settings (angleX, angleY, angleZ, viewDistance as 16-bit values, zoom
// as a six-byte real, centreX, centreY), one byte of flags (bit 0 the head mesh, bit 1 the
// transparent texel rule), 24 bytes of one triangle (six 16-bit corners and six texture bytes),
// then the files' contents one after the other: ppoints.dat (48 bytes), pfaces.dat (72) and
// puv.dat (96) for the object mesh, or puv2.dat (1,412) for the head. A short input gives short
// files; a missing one is not written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine3d/engine3d.hpp"
#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine3d;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int16_t int16() {
    const int low = byte();
    return static_cast<int16_t>(low | (byte() << 8));
  }
  // Writes up to count bytes to a file; writes nothing when the input has run out.
  void file(const char* name, size_t count) {
    const fs::path path = fuzzing::scratchDir() / name;
    fs::remove(path);
    if (at >= size) return;
    const size_t n = std::min(count, size - at);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(n));
    at += n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  ViewSettings view;
  view.angleX = in.int16();
  view.angleY = in.int16();
  view.angleZ = in.int16();
  view.viewDistance = in.int16();
  uint8_t zoom[6];
  for (uint8_t& b : zoom) b = in.byte();
  view.zoom = decodeReal48(zoom);
  view.centreX = in.int16();
  view.centreY = in.int16();
  const uint8_t flags = in.byte();
  const bool head = flags & 1;
  const TexelRule rule = flags & 2 ? TexelRule::ZeroTransparent : TexelRule::WriteAll;
  int16_t corners[6];
  for (int16_t& c : corners) c = in.int16();
  uint8_t texels[6];
  for (uint8_t& t : texels) t = in.byte();

  std::vector<uint8_t> page(64000, 0);
  std::vector<uint8_t> texture(kTextureBytes);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 7 + 1);

  Filler filler{page.data(), texture.data(), rule};
  fillTexturedTriangle(filler, corners[0], corners[1], corners[2], corners[3], corners[4],
                       corners[5], texels[0], texels[1], texels[2], texels[3], texels[4],
                       texels[5]);

  if (head) {
    in.file("puv2.dat", 1412);
  } else {
    in.file("ppoints.dat", 48);
    in.file("pfaces.dat", 72);
    in.file("puv.dat", 96);
  }

  pc::Config config;
  config.dir = fuzzing::scratchDir();
  config.gusBase = std::nullopt;
  pc::Machine machine(config);
  demo::bindMachine(machine);
  machine.run([&] {
    MeshEngine engine;
    allocateEngine(engine, head ? kHeadVertexCount : kObjectVertexCount,
                   head ? kHeadFaceCount : kObjectFaceCount, rule);
    if (head)
      loadHeadMesh(engine.mesh);
    else
      loadObjectMesh(engine.mesh);
    buildTrigTables(engine);
    engine.view = view;
    engine.filler.page = page.data();
    engine.filler.texture = texture.data();
    rotateMesh(engine);
    projectMesh(engine);
    drawMesh(engine);
    releaseEngine(engine);
  });
  return 0;
}
