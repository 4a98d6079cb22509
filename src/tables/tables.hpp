// The tunnel tables computed once at start-up and handed to the title and bump-map parts
// through scratch files in the current directory.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/platform.hpp"

namespace tables {

// Each table is exactly this long and its file holds nothing else.
inline constexpr uint32_t kTableBytes = 64000;

// tunnelTable: rows i = -100 to -1, 320 entries of two bytes (angle, then depth).
inline constexpr std::string_view kTunnelTableFile = "saurkrau.t";
// tunnelAngleTable and tunnelDistanceTable: rows i = -100 to 99, one byte per entry.
inline constexpr std::string_view kTunnelAngleTableFile = "brattwur.st1";
inline constexpr std::string_view kTunnelDistanceTableFile = "brattwur.st2";

// Byte offsets of the entry for (i, j), i = row - 100, j = column - 160.
constexpr uint32_t tunnelTableOffset(int i, int j) {
  return static_cast<uint32_t>((i + 100) * 640 + (j + 160) * 2);
}
constexpr uint32_t bumpTableOffset(int i, int j) {
  return static_cast<uint32_t>((i + 100) * 320 + (j + 160));
}

// The computations alone, into caller buffers of kTableBytes each.
void fillTunnelTable(uint8_t* tunnelTable);
void fillBumpTables(uint8_t* tunnelAngleTable, uint8_t* tunnelDistanceTable);

// The start-up step: writes "precalcs..." to the console, then computes the three tables and
// writes each to its file; any failure ends the program.
void precalculateTables();

// What a reader part does when it starts: opens the scratch file, reads its 64,000 bytes into
// the buffer, deletes the file and closes it. A missing or short file ends the program.
void readScratchTable(std::string_view name, uint8_t* buffer,
                      demo::Where w = demo::Where::current());

}  // namespace tables
