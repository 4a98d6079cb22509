// Depth order, the back-face test and whole-mesh drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine3d/engine3d.hpp"
#include "engine3d/fast.hpp"

namespace engine3d {
namespace {

std::vector<uint16_t> sortedOrder(std::vector<int16_t> keys) {
  std::vector<uint16_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i + 1);
  sortFaces(keys.data(), order.data(), 1, static_cast<int>(keys.size()));
  return order;
}

TEST(SortFaces, EqualKeysComeOutInTheOrderOfTheSteps) {
  struct Case {
    std::vector<int16_t> keys;
    std::vector<uint16_t> order;
  };
  const Case cases[] = {
      {{7, 7, 7, 7}, {3, 4, 1, 2}},
      {{5, 3, 5, 1}, {4, 2, 1, 3}},
      {{-3, 1, 2, 40, 41}, {1, 2, 3, 4, 5}},
      {{9, 9}, {2, 1}},
      {{4}, {1}},
      {{-32768, 32767, 0}, {1, 3, 2}},  // signed comparisons
  };
  for (const Case& c : cases) EXPECT_EQ(sortedOrder(c.keys), c.order);
}

TEST(SortFaces, SortsAscendingAndCarriesTheOrderAlong) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<int16_t> keys(1 + random() % 700);
    for (int16_t& k : keys) k = static_cast<int16_t>(random() % 64 - 32);
    std::vector<int16_t> sorted = keys;
    std::vector<uint16_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i + 1);
    sortFaces(sorted.data(), order.data(), 1, static_cast<int>(keys.size()));
    ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[order[i] - 1], sorted[i]);
  }
}

// sortFacesPlain holds the steps as written; sortFaces must give exactly its permutation.
TEST(SortFaces, GivesThePermutationOfTheRecursiveSteps) {
  std::mt19937 random(11);
  const int spreads[] = {1, 3, 64, 65536};  // from all keys equal to nearly all distinct
  for (int trial = 0; trial < 400; ++trial) {
    const int spread = spreads[trial % 4];
    const size_t size = trial % 40 == 0 ? 3000 : 1 + random() % 800;
    std::vector<int16_t> keys(size);
    std::vector<uint16_t> order(size);
    for (int16_t& k : keys) k = static_cast<int16_t>(int(random() % spread) - spread / 2);
    for (uint16_t& o : order) o = static_cast<uint16_t>(random());
    const int L = 1 + static_cast<int>(random() % 3 == 0 ? random() % size : 0);
    const int R = static_cast<int>(size);
    std::vector<int16_t> expectedKeys = keys;
    std::vector<uint16_t> expectedOrder = order;
    sortFacesPlain(expectedKeys.data(), expectedOrder.data(), L, R);
    sortFaces(keys.data(), order.data(), L, R);
    ASSERT_EQ(keys, expectedKeys) << "trial " << trial;
    ASSERT_EQ(order, expectedOrder) << "trial " << trial;
  }
}

// Whole ranges at each size where the sort changes its way of working (the small tables, masks
// of one chunk, of one word and of several, lists on the stack and on the heap), with keys all
// equal, ascending, descending and of three values.
TEST(SortFaces, GivesTheStepsPermutationAtEverySizeBoundary) {
  const int sizes[] = {2, 3, 4, 5, 6, 16, 17, 63, 64, 65, 127, 128, 129, 1024, 1025, 2049};
  std::mt19937 random(5);
  for (const int size : sizes)
    for (int pattern = 0; pattern < 4; ++pattern) {
      std::vector<int16_t> keys(size);
      std::vector<uint16_t> order(size);
      for (int k = 0; k < size; ++k) {
        const int values[] = {7, k, -k, static_cast<int>(random() % 3)};
        keys[k] = static_cast<int16_t>(values[pattern]);
        order[k] = static_cast<uint16_t>(random());
      }
      std::vector<int16_t> expectedKeys = keys;
      std::vector<uint16_t> expectedOrder = order;
      sortFacesPlain(expectedKeys.data(), expectedOrder.data(), 1, size);
      sortFaces(keys.data(), order.data(), 1, size);
      ASSERT_EQ(keys, expectedKeys) << "size " << size << " pattern " << pattern;
      ASSERT_EQ(order, expectedOrder) << "size " << size << " pattern " << pattern;
    }
}

TEST(LaneBits, GathersTheLanesAsThePlainFormDoes) {
  std::mt19937 random(23);
  for (int k = 0; k < 10000; ++k) {
    I32x4 r[4];
    for (I32x4& v : r)
      for (int lane = 0; lane < 4; ++lane) v[lane] = random() % 2 ? -1 : 0;
    ASSERT_EQ(laneBits(r[0], r[1], r[2], r[3]), laneBitsPlain(r[0], r[1], r[2], r[3]));
  }
  const I32x4 none{}, all = none - 1;
  EXPECT_EQ(laneBits(all, none, none, all), 0xF00Fu);
}

TEST(FaceOrientation, ClockwiseIsNegativeAndWrapsAtSixteenBits) {
  struct Case {
    ScreenPoint A, B, C;
    int16_t E;
  };
  const Case cases[] = {
      {{0, 0}, {10, 0}, {0, 10}, -100},  // clockwise on the screen: drawn
      {{0, 0}, {0, 10}, {10, 0}, 100},   // the same corners A, C, B: skipped
      {{0, 0}, {5, 5}, {10, 10}, 0},     // in one line: skipped
      // doubled area 40,000: the wrapped sign decides, not the true orientation
      {{0, 0}, {200, 0}, {0, 200}, int16_t(-40000 + 65536)},
      {{0, 0}, {0, 200}, {200, 0}, int16_t(40000 - 65536)},
  };
  for (const Case& c : cases) EXPECT_EQ(faceOrientation(c.A, c.B, c.C), c.E);
}

// A small mesh drawn on a page: the texture holds colour 16 + v in row v, so each face shows
// which row of the texture it took.
struct MeshScene {
  std::vector<MeshVertex> vertices;
  std::vector<TexCoord> texCoords;
  std::vector<MeshFace> faces;
  std::vector<RotatedVertex> rotated;
  std::vector<ScreenPoint> points;
  std::vector<int16_t> keys;
  std::vector<uint16_t> order;
  std::vector<uint8_t> page = std::vector<uint8_t>(64000, 0);
  std::vector<uint8_t> texture = std::vector<uint8_t>(kTextureBytes, 0);
  TrigTables tables{};
  MeshEngine engine;

  void draw(int16_t viewDistance = 100) {
    for (int v = 0; v < 255; ++v)
      std::fill_n(texture.begin() + v * 256, 256, static_cast<uint8_t>(16 + v));
    rotated.resize(vertices.size());
    points.resize(vertices.size());
    keys.resize(faces.size());
    order.resize(faces.size());
    buildTrigTables(tables);
    engine.mesh = {static_cast<uint16_t>(vertices.size()), static_cast<uint16_t>(faces.size()),
                   vertices.data(), texCoords.data(), faces.data()};
    engine.tables = &tables;
    engine.rotatedVertices = rotated.data();
    engine.screenPoints = points.data();
    engine.faceKeys = keys.data();
    engine.faceOrder = order.data();
    engine.filler.page = page.data();
    engine.filler.texture = texture.data();
    engine.view = {.angleX = 0,
                   .angleY = 360,
                   .angleZ = 0,
                   .viewDistance = viewDistance,
                   .zoom = 1,
                   .centreX = 0,
                   .centreY = 0};
    rotateMesh(engine);
    projectMesh(engine);
    drawMesh(engine);
  }
  uint8_t at(int x, int y) const { return page[y * 320 + x]; }
};

TEST(DrawMesh, NearerFacesCoverFartherOnesAndBackFacesAreSkipped) {
  MeshScene s;
  // Two squares' worth of triangles at z = 0 (far) and z = 10 (near), overlapping at x 40..60;
  // at view distance 100 the near one is scaled by 100/90.
  s.vertices = {{20, 20, 0}, {100, 20, 0}, {20, 100, 0}, {40, 30, 10}, {80, 30, 10}, {40, 70, 10}};
  s.texCoords = {{0, 1}, {0, 1}, {0, 1}, {0, 2}, {0, 2}, {0, 2}};
  s.faces = {{3, 4, 5}, {0, 1, 2}, {0, 2, 1}};  // near, far, far seen from behind
  s.draw();
  EXPECT_EQ(s.at(25, 25), 17);  // far face only
  EXPECT_EQ(s.at(50, 40), 18);  // both: the near face is drawn last
  EXPECT_EQ(s.keys[0], 0);      // keys ascending: far faces first
  EXPECT_EQ(s.keys[2], 30);
  EXPECT_EQ(s.order[2], 1);
}

TEST(DrawMesh, AFaceWithItsCornersInOneLineIsNotDrawn) {
  // Corners in one line have no area (orientation 0); the filler would still draw the pixels
  // along the line.
  struct Case {
    const char* what;
    std::vector<MeshVertex> vertices;
  };
  const Case cases[] = {
      {"diagonal", {{20, 20, 0}, {60, 60, 0}, {40, 40, 0}}},
      {"along a row", {{20, 50, 0}, {90, 50, 0}, {60, 50, 0}}},
      {"down a column", {{70, 10, 0}, {70, 90, 0}, {70, 40, 0}}},
      {"two corners in one", {{30, 30, 0}, {30, 30, 0}, {80, 60, 0}}},
  };
  for (const Case& c : cases) {
    MeshScene s;
    s.vertices = c.vertices;
    s.texCoords = {{0, 3}, {0, 3}, {0, 3}};
    s.faces = {{0, 1, 2}, {0, 2, 1}};  // both orders of the corners
    s.draw();
    EXPECT_EQ(std::count(s.page.begin(), s.page.end(), 0), 64000) << c.what;
  }
}

TEST(DrawMesh, CoincidingFacesWithEqualKeysFollowTheSort) {
  MeshScene s;
  // The same triangle twice, over two sets of vertices with their own texture rows.
  s.vertices = {{20, 20, 0}, {60, 20, 0}, {20, 60, 0}, {20, 20, 0}, {60, 20, 0}, {20, 60, 0}};
  s.texCoords = {{0, 5}, {0, 5}, {0, 5}, {0, 9}, {0, 9}, {0, 9}};
  s.faces = {{0, 1, 2}, {3, 4, 5}};
  s.draw();
  EXPECT_EQ(s.order[0], 2);  // equal keys are swapped: face 1 is drawn last, on top
  EXPECT_EQ(s.order[1], 1);
  EXPECT_EQ(s.at(25, 25), 16 + 5);
}

TEST(DrawMesh, FacesWithACornerAtOrBehindTheEyeAreLeftOut) {
  MeshScene s;
  s.vertices = {{10, 10, 0}, {50, 10, 0}, {10, 50, 100}, {60, 60, 0}, {100, 60, 0}, {60, 100, 0}};
  s.texCoords = std::vector<TexCoord>(6, {0, 3});
  s.faces = {{0, 1, 2}, {3, 4, 5}};
  s.draw();
  EXPECT_EQ(std::count(s.page.begin(), s.page.begin() + 50 * 320, 19), 0);
  EXPECT_EQ(s.at(61, 61), 19);
}

}  // namespace
}  // namespace engine3d
