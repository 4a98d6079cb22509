// Meshes: the object mesh from its three files, the head mesh from the built-in tables and its
// texture file, and the part's engine lists on the DOS heap.
#include <cassert>

#include "assets/assets.hpp"
#include "engine3d/engine3d.hpp"
#include "platform/platform.hpp"

namespace engine3d {

namespace {

int16_t readInt16(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}
uint16_t readUint16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// One 16-bit record from a file opened with record size 2.
uint16_t readRecord16(demo::File& file) {
  uint8_t bytes[2];
  demo::readFile(file, bytes, 1);
  return readUint16(bytes);
}

// A face that names a vertex beyond the list cannot be drawn: it would read outside the
// vertex list. Such a file is refused with the run-time error for unusable data.
void checkFace(const MeshFace& face, uint16_t vertexCount) {
  if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount)
    demo::fatalError(demo::kBadFileData);
}

}  // namespace

void loadObjectMesh(Mesh& mesh) {
  assert(mesh.vertexCount == kObjectVertexCount && mesh.faceCount == kObjectFaceCount);
  demo::File file;

  demo::openFile(file, "ppoints.dat", 2);
  for (uint16_t i = 0; i < mesh.vertexCount; ++i) {
    mesh.vertices[i].x = static_cast<int16_t>(readRecord16(file));
    mesh.vertices[i].y = static_cast<int16_t>(readRecord16(file));
    mesh.vertices[i].z = static_cast<int16_t>(readRecord16(file));
  }
  demo::closeFile(file);

  demo::openFile(file, "pfaces.dat", 2);
  for (uint16_t i = 0; i < mesh.faceCount; ++i) {
    MeshFace& face = mesh.faces[i];
    face.a = readRecord16(file);
    face.b = readRecord16(file);
    face.c = readRecord16(file);
    checkFace(face, mesh.vertexCount);
  }
  demo::closeFile(file);

  // Texture positions as reals from 0 to 1, scaled to the 136 columns of the texture; the
  // magnitude is taken after rounding. The 16-bit store keeps the low half of the integer.
  demo::openFile(file, "puv.dat", 6);
  auto readCoordinate = [&file]() -> uint16_t {
    uint8_t bytes[6];
    demo::readFile(file, bytes, 1);
    const int32_t rounded = nearest32(136.0L * decodeReal48(bytes));
    const uint32_t magnitude =
        rounded < 0 ? 0u - static_cast<uint32_t>(rounded) : static_cast<uint32_t>(rounded);
    return static_cast<uint16_t>(magnitude);
  };
  for (uint16_t i = 0; i < mesh.vertexCount; ++i) {
    mesh.texCoords[i].u = readCoordinate();
    mesh.texCoords[i].v = readCoordinate();
  }
  demo::closeFile(file);
}

void loadHeadMesh(Mesh& mesh) {
  assert(mesh.vertexCount == kHeadVertexCount && mesh.faceCount == kHeadFaceCount);
  static_assert(assets::kHeadVertexCount == kHeadVertexCount);
  static_assert(assets::kHeadFaceCount == kHeadFaceCount);

  for (uint16_t i = 0; i < mesh.vertexCount; ++i) {
    const uint8_t* p = assets::headVertices + 6 * i;
    mesh.vertices[i] = {readInt16(p), readInt16(p + 2), readInt16(p + 4)};
  }
  for (uint16_t i = 0; i < mesh.faceCount; ++i) {
    const uint8_t* p = assets::headFaces + 6 * i;
    mesh.faces[i] = {readUint16(p), readUint16(p + 2), readUint16(p + 4)};
    checkFace(mesh.faces[i], mesh.vertexCount);
  }

  demo::File file;
  demo::openFile(file, "puv2.dat", 2);
  for (uint16_t i = 0; i < mesh.vertexCount; ++i) {
    mesh.texCoords[i].u = readRecord16(file);
    mesh.texCoords[i].v = readRecord16(file);
  }
  demo::closeFile(file);
}

void allocateEngine(MeshEngine& engine, uint16_t vertexCount, uint16_t faceCount, TexelRule rule) {
  Mesh& mesh = engine.mesh;
  mesh.vertexCount = vertexCount;
  mesh.faceCount = faceCount;
  mesh.vertices = demo::allocateAs<MeshVertex>(sizeof(MeshVertex) * vertexCount);
  mesh.faces = demo::allocateAs<MeshFace>(sizeof(MeshFace) * faceCount);
  mesh.texCoords = demo::allocateAs<TexCoord>(sizeof(TexCoord) * vertexCount);
  engine.rotatedVertices = demo::allocateAs<RotatedVertex>(sizeof(RotatedVertex) * vertexCount);
  engine.screenPoints = demo::allocateAs<ScreenPoint>(sizeof(ScreenPoint) * vertexCount);
  engine.faceKeys = demo::allocateAs<int16_t>(sizeof(int16_t) * faceCount);
  engine.faceOrder = demo::allocateAs<uint16_t>(sizeof(uint16_t) * faceCount);
  engine.tables = demo::allocateAs<TrigTables>(sizeof(TrigTables));
  engine.filler.rule = rule;
}

void releaseEngine(MeshEngine& engine) {
  Mesh& mesh = engine.mesh;
  const uint32_t v = mesh.vertexCount;
  const uint32_t f = mesh.faceCount;
  demo::release(engine.tables, sizeof(TrigTables));
  demo::release(engine.faceOrder, sizeof(uint16_t) * f);
  demo::release(engine.faceKeys, sizeof(int16_t) * f);
  demo::release(engine.screenPoints, sizeof(ScreenPoint) * v);
  demo::release(engine.rotatedVertices, sizeof(RotatedVertex) * v);
  demo::release(mesh.texCoords, sizeof(TexCoord) * v);
  demo::release(mesh.faces, sizeof(MeshFace) * f);
  demo::release(mesh.vertices, sizeof(MeshVertex) * v);
  engine.tables = nullptr;
  engine.faceOrder = nullptr;
  engine.faceKeys = nullptr;
  engine.screenPoints = nullptr;
  engine.rotatedVertices = nullptr;
  mesh = Mesh{};
}

}  // namespace engine3d
