// The 3D engine shared by the three parts that draw a solid mesh: meshes and their files,
// rotation in 2.14 fixed point, perspective projection in extended precision, painter's order
// with the back-face test, and the affine textured triangle filler (9.7 edges, 8.8 spans).
//
// Each part owns one MeshEngine: its Mesh, its settings and every list the engine works on.
// allocateEngine takes the lists from the DOS heap (demo::allocate) and releaseEngine gives
// them back, so a part's memory use is what the running program would take. The primitives
// below also work on lists that a caller provides itself (tests, the benchmark).
#pragma once
#include <cstdint>

#include "engine3d/real48.hpp"

namespace engine3d {

// The low 16 bits of a value as a signed number: the engine's integer arithmetic wraps at 16
// bits.
inline int16_t wrap(int32_t value) {
  return static_cast<int16_t>(value);
}

// ---- Meshes ------------------------------------------------------------------------------

struct MeshVertex {
  int16_t x, y, z;  // model units; positive z points towards the viewer after rotation
};
struct MeshFace {
  uint16_t a, b, c;  // zero-based vertex positions; a, b, c clockwise on screen is the front
};
struct TexCoord {
  uint16_t u, v;  // the filler uses the low bytes only
};

struct Mesh {
  uint16_t vertexCount = 0;
  uint16_t faceCount = 0;
  MeshVertex* vertices = nullptr;  // vertexCount entries
  TexCoord* texCoords = nullptr;   // vertexCount entries, one per vertex
  MeshFace* faces = nullptr;       // faceCount entries
};

inline constexpr uint16_t kObjectVertexCount = 8;
inline constexpr uint16_t kObjectFaceCount = 12;
inline constexpr uint16_t kHeadVertexCount = 353;
inline constexpr uint16_t kHeadFaceCount = 687;

// Six-byte reals and nearest() are in real48.hpp.

// Fills mesh (allocated for 8 vertices and 12 faces) from "ppoints.dat", "pfaces.dat" and
// "puv.dat". A face index at or beyond the vertex count ends the program with
// demo::kBadFileData.
void loadObjectMesh(Mesh& mesh);
// Fills mesh (allocated for 353 vertices and 687 faces) from the built-in head tables and
// "puv2.dat".
void loadHeadMesh(Mesh& mesh);

// ---- Rotation and projection -------------------------------------------------------------

// Sine and cosine of whole degrees in 2.14 fixed point, addressed 1 to 360. Entry 0 holds the
// values of 360 degrees, so that an angle of 0 (or any angle, reduced modulo 360) stays inside.
struct TrigTables {
  int16_t sinTable[361];
  int16_t cosTable[361];
};
void buildTrigTables(TrigTables& tables);

struct ViewSettings {
  int16_t angleX = 0;  // applied second; 0 skips the turn
  int16_t angleY = 1;  // applied first, always
  int16_t angleZ = 0;  // applied third; 0 skips the turn
  int16_t viewDistance = 1;
  long double zoom = 1;  // the part stores it rounded as a six-byte real (roundReal48)
  int16_t centreX = 160;
  int16_t centreY = 100;
};

struct RotatedVertex {
  int16_t x, y, z;
};
struct ScreenPoint {
  int16_t x, y;  // column, row
};

RotatedVertex rotateVertex(const TrigTables& tables, int16_t angleX, int16_t angleY, int16_t angleZ,
                           int16_t x, int16_t y, int16_t z);
int16_t projectX(const ViewSettings& view, int16_t x, int16_t z);
int16_t projectY(const ViewSettings& view, int16_t y, int16_t z);

// ---- Face order --------------------------------------------------------------------------

// Sorts positions L to R (1-based) of faceKeys ascending, applying every swap to faceOrder.
// The lists are stored from index 0: position p is element p - 1.
void sortFaces(int16_t* faceKeys, uint16_t* faceOrder, int L, int R);
// The same, with the steps as written on the two lists: the reference that sortFaces is tested
// and timed against.
void sortFacesPlain(int16_t* faceKeys, uint16_t* faceOrder, int L, int R);

// The wrapped 16-bit orientation value of a projected face; negative means clockwise on the
// screen, the visible side.
int16_t faceOrientation(ScreenPoint A, ScreenPoint B, ScreenPoint C);

// ---- Textured triangle filler ------------------------------------------------------------

inline constexpr int kTextureBytes = 65280;  // 255 rows of 256 texels

enum class TexelRule : uint8_t {
  WriteAll,         // the story and greetings parts
  ZeroTransparent,  // the object part: a texel of 0 leaves the page pixel unchanged
};

// Per-row extremes of one triangle, rows 1 to 200 (index = row): the leftmost and rightmost
// column an edge reached and the texture position there. scanEdge fills them one edge at a
// time; fillTexturedTriangles works out the same entries itself, up to sixteen rows at once.
struct EdgeRow {
  int16_t xMin, xMax;
  uint8_t uAtMin, vAtMin;
  uint8_t uAtMax, vAtMax;
};
struct EdgeTables {
  EdgeRow rows[201];
};

struct Filler {
  uint8_t* page = nullptr;           // the work Page, 64,000 bytes
  const uint8_t* texture = nullptr;  // the TexturePage, 65,280 bytes
  TexelRule rule = TexelRule::WriteAll;
};

void fillTexturedTriangle(Filler& filler, int16_t xA, int16_t yA, int16_t xB, int16_t yB,
                          int16_t xC, int16_t yC, uint8_t uA, uint8_t vA, uint8_t uB, uint8_t vB,
                          uint8_t uC, uint8_t vC);
// A corner of a triangle: its place on the screen and its texture position.
struct FillerCorner {
  int16_t x, y;
  uint8_t u, v;
};
struct FillerTriangle {
  FillerCorner corner[3];
};
// fillTexturedTriangle on triangles[indices[0]], triangles[indices[1]] and so on, count in all.
void fillTexturedTriangles(Filler& filler, const FillerTriangle* triangles, const uint16_t* indices,
                           int count);
// The same as the two above, with the steps as written: the edge tables filled by scanEdge,
// then drawTexturedSpan for each row. The reference that the fast forms are tested and timed
// against.
void fillTexturedTrianglePlain(Filler& filler, int16_t xA, int16_t yA, int16_t xB, int16_t yB,
                               int16_t xC, int16_t yC, uint8_t uA, uint8_t vA, uint8_t uB,
                               uint8_t vB, uint8_t uC, uint8_t vC);
void fillTexturedTrianglesPlain(Filler& filler, const FillerTriangle* triangles,
                                const uint16_t* indices, int count);
void scanEdge(EdgeTables& edges, int16_t xP, int16_t yP, int16_t xQ, int16_t yQ, uint8_t uP,
              uint8_t vP, uint8_t uQ, uint8_t vQ);
void drawTexturedSpan(const Filler& filler, int16_t xL, int16_t xR, int16_t y, uint8_t uL,
                      uint8_t vL, uint8_t uR, uint8_t vR);

// ---- One part's engine -------------------------------------------------------------------

struct MeshEngine {
  Mesh mesh;
  ViewSettings view;
  TrigTables* tables = nullptr;
  RotatedVertex* rotatedVertices = nullptr;  // mesh.vertexCount entries
  ScreenPoint* screenPoints = nullptr;       // mesh.vertexCount entries
  int16_t* faceKeys = nullptr;               // mesh.faceCount entries, position p at p - 1
  uint16_t* faceOrder = nullptr;             // face numbers 1 to faceCount
  Filler filler;                             // page, texture and texel rule set by the part
};

// Takes the mesh lists and the engine lists from the DOS heap, sets the counts and the rule.
void allocateEngine(MeshEngine& engine, uint16_t vertexCount, uint16_t faceCount, TexelRule rule);
// Gives every block back (same sizes) and clears the pointers.
void releaseEngine(MeshEngine& engine);

void buildTrigTables(MeshEngine& engine);
void rotateMesh(MeshEngine& engine);   // rotatedVertices from the mesh and view angles
void projectMesh(MeshEngine& engine);  // screenPoints from rotatedVertices
// Painter's order by faceKeys and sortFaces, the back-face test, then the filler for every
// visible face into engine.filler.page. Faces with a corner at or behind the eye (rotated z
// not below viewDistance) are skipped.
void drawMesh(MeshEngine& engine);

}  // namespace engine3d
