// Six-byte reals, the trig tables, rotation and projection.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine3d/engine3d.hpp"
#include "engine3d/fast.hpp"

namespace engine3d {
namespace {

TEST(Real48, DecodesAndEncodesTheStoredBytes) {
  struct Case {
    long double value;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {0.01L, {0x7A, 0x71, 0x3D, 0x0A, 0xD7, 0x23}},
      {1.0L, {0x81, 0, 0, 0, 0, 0}},
      {-0.5L, {0x80, 0, 0, 0, 0, 0x80}},
      {0.5L, {0x80, 0, 0, 0, 0, 0}},
      {0.0L, {0, 0, 0, 0, 0, 0}},
      {3.0L, {0x82, 0, 0, 0, 0, 0x40}},
  };
  for (const Case& c : cases) {
    uint8_t bytes[6];
    ASSERT_TRUE(encodeReal48(c.value, bytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), c.bytes) << double(c.value);
    const long double back = decodeReal48(c.bytes.data());
    EXPECT_LE(std::fabs(back - c.value), std::fabs(c.value) * 0x1p-39L) << double(c.value);
  }
  // The exponent 0 is the value 0 whatever the other bytes hold.
  const uint8_t zero[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(decodeReal48(zero), 0.0L);
}

TEST(Real48, RoundsToTheNearestStoredValueAndRefusesWhatDoesNotFit) {
  // 0.01 keeps 39 fraction bits: stored it is a hair above 0.01.
  EXPECT_NE(roundReal48(0.01L), 0.01L);
  EXPECT_NEAR(double(roundReal48(0.01L)), 0.01, 1e-14);
  // A tie between two stored values goes to the even fraction.
  const long double tie = 1.0L + 0x1p-40L;  // halfway between 1 and 1 + 2^-39
  EXPECT_EQ(roundReal48(tie), 1.0L);
  EXPECT_EQ(roundReal48(1.0L + 3 * 0x1p-40L), 1.0L + 2 * 0x1p-39L);
  uint8_t bytes[6];
  EXPECT_FALSE(encodeReal48(0x1p130L, bytes));
  EXPECT_FALSE(encodeReal48(NAN, bytes));
  EXPECT_TRUE(encodeReal48(0x1p-140L, bytes));
  EXPECT_EQ(bytes[0], 0);
}

TEST(Nearest, RoundsTiesToEvenAndMarksWhatDoesNotFit) {
  const long double values[] = {2.5L,    3.5L, -2.5L,         1.36L,
                                0x1p40L, NAN,  2147483647.4L, -2147483648.5L};
  const int32_t expected[] = {2, 4, -2, 1, INT32_MIN, INT32_MIN, 2147483647, INT32_MIN};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(nearest32(values[k]), expected[k]) << double(values[k]);
    EXPECT_EQ(nearestFast(values[k]), expected[k]) << double(values[k]);
  }
}

TEST(Nearest, FastFormGivesThePlainFormsInteger) {
  // Projections as the engine forms them, halves, and magnitudes around the 32-bit limits.
  std::mt19937_64 random(3);
  for (int k = 0; k < 200000; ++k) {
    long double value;
    switch (k % 4) {
      case 0:
        value = static_cast<long double>(static_cast<int16_t>(random())) * 100 /
                static_cast<int16_t>(1 + random() % 200) * 1.5L;
        break;
      case 1:
        value = static_cast<long double>(static_cast<int32_t>(random())) / 2;
        break;
      case 2:
        value = std::ldexp(static_cast<long double>(random()) / 0x1p64L,
                           static_cast<int>(random() % 40));
        break;
      default:
        value = std::ldexp(static_cast<long double>(static_cast<int64_t>(random())),
                           -32 + static_cast<int>(random() % 4));
    }
    ASSERT_EQ(nearestFast(value), nearest32(value)) << double(value);
  }
}

TEST(TrigTables, HoldTheRoundedValues) {
  TrigTables t;
  buildTrigTables(t);
  struct Case {
    int degrees;
    int16_t sine, cosine;
  };
  const Case cases[] = {{1, 286, 16382}, {30, 8192, 14189}, {45, 11585, 11585}, {89, 16382, 286},
                        {90, 16384, 0},  {180, 0, -16384},  {270, -16384, 0},   {360, 0, 16384}};
  for (const Case& c : cases) {
    EXPECT_EQ(t.sinTable[c.degrees], c.sine) << c.degrees;
    EXPECT_EQ(t.cosTable[c.degrees], c.cosine) << c.degrees;
  }
  EXPECT_EQ(t.sinTable[0], 0);
  EXPECT_EQ(t.cosTable[0], 16384);
}

TEST(RotateVertex, TurnsByTheFixedPointRules) {
  TrigTables t;
  buildTrigTables(t);
  struct Case {
    int16_t angleX, angleY, angleZ;
    RotatedVertex in, out;
  };
  const Case cases[] = {
      {0, 360, 0, {123, -45, 67}, {123, -45, 67}},  // a full turn is no turn
      {0, 360, 0, {-16000, 16000, -1}, {-16000, 16000, -1}},
      {360, 360, 360, {5, -6, 7}, {5, -6, 7}},
      {0, 90, 0, {1000, 0, 0}, {0, 0, -1000}},
      {0, 1, 0, {100, 0, 0}, {99, 0, -2}},
      // floor, not truncation: mul(286, -1) = -1 and mul(16382, -1) = -1
      {0, 1, 0, {0, 0, -1}, {-1, 0, -1}},
      // the negated sine: mul(-286, -100) = 1, while -mul(286, -100) would be 2
      {0, 1, 0, {-100, 0, 0}, {-100, 0, 1}},
      // a quarter turn about x maps (Y, Z) to (-Z, Y); about z, (X, Y) to (-Y, X)
      {90, 360, 0, {5, 7, 9}, {5, -9, 7}},
      {0, 360, 90, {5, 7, 9}, {-7, 5, 9}},
      // a half turn has no sine but is no identity
      {180, 360, 0, {5, 7, 9}, {5, -7, -9}},
      {0, 360, 180, {5, 7, 9}, {-5, -7, 9}},
  };
  for (const Case& c : cases) {
    const RotatedVertex r = rotateVertex(t, c.angleX, c.angleY, c.angleZ, c.in.x, c.in.y, c.in.z);
    EXPECT_EQ(r.x, c.out.x) << c.angleX << " " << c.angleY << " " << c.angleZ;
    EXPECT_EQ(r.y, c.out.y) << c.angleX << " " << c.angleY << " " << c.angleZ;
    EXPECT_EQ(r.z, c.out.z) << c.angleX << " " << c.angleY << " " << c.angleZ;
  }
}

TEST(RotateVertex, ObjectSettingsKeepModelYAsDepth) {
  TrigTables t;
  buildTrigTables(t);
  for (int16_t angleY = 1; angleY < 360; angleY += 2)
    for (const RotatedVertex v : {RotatedVertex{40, -30, 20}, RotatedVertex{-50, 0, -50}})
      EXPECT_EQ(rotateVertex(t, 90, angleY, 1, v.x, v.y, v.z).z, v.y) << angleY;
}

TEST(Project, PerspectiveZoomCentreAndRounding) {
  struct Case {
    int16_t viewDistance;
    long double zoom;
    int16_t centre;
    int16_t coordinate, z;
    int16_t expected;
  };
  const Case cases[] = {
      {100, 1, 160, 50, 50, 260},  // factor 100 / 50 = 2
      {100, 1, 100, -20, 50, 60},
      {1, 0.5L, 150, 5, 0, 152},  // flat: 2.5 goes to 2
      {1, 0.5L, 150, 7, 0, 154},  // 3.5 goes to 4
      {1, 0.5L, 150, -5, 0, 148},
      {100, 1.5L, 160, 57, 51, 160 + 174},                // 57 * 100/49 * 1.5 = 174.49
      {100, 1000, 160, 100, 0, int16_t(100160 - 65536)},  // low 16 bits of the sum
      {100, 1, 160, 50, 100, 160},  // at the eye: the invalid integer's low half, 0
  };
  for (const Case& c : cases) {
    ViewSettings view;
    view.viewDistance = c.viewDistance;
    view.zoom = c.zoom;
    view.centreX = c.centre;
    view.centreY = c.centre;
    EXPECT_EQ(projectX(view, c.coordinate, c.z), c.expected) << c.coordinate;
    EXPECT_EQ(projectY(view, c.coordinate, c.z), c.expected) << c.coordinate;
  }
}

TEST(Project, MeshUsesColumnFromXAndRowFromY) {
  TrigTables tables;
  buildTrigTables(tables);
  MeshVertex vertices[] = {{50, -20, 50}, {0, 0, 0}};
  RotatedVertex rotated[2];
  ScreenPoint points[2];
  MeshEngine e;
  e.mesh.vertexCount = 2;
  e.mesh.vertices = vertices;
  e.tables = &tables;
  e.rotatedVertices = rotated;
  e.screenPoints = points;
  e.view = {.angleX = 0,
            .angleY = 360,
            .angleZ = 0,
            .viewDistance = 100,
            .zoom = 1,
            .centreX = 160,
            .centreY = 100};
  rotateMesh(e);
  projectMesh(e);
  EXPECT_EQ(points[0].x, 260);
  EXPECT_EQ(points[0].y, 60);
  EXPECT_EQ(points[1].x, 160);
  EXPECT_EQ(points[1].y, 100);
}

// The mesh loops take their own path (turns set up once, eight vertices at a time, one division per
// vertex, a direct rounding store); they must give what the per-vertex functions give for any
// input.
TEST(MeshLoops, MatchThePerVertexFunctions) {
  TrigTables tables;
  buildTrigTables(tables);
  std::mt19937 random(6);
  auto any = [&] { return int16_t(random()); };
  auto small = [&] { return int16_t(int(random() % 401) - 200); };
  constexpr int kCount = 259;  // whole groups of eight and a rest
  std::vector<MeshVertex> vertices(kCount);
  std::vector<RotatedVertex> rotated(kCount);
  std::vector<ScreenPoint> points(kCount);
  MeshEngine e;
  e.mesh.vertexCount = kCount;
  e.mesh.vertices = vertices.data();
  e.tables = &tables;
  e.rotatedVertices = rotated.data();
  e.screenPoints = points.data();

  const int16_t angles[] = {0, 360, 1, 90, 180, 270, 359, 37, -1, -90, 720};
  for (int16_t ax : angles)
    for (int16_t ay : {int16_t(360), int16_t(1), int16_t(90), int16_t(-45), int16_t(213)})
      for (int16_t az : angles) {
        for (MeshVertex& v : vertices)
          v = random() % 2 ? MeshVertex{any(), any(), any()}
                           : MeshVertex{small(), small(), small()};
        e.view.angleX = ax;
        e.view.angleY = ay;
        e.view.angleZ = az;
        rotateMesh(e);
        for (int i = 0; i < kCount; ++i) {
          const MeshVertex& v = vertices[i];
          const RotatedVertex r = rotateVertex(tables, ax, ay, az, v.x, v.y, v.z);
          ASSERT_TRUE(r.x == rotated[i].x && r.y == rotated[i].y && r.z == rotated[i].z)
              << ax << " " << ay << " " << az << " vertex " << i;
        }
      }

  // Depths at, behind and before the eye, ties (zoom 0.5 on a flat projection), values beyond
  // 32 bits (zoom 1e9) and negative zooms and distances.
  const int16_t distances[] = {1, 100, 0, -100, 32767, -32768};
  const long double zooms[] = {0.5L, 1, roundReal48(1.5L), roundReal48(0.01L), -2, 1e9L, 0};
  for (int16_t distance : distances)
    for (long double zoom : zooms) {
      for (RotatedVertex& r : rotated) {
        const int pick = int(random() % 4);
        const int16_t z = pick == 0 ? distance : pick == 1 ? 0 : pick == 2 ? small() : any();
        r = random() % 2 ? RotatedVertex{any(), any(), z} : RotatedVertex{small(), small(), z};
      }
      e.view.viewDistance = distance;
      e.view.zoom = zoom;
      e.view.centreX = small();
      e.view.centreY = any();
      projectMesh(e);
      for (int i = 0; i < kCount; ++i) {
        const RotatedVertex& r = rotated[i];
        ASSERT_EQ(points[i].x, projectX(e.view, r.x, r.z)) << distance << " " << double(zoom);
        ASSERT_EQ(points[i].y, projectY(e.view, r.y, r.z)) << distance << " " << double(zoom);
      }
    }
}

}  // namespace
}  // namespace engine3d
