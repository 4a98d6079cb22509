// The start-up precalculation of the tunnel tables and their scratch files.
//
// Every value is computed in extended precision and rounded to the nearest integer with
// ties to even. The closed forms are used: the depth and distance come from the distance
// to the centre, 4,400 / r and 2,800 / r, instead of cos(arctan(i / j)) / j, which is the
// same quantity; where r is a whole number this gives exact halves (e.g. -4,400 / 160) the
// tie-to-even result instead of whichever neighbour the last bits of a cosine would pick.
#include <cmath>
#include <memory>

#include "platform/platform.hpp"
#include "tables/tables.hpp"

namespace tables {

namespace {

using Real = long double;
constexpr Real kPi = 3.141592653589793238462643383279502884L;

// The low 8 bits of a whole number, two's complement.
uint8_t lowByte(int v) {
  return static_cast<uint8_t>(v);
}

int nearest(Real v) {
  return static_cast<int>(std::nearbyint(v));
}

// Every entry of the three tables depends on |i| and |j| only, with the sign of the angle
// taken from the quadrant (nearest(-x) = -nearest(x) under ties to even). So each value is
// computed once per (|i|, |j|), |i| = 0 to 100 and |j| = 1 to 160, and the tables are
// filled from that grid.
struct Grid {
  static constexpr int kRows = 101, kColumns = 161;
  // nearest(128 arctan(a / b) / pi), nearest(4,400 / r) and nearest(2,800 / r).
  int16_t angle[kRows][kColumns];
  int16_t depth[kRows][kColumns];
  int16_t distance[kRows][kColumns];
};

std::unique_ptr<Grid> computeGrid() {
  auto g = std::make_unique<Grid>();
  for (int a = 0; a < Grid::kRows; ++a) {
    for (int b = 0; b < Grid::kColumns; ++b) {
      const Real r = std::sqrt(static_cast<Real>(a * a + b * b));
      g->angle[a][b] =
          b != 0 ? static_cast<int16_t>(nearest(std::atan(static_cast<Real>(a) / b) * 128 / kPi))
                 : int16_t{64};
      g->depth[a][b] = r != 0 ? static_cast<int16_t>(nearest(4400 / r)) : int16_t{0};
      g->distance[a][b] = r != 0 ? static_cast<int16_t>(nearest(2800 / r)) : int16_t{0};
    }
  }
  return g;
}

void writeTable(std::string_view name, const uint8_t* table) {
  demo::File file;
  demo::createFile(file, name);
  demo::writeFile(file, table, kTableBytes);
  demo::closeFile(file);
}

}  // namespace

void fillTunnelTable(uint8_t* tunnelTable) {
  const auto grid = computeGrid();
  const Grid& g = *grid;
  uint8_t* entry = tunnelTable;
  for (int i = -100; i <= -1; ++i) {
    for (int j = -160; j <= 159; ++j) {
      const int a = -i, b = std::abs(j);
      // angle = nearest(128 arctan(i / j) / pi), 64 on the centre column; it has no quadrant
      // correction and changes sign across the centre column. depth = nearest(-4,400 / r).
      const int angle = j < 0 ? g.angle[a][b] : j > 0 ? -g.angle[a][b] : 64;
      *entry++ = lowByte(angle);
      *entry++ = lowByte(-g.depth[a][b]);
    }
  }
}

void fillBumpTables(uint8_t* tunnelAngleTable, uint8_t* tunnelDistanceTable) {
  const auto grid = computeGrid();
  const Grid& g = *grid;
  uint32_t at = 0;
  for (int i = -100; i <= 99; ++i) {
    for (int j = -160; j <= 159; ++j, ++at) {
      // The centre column repeats the column j = -1; both halves mirror each other.
      // angle = nearest(128 arctan(-i / |j|) / pi), distance = nearest(2,800 / r).
      const int a = std::abs(i), b = j == 0 ? 1 : std::abs(j);
      tunnelAngleTable[at] = lowByte(i <= 0 ? g.angle[a][b] : -g.angle[a][b]);
      tunnelDistanceTable[at] = lowByte(g.distance[a][b]);
    }
  }
}

void precalculateTables() {
  demo::writeLine("precalcs...");

  auto* tunnel = demo::allocateAs<uint8_t>(kTableBytes);
  fillTunnelTable(tunnel);
  demo::machine().spend(pc::cost::Work::TableEntry, kTableBytes / 2);
  writeTable(kTunnelTableFile, tunnel);
  demo::release(tunnel, kTableBytes);

  auto* angles = demo::allocateAs<uint8_t>(kTableBytes);
  auto* distances = demo::allocateAs<uint8_t>(kTableBytes);
  fillBumpTables(angles, distances);
  demo::machine().spend(pc::cost::Work::TableEntry, kTableBytes);
  writeTable(kTunnelAngleTableFile, angles);
  writeTable(kTunnelDistanceTableFile, distances);
  demo::release(distances, kTableBytes);
  demo::release(angles, kTableBytes);
}

void readScratchTable(std::string_view name, uint8_t* buffer, demo::Where w) {
  demo::File file;
  demo::openFile(file, name, 1, w);
  demo::readFile(file, buffer, kTableBytes, w);
  demo::deleteFile(file, w);
  demo::closeFile(file, w);
}

}  // namespace tables
