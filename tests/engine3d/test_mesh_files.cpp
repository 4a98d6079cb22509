// The mesh files, the built-in head and the engine's blocks on the DOS heap, run on the
// emulated PC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine3d/engine3d.hpp"
#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "support/bound_machine.hpp"

namespace engine3d {
namespace {

namespace fs = std::filesystem;

// Each test writes small mesh files into a directory of its own, runs the loaders on an emulated
// machine whose drive is that directory, and checks the loaded tables or the exit code. SetUp
// fills the byte buffers with a valid cube, a test alters some bytes, writeAll puts them on disk,
// and run allocates an engine, hands it to the test's body and releases it. A buffer changed after
// writeAll has no effect until it is written again. Words are stored low byte first, so -10
// becomes F6 FF.
void put16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

class MeshFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and test name keep tests running at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() /
           ("plim_mesh_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A cube of side 20 about the origin and its twelve faces.
    for (int i = 0; i < 8; ++i) {
      // Bits 0, 1 and 2 of the vertex number choose the signs of x, y and z: vertex 5 (binary 101)
      // is (10, -10, 10).
      put16(points_, i & 1 ? 10 : -10);
      put16(points_, i & 2 ? 10 : -10);
      put16(points_, i & 4 ? 10 : -10);
    }
    const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                              {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (const auto& f : faces)
      for (int k : f) put16(faces_, k);
    // Eight vertices with a u and a v of six bytes each make 96 bytes.
    for (int i = 0; i < 16; ++i) setUv(i, 0.0L);
    // Two words for each of 353 vertices; each word holds its own position, so a misplaced read
    // shows up as a wrong number.
    for (int i = 0; i < 706; ++i) put16(uv2_, i);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Even indexes are u and odd ones v, so vertex n has 2n and 2n + 1. Growing only a shorter
  // buffer keeps the values set before.
  void setUv(int index, long double value) {
    if (uv_.size() < 96) uv_.resize(96);
    ASSERT_TRUE(encodeReal48(value, uv_.data() + 6 * index));
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // machine opens the file.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void writeAll() {
    write("ppoints.dat", points_);
    write("pfaces.dat", faces_);
    write("puv.dat", uv_);
    write("puv2.dat", uv2_);
  }
  // Runs body on a fresh machine with the engine allocated; gives the exit code.
  int run(uint16_t vertices, uint16_t faces, const std::function<void(MeshEngine&)>& body) {
    testing_support::BoundMachine<> m(config());
    const int exitCode = m.run([&] {
      MeshEngine e;
      allocateEngine(e, vertices, faces, TexelRule::ZeroTransparent);
      body(e);
      releaseEngine(e);
    });
    // Lines are added to those of earlier runs; a test that looks at one run's output clears
    // console_ first.
    console_.insert(console_.end(), m.console.begin(), m.console.end());
    return exitCode;
  }

  pc::Config config() const {
    pc::Config c;
    c.dir = dir_;
    return c;
  }

  fs::path dir_;
  std::vector<uint8_t> points_, faces_, uv_, uv2_;
  std::vector<std::string> console_;
};

TEST_F(MeshFiles, ObjectMeshReadsItsThreeFiles) {
  // The loader scales by 136 and drops the sign: 0.01 gives 1.36, stored as 1, and -0.5 gives 68.
  // The last value gives 300, so positions above 136 are not clamped.
  const long double values[] = {0.01L, -0.5L, 1.0L, 0.5L, 0.0L, 0.0625L, 0.75L, 300.0L / 136};
  for (int i = 0; i < 8; ++i) setUv(2 * i, values[i]);
  setUv(1, 0.25L);
  setUv(3, 0.1875L);  // 25.5 and 8.5 (vertex 5) are ties: to the even integer
  points_.resize(points_.size() + 10, 0x77);  // bytes after the records are not read
  faces_.resize(faces_.size() + 10, 0x77);
  uv_.resize(uv_.size() + 12, 0x77);
  writeAll();
  EXPECT_EQ(run(8, 12,
                [](MeshEngine& e) {
                  loadObjectMesh(e.mesh);
                  EXPECT_EQ(e.mesh.vertices[0].x, -10);
                  EXPECT_EQ(e.mesh.vertices[7].z, 10);
                  EXPECT_EQ(e.mesh.vertices[5].y, -10);
                  EXPECT_EQ(e.mesh.faces[11].a, 1);
                  EXPECT_EQ(e.mesh.faces[11].c, 3);
                  const uint16_t expected[] = {1, 68, 136, 68, 0, 8, 102, 300};
                  for (int i = 0; i < 8; ++i) EXPECT_EQ(e.mesh.texCoords[i].u, expected[i]) << i;
                  EXPECT_EQ(e.mesh.texCoords[0].v, 34);
                  EXPECT_EQ(e.mesh.texCoords[1].v, 26);
                }),
            0);
}

TEST_F(MeshFiles, AFaceIndexBeyondTheVerticesIsRefused) {
  // 8 is the first number past vertices 0 to 7; 0xFFFF would pass an upper limit check as -1 if it
  // were compared as signed.
  for (int bad : {8, 0xFFFF}) {
    // Second index of the last face, at six bytes a face, so a check that stops early misses it.
    faces_[6 * 11 + 2] = static_cast<uint8_t>(bad & 0xFF);
    faces_[6 * 11 + 3] = static_cast<uint8_t>(bad >> 8);
    writeAll();
    console_.clear();
    EXPECT_EQ(run(8, 12, [](MeshEngine& e) { loadObjectMesh(e.mesh); }), demo::kBadFileData);
    ASSERT_FALSE(console_.empty());
    EXPECT_EQ(console_.back().rfind("Runtime error 106 at ", 0), 0u) << console_.back();
  }
}

TEST_F(MeshFiles, MissingAndShortFilesEndWithTheRuntimeError) {
  struct Case {
    std::string file;
    size_t keep;  // bytes kept; SIZE_MAX: the file is missing
    int code;
  };
  // The kept sizes are one byte short of the full 72 (12 faces of 6 bytes) and 96.
  const Case cases[] = {{"ppoints.dat", SIZE_MAX, demo::kFileNotFound},
                        {"pfaces.dat", 71, demo::kDiskReadError},
                        {"puv.dat", 95, demo::kDiskReadError},
                        {"puv.dat", SIZE_MAX, demo::kFileNotFound}};
  for (const Case& c : cases) {
    // Restores the file that the case before removed or cut.
    writeAll();
    if (c.keep == SIZE_MAX) {
      fs::remove(dir_ / c.file);
    } else {
      fs::resize_file(dir_ / c.file, c.keep);
    }
    EXPECT_EQ(run(8, 12, [](MeshEngine& e) { loadObjectMesh(e.mesh); }), c.code) << c.file;
  }
}

TEST_F(MeshFiles, HeadMeshTakesTheBuiltInTablesAndTexturePositionsAsStored) {
  uv2_[0] = 44;  // u of vertex 0 = 300: only its low byte, 44, addresses the texture
  // uv2_ holds bytes, so this is the high byte of the same word: 1 * 256 + 44 = 300. The next
  // word, v, keeps its 1 from SetUp.
  uv2_[1] = 1;
  writeAll();
  EXPECT_EQ(run(353, 687,
                [](MeshEngine& e) {
                  loadHeadMesh(e.mesh);
                  EXPECT_EQ(e.mesh.texCoords[0].u, 300);
                  EXPECT_EQ(e.mesh.texCoords[0].v, 1);
                  EXPECT_EQ(e.mesh.texCoords[352].v, 705);
                  for (int i = 0; i < 687; ++i) {
                    ASSERT_LT(e.mesh.faces[i].a, 353);
                    ASSERT_LT(e.mesh.faces[i].b, 353);
                    ASSERT_LT(e.mesh.faces[i].c, 353);
                  }
                }),
            0);
  fs::remove(dir_ / "puv2.dat");
  EXPECT_EQ(run(353, 687, [](MeshEngine& e) { loadHeadMesh(e.mesh); }), demo::kFileNotFound);
}

TEST_F(MeshFiles, EngineBlocksComeFromTheHeapAndGoBack) {
  writeAll();
  // run() would allocate before the body and release after it, leaving no place to measure the
  // heap on either side.
  testing_support::BoundMachine<> m(config());
  EXPECT_EQ(m.run([&] {
    const uint32_t before = demo::largestFreeBlock();
    MeshEngine e;
    allocateEngine(e, 8, 12, TexelRule::ZeroTransparent);
    EXPECT_LT(demo::largestFreeBlock(), before);
    EXPECT_EQ(e.filler.rule, TexelRule::ZeroTransparent);
    releaseEngine(e);
    EXPECT_EQ(demo::largestFreeBlock(), before);
    EXPECT_EQ(e.mesh.vertices, nullptr);
  }),
            0);
}

TEST_F(MeshFiles, ObjectFrameDrawsTheLoadedMesh) {
  for (int i = 0; i < 16; ++i) setUv(i, (i % 4) * 0.25L);
  // Every vertex below model y = 1, so that its depth stays in front of the eye at distance 1.
  for (int i = 0; i < 8; ++i) {
    // With angleX at 90 model y becomes the depth, and the divisor is distance minus depth: 1 for
    // y = 0 and 21 for y = -20. The cube's usual y = 10 would give -9, behind the eye.
    const int y = i & 2 ? 0 : -20;
    points_[6 * i + 2] = static_cast<uint8_t>(y & 0xFF);
    points_[6 * i + 3] = static_cast<uint8_t>((y >> 8) & 0xFF);
  }
  writeAll();
  // The texture must not be 0, which ZeroTransparent leaves undrawn; on a page of zeros every 7 is
  // then a drawn pixel.
  std::vector<uint8_t> page(64000, 0), texture(kTextureBytes, 7);
  EXPECT_EQ(run(8, 12,
                [&](MeshEngine& e) {
                  loadObjectMesh(e.mesh);
                  buildTrigTables(e);
                  e.view = {.angleX = 90,
                            .angleY = 1,
                            .angleZ = 1,
                            .viewDistance = 1,
                            .zoom = roundReal48(0.8L),
                            .centreX = 150,
                            .centreY = 100};
                  e.filler.page = page.data();
                  e.filler.texture = texture.data();
                  // Each step reads what the one before stored: rotation needs the trig tables,
                  // projection the rotated vertices, and drawing the screen points.
                  rotateMesh(e);
                  projectMesh(e);
                  drawMesh(e);
                }),
            0);
  EXPECT_GT(std::count(page.begin(), page.end(), 7), 20);
  // Row 100, column 150 is the view's centre, which the cube covers.
  EXPECT_EQ(page[100 * 320 + 150], 7);
}

TEST_F(MeshFiles, TheDemosOwnFilesLoad) {
  const char* data = std::getenv("PLIM_DATA");
  if (!data || !fs::exists(fs::path(data) / "pfaces.dat")) GTEST_SKIP() << "no data directory";
  for (const char* name : {"ppoints.dat", "pfaces.dat", "puv.dat", "puv2.dat"})
    fs::copy_file(fs::path(data) / name, dir_ / name, fs::copy_options::overwrite_existing);
  EXPECT_EQ(run(8, 12,
                [](MeshEngine& e) {
                  loadObjectMesh(e.mesh);
                  for (int i = 0; i < 8; ++i) {
                    EXPECT_LE(e.mesh.texCoords[i].u, 136) << i;
                    EXPECT_LE(e.mesh.texCoords[i].v, 136) << i;
                  }
                }),
            0);
  EXPECT_EQ(run(353, 687,
                [](MeshEngine& e) {
                  loadHeadMesh(e.mesh);
                  // Head positions are kept as stored and can exceed 255, so only the low byte of
                  // v is compared.
                  for (int i = 0; i < 353; ++i) EXPECT_LT(e.mesh.texCoords[i].v & 0xFF, 255) << i;
                }),
            0);
}

}  // namespace
}  // namespace engine3d
