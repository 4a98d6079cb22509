// The start-up precalculation of the tunnel tables and their scratch files.
//
// Every value is computed in extended precision and rounded to the nearest integer with
// ties to even. The closed forms are used: the depth and distance come from the distance
// to the centre, 4,400 / r and 2,800 / r, instead of cos(arctan(i / j)) / j, which is the
// same quantity; where r is a whole number this gives exact halves (e.g. -4,400 / 160) the
// tie-to-even result instead of whichever neighbour the last bits of a cosine would pick.
#include <cmath>

#include "demo/platform.hpp"
#include "tables/tables.hpp"

namespace tables {

namespace {

using Real = long double;
constexpr Real kPi = 3.141592653589793238462643383279502884L;

// The low 8 bits of nearest(v), two's complement.
uint8_t roundedByte(Real v) { return static_cast<uint8_t>(static_cast<long>(std::nearbyint(v))); }

// The angle in 256 steps to a full turn of arctan(y / x), x != 0.
uint8_t angleByte(int y, int x) {
  return roundedByte(std::atan(static_cast<Real>(y) / static_cast<Real>(x)) * 128 / kPi);
}

Real radius(int i, int j) { return std::sqrt(static_cast<Real>(i * i + j * j)); }

void writeTable(std::string_view name, const uint8_t* table) {
  demo::File file;
  demo::createFile(file, name);
  demo::writeFile(file, table, kTableBytes);
  demo::closeFile(file);
}

}  // namespace

void fillTunnelTable(uint8_t* tunnelTable) {
  uint8_t* entry = tunnelTable;
  for (int i = -100; i <= -1; ++i) {
    for (int j = -160; j <= 159; ++j) {
      // No quadrant correction: the angle changes sign across the centre column.
      *entry++ = j != 0 ? angleByte(i, j) : uint8_t{64};
      *entry++ = roundedByte(-4400 / radius(i, j));
    }
  }
}

void fillBumpTables(uint8_t* tunnelAngleTable, uint8_t* tunnelDistanceTable) {
  uint32_t at = 0;
  for (int i = -100; i <= 99; ++i) {
    for (int j = -160; j <= 159; ++j, ++at) {
      // The centre column repeats the column j = -1; both halves mirror each other.
      const int side = j == 0 ? 1 : std::abs(j);
      tunnelAngleTable[at] = angleByte(-i, side);
      tunnelDistanceTable[at] = roundedByte(2800 / radius(i, side));
    }
  }
}

void precalculateTables() {
  demo::writeLine("precalcs...");

  auto* tunnel = demo::allocateAs<uint8_t>(kTableBytes);
  fillTunnelTable(tunnel);
  writeTable(kTunnelTableFile, tunnel);
  demo::release(tunnel, kTableBytes);

  auto* angles = demo::allocateAs<uint8_t>(kTableBytes);
  auto* distances = demo::allocateAs<uint8_t>(kTableBytes);
  fillBumpTables(angles, distances);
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

void resetTablesState() {}

}  // namespace tables
