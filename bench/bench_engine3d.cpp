// One frame of the head mesh (353 vertices, 687 faces) at zoom 1.5: rotate, project, sort,
// back-face test and fill. The built-in head is used when the program carries one; otherwise an
// ellipsoid of the head's extent, open at the neck, stands in for it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "assets/assets.hpp"
#include "engine3d/engine3d.hpp"

namespace {

using namespace engine3d;

// Times the 3D engine on a turning head mesh: as whole frames, as rotation and projection alone,
// and as the sort and the fill in isolation. The scene object owns the mesh, the work buffers, the
// page and the texture, and the engine reaches them through raw pointers set at the end of
// construction. The lists must therefore keep their size, and the object its place, from then on.
// A frame turns the view, then rotates, projects and draws, in that order. The sort and fill
// benchmarks record 90 such frames before timing starts and replay them in a cycle.
struct HeadLikeScene {
  std::vector<MeshVertex> vertices;
  std::vector<TexCoord> texCoords;
  std::vector<MeshFace> faces;
  std::vector<RotatedVertex> rotated;
  std::vector<ScreenPoint> points;
  std::vector<int16_t> keys;
  std::vector<uint16_t> order;
  std::vector<uint8_t> page = std::vector<uint8_t>(64000);
  std::vector<uint8_t> texture = std::vector<uint8_t>(kTextureBytes);
  TrigTables tables{};
  MeshEngine engine;

  HeadLikeScene() {
    if (!loadBuiltInHead()) makeEllipsoid();
    finish();
  }

  // The built-in head with texture positions by the angle around the y axis and the height.
  bool loadBuiltInHead() {
    // Joins two bytes, low byte first: 0x34, 0x12 gives 0x1234. Coordinates are then cast to
    // int16_t, so 0xFF, 0xFF becomes -1, while face corners stay unsigned.
    auto word = [](const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); };
    bool any = false;
    // A vertex table of nothing but zeros counts as no head. The return comes before anything is
    // pushed, so makeEllipsoid starts from empty lists, which its vertex numbering relies on.
    for (uint8_t b : assets::headVertices) any = any || b != 0;
    if (!any) return false;
    for (int i = 0; i < assets::kHeadVertexCount; ++i) {
      const uint8_t* p = assets::headVertices + 6 * i;
      const MeshVertex v{int16_t(word(p)), int16_t(word(p + 2)), int16_t(word(p + 4))};
      vertices.push_back(v);
      // Adding pi moves the angle from -pi..pi to 0..2 pi. Times 40 that is at most 251, so it
      // survives the cut to a byte in headFill.
      const double angle = std::atan2(double(v.z), double(v.x)) + 3.14159265358979;
      texCoords.push_back({uint16_t(angle * 40), uint16_t(v.y + 60)});
    }
    for (int i = 0; i < assets::kHeadFaceCount; ++i) {
      const uint8_t* p = assets::headFaces + 6 * i;
      faces.push_back({word(p), word(p + 2), word(p + 4)});
    }
    return true;
  }

  void makeEllipsoid() {
    constexpr int kRings = 13, kSegments = 27;  // 2 + 13 * 27 = 353 vertices
    constexpr double kPi = 3.14159265358979323846;
    auto add = [&](double x, double y, double z, int u, int v) {
      vertices.push_back(
          {int16_t(std::lround(x)), int16_t(std::lround(y)), int16_t(std::lround(z))});
      texCoords.push_back({uint16_t(u), uint16_t(v)});
    };
    add(0, -52, 0, 128, 0);
    for (int r = 1; r <= kRings; ++r) {
      // Dividing by kRings + 1 keeps the rings off the two poles, which are single vertices added
      // before and after them.
      const double theta = kPi * r / (kRings + 1);
      for (int s = 0; s < kSegments; ++s) {
        const double phi = 2 * kPi * s / kSegments;
        add(57 * std::sin(theta) * std::cos(phi), -56 * std::cos(theta) + 4,
            50 * std::sin(theta) * std::sin(phi), s * 255 / kSegments, r * 254 / (kRings + 1));
      }
    }
    add(0, 60, 0, 128, 254);
    // Vertex 0 is the first pole, so ring 1 starts at index 1 and ring 13 at 325. The remainder
    // closes each ring: ring(1, 27) is vertex 1 again.
    auto ring = [&](int r, int s) { return uint16_t(1 + (r - 1) * kSegments + s % kSegments); };
    auto face = [&](uint16_t a, uint16_t b, uint16_t c) {
      // Outward normal: the corners run clockwise on the screen when the face looks at us.
      const MeshVertex &A = vertices[a], &B = vertices[b], &C = vertices[c];
      const double nx = double(B.y - A.y) * (C.z - A.z) - double(B.z - A.z) * (C.y - A.y);
      const double ny = double(B.z - A.z) * (C.x - A.x) - double(B.x - A.x) * (C.z - A.z);
      const double nz = double(B.x - A.x) * (C.y - A.y) - double(B.y - A.y) * (C.x - A.x);
      // Dot product of the face normal with the sum of its corners. The origin lies inside the
      // ellipsoid, so a positive result means the normal points outward; otherwise two corners are
      // swapped. The first cap face has corners (0,-52,0), (13,-51,0) and (12,-51,3), normal
      // (3,-39,1) and corner sum (25,-154,3), which gives 6084, so its order is kept.
      const double out = nx * (A.x + B.x + C.x) + ny * (A.y + B.y + C.y) + nz * (A.z + B.z + C.z);
      faces.push_back(out > 0 ? MeshFace{a, b, c} : MeshFace{a, c, b});
    };
    for (int s = 0; s < kSegments; ++s) face(0, ring(1, s), ring(1, s + 1));
    for (int r = 1; r < kRings; ++r)
      for (int s = 0; s < kSegments; ++s) {
        // Two triangles split each four-sided patch between neighbouring rings. The 12 bands of 27
        // patches make 648 faces, to which the two caps add 27 and 12.
        face(ring(r, s), ring(r + 1, s), ring(r + 1, s + 1));
        face(ring(r, s), ring(r + 1, s + 1), ring(r, s + 1));
      }
    for (int s = 0; s < kSegments - 15; ++s)  // 12 of 27 top-cap faces: 687 in all
      face(uint16_t(vertices.size() - 1), ring(kRings, s + 1), ring(kRings, s));
  }

  void finish() {
    // The fixed seed gives the same texture bytes on every run, so results can be compared.
    std::mt19937 random(3);
    for (uint8_t& t : texture) t = uint8_t(random());
    // All sizing comes before the data() calls below, because a later resize could move the
    // storage and leave the engine with dangling pointers.
    rotated.resize(vertices.size());
    points.resize(vertices.size());
    keys.resize(faces.size());
    order.resize(faces.size());
    engine.mesh = {uint16_t(vertices.size()), uint16_t(faces.size()), vertices.data(),
                   texCoords.data(), faces.data()};
    engine.tables = &tables;
    engine.rotatedVertices = rotated.data();
    engine.screenPoints = points.data();
    engine.faceKeys = keys.data();
    engine.faceOrder = order.data();
    engine.filler = {page.data(), texture.data(), TexelRule::WriteAll};
    engine.view = {.angleX = 0,
                   .angleY = 1,
                   .angleZ = 1,
                   .viewDistance = 100,
                   .zoom = roundReal48(1.5L),
                   .centreX = 160,
                   .centreY = 100};
    buildTrigTables(engine);
  }

  void advance() {
    // The y angle repeats after 90 steps and the z angle after 180, so the 90 recorded frames
    // cover a full turn around y and half a turn around z.
    engine.view.angleY = int16_t((engine.view.angleY + 4) % 360);
    engine.view.angleZ = int16_t((engine.view.angleZ + 2) % 360);
  }
};

void BM_HeadFrame(benchmark::State& state) {
  HeadLikeScene scene;
  for (auto _ : state) {
    scene.advance();
    rotateMesh(scene.engine);
    projectMesh(scene.engine);
    drawMesh(scene.engine);
    benchmark::DoNotOptimize(scene.page.data());
  }
  state.counters["faces"] = double(scene.faces.size());
}
BENCHMARK(BM_HeadFrame);

// Stops before drawMesh, so the gap to BM_HeadFrame is the cost of sorting, face testing and
// filling.
void BM_HeadRotateAndProject(benchmark::State& state) {
  HeadLikeScene scene;
  for (auto _ : state) {
    scene.advance();
    rotateMesh(scene.engine);
    projectMesh(scene.engine);
    benchmark::DoNotOptimize(scene.points.data());
  }
}
BENCHMARK(BM_HeadRotateAndProject);

}  // namespace

namespace {

// The face keys of 90 frames of the turning head, sorted by sortFaces (or its plain form).
void headSort(benchmark::State& state, void (*sort)(int16_t*, uint16_t*, int, int)) {
  HeadLikeScene scene;
  std::vector<std::vector<int16_t>> frames;
  for (int i = 0; i < 90; ++i) {
    scene.advance();
    rotateMesh(scene.engine);
    projectMesh(scene.engine);
    drawMesh(scene.engine);
    std::vector<int16_t> keys(scene.faces.size());
    for (size_t f = 0; f < keys.size(); ++f) {
      const MeshFace& face = scene.faces[f];
      // The key is the plain sum of the three corner depths, rebuilt here in mesh order from the
      // rotated vertices.
      keys[f] =
          int16_t(scene.rotated[face.a].z + scene.rotated[face.b].z + scene.rotated[face.c].z);
    }
    frames.push_back(keys);
  }
  size_t frame = 0;
  std::vector<int16_t> keys;
  std::vector<uint16_t> order(scene.faces.size());
  for (auto _ : state) {
    // The sort works in place, so each iteration needs a fresh copy of the keys and a reset order.
    // Both are inside the timed loop and weigh equally on the two sorts compared.
    keys = frames[frame++ % frames.size()];
    for (size_t f = 0; f < order.size(); ++f) order[f] = uint16_t(f + 1);
    // Faces are numbered from 1, so the bounds are 1 and the key count, although the pointers are
    // to the first elements.
    sort(keys.data(), order.data(), 1, int(keys.size()));
    benchmark::DoNotOptimize(order.data());
  }
}
void BM_HeadSort(benchmark::State& state) {
  headSort(state, sortFaces);
}
BENCHMARK(BM_HeadSort);
void BM_HeadSortPlain(benchmark::State& state) {
  headSort(state, sortFacesPlain);
}
BENCHMARK(BM_HeadSortPlain);

}  // namespace

namespace {

// The filler alone on the visible faces of 90 frames of the turning head, in painter's order,
// by fillTexturedTriangles (or its plain form).
void headFill(benchmark::State& state,
              void (*fill)(Filler&, const FillerTriangle*, const uint16_t*, int)) {
  HeadLikeScene scene;
  struct Frame {
    std::vector<FillerTriangle> triangles;
    std::vector<uint16_t> drawn;
  };
  std::vector<Frame> frames;
  for (int i = 0; i < 90; ++i) {
    scene.advance();
    rotateMesh(scene.engine);
    projectMesh(scene.engine);
    drawMesh(scene.engine);  // leaves faceOrder sorted
    Frame frame;
    // Copies the corner by value, because the next recorded frame overwrites the scene's points.
    auto corner = [&](uint16_t k) {
      return FillerCorner{scene.points[k].x, scene.points[k].y, uint8_t(scene.texCoords[k].u),
                          uint8_t(scene.texCoords[k].v)};
    };
    // Holds every face in mesh order, hidden ones too, so that a face's index in the mesh also
    // finds its triangle.
    for (const MeshFace& f : scene.faces)
      frame.triangles.push_back({{corner(f.a), corner(f.b), corner(f.c)}});
    for (uint16_t face : scene.order) {
      // The order holds face numbers from 1, so number 1 is faces[0]. Only faces with a negative
      // orientation are kept, and they go into the list as indices from 0.
      const MeshFace& f = scene.faces[face - 1];
      if (faceOrientation(scene.points[f.a], scene.points[f.b], scene.points[f.c]) < 0)
        frame.drawn.push_back(uint16_t(face - 1));
    }
    frames.push_back(std::move(frame));
  }
  size_t k = 0;
  for (auto _ : state) {
    const Frame& frame = frames[k++ % frames.size()];
    fill(scene.engine.filler, frame.triangles.data(), frame.drawn.data(), int(frame.drawn.size()));
    benchmark::DoNotOptimize(scene.page.data());
  }
}
void BM_HeadFill(benchmark::State& state) {
  headFill(state, fillTexturedTriangles);
}
BENCHMARK(BM_HeadFill);
void BM_HeadFillPlain(benchmark::State& state) {
  headFill(state, fillTexturedTrianglesPlain);
}
BENCHMARK(BM_HeadFillPlain);

}  // namespace
