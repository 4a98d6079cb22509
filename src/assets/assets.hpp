// The built-in data of the demo, as tools/assetgen writes it.
#pragma once
#include <cstdint>

namespace assets {

inline constexpr int kPackedSheetBytes = 4869;
inline constexpr int kPackedPictureBytes = 5117;
inline constexpr int kHeadVertexCount = 353;
inline constexpr int kHeadFaceCount = 687;
inline constexpr int kModuleBytes = 19378;

// Run-length font sheet (432 x 32) ending in the 0Ch marker, then its palette and one spare byte.
extern const uint8_t packedSheet[kPackedSheetBytes];
extern const uint8_t sheetPalette[768 + 1];
// Run-length 136 x 140 portrait, 5 more zeros and the 0Ch marker, then its palette.
extern const uint8_t packedPicture[kPackedPictureBytes];
extern const uint8_t picturePalette[768];
// Head mesh: x, y, z per vertex and a, b, c per face, 16-bit little-endian.
extern const uint8_t headVertices[kHeadVertexCount * 6];
extern const uint8_t headFaces[kHeadFaceCount * 6];
// The text screen's 8 x 16 character set: 16 rows per character, leftmost dot in bit 7.
inline constexpr int kConsoleFontBytes = 256 * 16;
extern const uint8_t consoleFont[kConsoleFontBytes];
// The music module.
extern const uint8_t builtInModule[kModuleBytes];

}  // namespace assets
