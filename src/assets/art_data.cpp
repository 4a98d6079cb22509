// Placeholder: tools/assetgen writes the real data here.
#include "assets/assets.hpp"

namespace assets {
const uint8_t packedSheet[kPackedSheetBytes] = {};
const uint8_t sheetPalette[768 + 1] = {};
const uint8_t packedPicture[kPackedPictureBytes] = {};
const uint8_t picturePalette[768] = {};
const uint8_t headVertices[kHeadVertexCount * 6] = {};
const uint8_t headFaces[kHeadFaceCount * 6] = {};
}  // namespace assets
