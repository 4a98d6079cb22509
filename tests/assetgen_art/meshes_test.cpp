// The object and the head as the 3D engine loads them: counts, ranges, winding, the open neck,
// and where they land on the screen in the parts that show them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "art.hpp"
#include "art_fixture.hpp"
#include "assets/assets.hpp"
#include "engine3d/engine3d.hpp"

namespace {

using art_tests::OnTheMachine;
using namespace engine3d;

struct Loaded {
  std::vector<MeshVertex> vertices;
  std::vector<MeshFace> faces;
  std::vector<TexCoord> uv;
};

class Meshes : public OnTheMachine {
 protected:
  Loaded load(bool head) {
    Loaded l;
    EXPECT_EQ(run([&] {
                MeshEngine e;
                allocateEngine(e, head ? kHeadVertexCount : kObjectVertexCount,
                               head ? kHeadFaceCount : kObjectFaceCount, TexelRule::WriteAll);
                head ? loadHeadMesh(e.mesh) : loadObjectMesh(e.mesh);
                l.vertices.assign(e.mesh.vertices, e.mesh.vertices + e.mesh.vertexCount);
                l.faces.assign(e.mesh.faces, e.mesh.faces + e.mesh.faceCount);
                l.uv.assign(e.mesh.texCoords, e.mesh.texCoords + e.mesh.vertexCount);
                releaseEngine(e);
              }),
              0);
    return l;
  }
};

// Every edge of the faces, counted by direction.
std::map<std::pair<int, int>, int> directedEdges(const Loaded& m) {
  std::map<std::pair<int, int>, int> edges;
  for (const MeshFace& f : m.faces) {
    ++edges[{f.a, f.b}];
    ++edges[{f.b, f.c}];
    ++edges[{f.c, f.a}];
  }
  return edges;
}

// Six times the volume the faces enclose, with the open edges closed by a fan from their
// middle: positive when every face is wound with its outside seen clockwise.
double enclosedVolume(const Loaded& m) {
  auto edges = directedEdges(m);
  double mx = 0, my = 0, mz = 0;
  int open = 0;
  for (const auto& [e, n] : edges)
    if (!edges.count({e.second, e.first})) {
      mx += m.vertices[e.first].x, my += m.vertices[e.first].y, mz += m.vertices[e.first].z;
      ++open;
    }
  if (open) mx /= open, my /= open, mz /= open;
  auto triple = [&](double ax, double ay, double az, double bx, double by, double bz, double cx,
                    double cy, double cz) {
    return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
  };
  double v = 0;
  auto add = [&](int a, int b, int c) {
    const MeshVertex &A = m.vertices[a], &B = m.vertices[b], &C = m.vertices[c];
    v += triple(A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y, C.z);
  };
  for (const MeshFace& f : m.faces) add(f.a, f.b, f.c);
  for (const auto& [e, n] : edges)
    if (!edges.count({e.second, e.first})) {
      const MeshVertex &A = m.vertices[e.second], &B = m.vertices[e.first];
      v += triple(A.x, A.y, A.z, B.x, B.y, B.z, mx, my, mz);
    }
  return v;
}

TEST_F(Meshes, ObjectIsAClosedBoxFacingTheViewer) {
  Loaded m = load(false);
  ASSERT_EQ(m.vertices.size(), 8u);
  ASSERT_EQ(m.faces.size(), 12u);
  for (const MeshVertex& v : m.vertices) EXPECT_LE(v.y, 0) << "in front of the eye";
  for (const TexCoord& t : m.uv) {
    EXPECT_LE(t.u, 136);
    EXPECT_LE(t.v, 136);
  }
  // Closed: every edge is met once in each direction.
  for (const auto& [e, n] : directedEdges(m)) {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(directedEdges(m).count({e.second, e.first}), 1u);
  }
  EXPECT_GT(enclosedVolume(m), 0);
  // In the object part's view, at every turn it takes, exactly the two faces at y = 0 are
  // drawn, and the object stays on the screen.
  TrigTables tables;
  buildTrigTables(tables);
  ViewSettings view;
  view.angleX = 90, view.angleZ = 1, view.viewDistance = 1, view.zoom = 0.841L;
  view.centreX = 150, view.centreY = 100;
  for (int angleY = 1; angleY < 360; angleY += 2) {
    std::vector<ScreenPoint> s;
    for (const MeshVertex& v : m.vertices) {
      RotatedVertex r = rotateVertex(tables, 90, int16_t(angleY), 1, v.x, v.y, v.z);
      ScreenPoint p{projectX(view, r.x, r.z), projectY(view, r.y, r.z)};
      EXPECT_TRUE(p.x >= 0 && p.x < 320 && p.y >= 0 && p.y < 200) << angleY;
      s.push_back(p);
    }
    for (const MeshFace& f : m.faces) {
      bool front = m.vertices[f.a].y == 0 && m.vertices[f.b].y == 0 && m.vertices[f.c].y == 0;
      EXPECT_EQ(faceOrientation(s[f.a], s[f.b], s[f.c]) < 0, front) << angleY;
    }
  }
}

TEST_F(Meshes, HeadHasItsCountsAndRanges) {
  Loaded m = load(true);
  ASSERT_EQ(m.vertices.size(), 353u);
  ASSERT_EQ(m.faces.size(), 687u);
  for (const MeshVertex& v : m.vertices) {
    EXPECT_TRUE(v.x >= -57 && v.x <= 56) << v.x;
    EXPECT_TRUE(v.y >= -52 && v.y <= 60) << v.y;
    EXPECT_TRUE(v.z >= -50 && v.z <= 51) << v.z;
  }
  std::set<int> used;
  for (const MeshFace& f : m.faces) {
    for (int i : {f.a, f.b, f.c}) {
      ASSERT_LT(i, 353);
      used.insert(i);
    }
    EXPECT_TRUE(f.a != f.b && f.b != f.c && f.a != f.c);
  }
  EXPECT_EQ(used.size(), 353u) << "every vertex belongs to a face";
  for (const TexCoord& t : m.uv) {
    EXPECT_LE(t.u, 255);
    EXPECT_LE(t.v, 254);
  }
}

TEST_F(Meshes, HeadIsClosedButForTheNeckAndWoundOutwards) {
  Loaded m = load(true);
  auto edges = directedEdges(m);
  // Each edge once in each direction, except one ring of open edges.
  std::map<int, int> next;
  for (const auto& [e, n] : edges) {
    EXPECT_EQ(n, 1) << "an edge used twice the same way round: faces wound both ways";
    if (!edges.count({e.second, e.first})) {
      EXPECT_EQ(next.count(e.first), 0u);
      next[e.first] = e.second;
    }
  }
  ASSERT_FALSE(next.empty());
  int start = next.begin()->first, steps = 0, lowest = 60;
  for (int v = start; steps == 0 || v != start; v = next.at(v), ++steps) {
    ASSERT_LE(steps, 353);
    lowest = std::min<int>(lowest, m.vertices[v].y);
  }
  EXPECT_EQ(steps, int(next.size())) << "the open edges form one ring";
  int bottom = -60;
  for (const MeshVertex& v : m.vertices) bottom = std::max<int>(bottom, v.y);
  EXPECT_GE(lowest, bottom - 1) << "the ring is the end of the neck, at the bottom";
  EXPECT_GT(enclosedVolume(m), 0) << "the outside is the visible side";
}

// The head's texture rows are its light (the texture's rows ramp from dark to light): every
// row lies in the rising half of the ramp, and the face shows: eyes, mouth and the underside
// of the jaw darker than the brow, the cheeks and the crown.
TEST_F(Meshes, HeadMappingShadesTheFormAndShowsTheFace) {
  Loaded m = load(true);
  for (const TexCoord& t : m.uv) EXPECT_LT(t.v & 255, assetgen::art::kRampRows) << t.v;
  // Mirrored left to right: no seam runs down the back of the head, and the light is the same
  // on both sides, whichever the turn shows.
  std::map<std::array<int, 3>, size_t> at;
  for (size_t i = 0; i < m.vertices.size(); ++i)
    at[{m.vertices[i].x, m.vertices[i].y, m.vertices[i].z}] = i;
  int mirrored = 0;
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    auto j = at.find({-m.vertices[i].x, m.vertices[i].y, m.vertices[i].z});
    if (j == at.end()) continue;
    ++mirrored;
    EXPECT_EQ(m.uv[i].u, m.uv[j->second].u) << i;
    EXPECT_EQ(m.uv[i].v, m.uv[j->second].v) << i;
  }
  EXPECT_GT(mirrored, 300);
  // The row of the vertex nearest to a point of the face.
  auto rowAt = [&](int x, int y, int z) {
    size_t best = 0;
    double distance = 1e9;
    for (size_t i = 0; i < m.vertices.size(); ++i) {
      const MeshVertex& v = m.vertices[i];
      double d = std::hypot(v.x - x, v.y - y, v.z - z);
      if (d < distance) distance = d, best = i;
    }
    return int(m.uv[best].v);
  };
  for (int side : {-1, 1}) {
    int eye = rowAt(side * 12, -4, 37), brow = rowAt(side * 12, -15, 40);
    int cheek = rowAt(side * 20, 10, 35);
    EXPECT_LT(eye + 8, brow) << side;
    EXPECT_LT(eye + 8, cheek) << side;
  }
  int mouth = rowAt(0, 23, 38), chin = rowAt(0, 32, 40), crown = rowAt(0, -52, 0);
  EXPECT_LT(mouth + 6, chin);
  EXPECT_LT(mouth + 8, crown);
  EXPECT_LT(rowAt(0, 40, 25), crown) << "under the jaw";
}

TEST_F(Meshes, HeadStaysOnTheScreenInTheStoryAndGreetingsParts) {
  Loaded m = load(true);
  TrigTables tables;
  buildTrigTables(tables);
  // The columns the head reaches about its centre, at every turn the two parts take (angleY
  // 5, 9, ... and odd angleZ), for each zoom they use; then for the outermost centres.
  const long double zooms[] = {1.45L, 1.5L, 1.3L, 0.5L};
  int low[4] = {1000, 1000, 1000, 1000}, high[4] = {-1000, -1000, -1000, -1000};
  for (int angleY = 1; angleY < 360; angleY += 4)
    for (int angleZ = 1; angleZ < 360; angleZ += 2)
      for (const MeshVertex& v : m.vertices) {
        RotatedVertex r = rotateVertex(tables, 0, int16_t(angleY), int16_t(angleZ), v.x, v.y, v.z);
        ASSERT_LT(r.z, 100);
        for (int k = 0; k < 4; ++k) {
          ViewSettings view;
          view.viewDistance = 100, view.zoom = zooms[k], view.centreX = 0;
          int x = projectX(view, r.x, r.z);
          low[k] = std::min(low[k], x), high[k] = std::max(high[k], x);
        }
      }
  // Greetings: zoom up to 1.45 about columns 103 to 117, and the first still at 1.5 about 160.
  EXPECT_GE(103 + low[0], 0);
  EXPECT_LE(117 + high[0], 319);
  EXPECT_GE(160 + low[1], 0);
  EXPECT_LE(160 + high[1], 319);
  // Story: 1.3 about 155, and 0.5 about 220 and 75.
  EXPECT_GE(155 + low[2], 0);
  EXPECT_LE(155 + high[2], 319);
  EXPECT_LE(220 + high[3], 319);
  EXPECT_GE(75 + low[3], 0);
  EXPECT_LT(103 + low[0], 40) << "and it fills the space it has";
}

TEST(HeadTables, AreTheBuiltInBytes) {
  static_assert(sizeof(assets::headVertices) == 353 * 6);
  static_assert(sizeof(assets::headFaces) == 687 * 6);
  EXPECT_EQ(art_tests::readData("puv2.dat").size(), 706u * 2);
}

}  // namespace
