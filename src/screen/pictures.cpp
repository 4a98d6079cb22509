/*
 * Reads PCX pictures, palettes and raw tables from disk and turns one picture into a repeating
 * texture page. The PCX path runs in a fixed order on one open file: the body read leaves the file
 * positioned at the palette, so the palette read must come next, and the caller closes the file.
 * Tail reads open and close their own file. Unpacking and tiling work purely on the caller's
 * buffers.
 */
#include "screen/pictures.hpp"

#include <algorithm>
#include <cstring>

namespace screen {

uint32_t unpackPicture(const uint8_t* packed, uint32_t packedLength, uint8_t* output,
                       uint32_t outputCapacity, uint16_t count) {
  uint32_t read = 0;
  uint32_t written = 0;
  while (read < packedLength) {
    const uint8_t b = packed[read++];
    if ((b & 0xC0) == 0xC0) {
      // A run: n copies of the next byte; a run whose value byte is missing writes nothing.
      if (read == packedLength) break;
      const uint32_t n = b & 0x3F;
      const uint8_t v = packed[read++];
      // Tested before the subtraction below, which is unsigned and would wrap to a huge length
      // once written has passed the capacity.
      if (written < outputCapacity) {
        std::memset(output + written, v, std::min(n, outputCapacity - written));
      }
      written += n;
    } else {
      if (written < outputCapacity) output[written] = b;
      ++written;
    }
    // Checked after a whole code, so a 63-byte run starting at 8191 of 8192 ends at 8254, and a
    // count of 0 still unpacks one code.
    if (written >= count) break;
  }
  return written;
}

uint32_t readPcxBody(demo::File& file, std::string_view name, uint8_t* buffer, demo::Where w) {
  demo::openFile(file, name, 1, w);
  const uint32_t size = demo::fileSize(file, w);
  // Too short for a header and a palette: the read of the body cannot be satisfied.
  if (size < kPcxHeaderBytes + kPcxPaletteBytes) demo::fatalError(demo::kDiskReadError, w);
  const uint32_t body = size - kPcxHeaderBytes - kPcxPaletteBytes;
  demo::seekFile(file, kPcxHeaderBytes, w);
  if (body <= kPcxBufferBytes) {
    demo::readFile(file, buffer, body, w);
    return body;
  }
  // A body larger than the buffer: take what fits and go on to the palette.
  demo::readFile(file, buffer, kPcxBufferBytes, w);
  // The read stopped at byte 64,128; in a 70,000-byte file the palette starts at 69,232, so the
  // gap must be skipped.
  demo::seekFile(file, size - kPcxPaletteBytes, w);
  return kPcxBufferBytes;
}

void readPcxPalette(demo::File& file, uint8_t* palette, demo::Where w) {
  demo::readFile(file, palette, kPcxPaletteBytes, w);
}

void readFileTail(std::string_view name, std::span<const TailPiece> pieces, demo::Where w) {
  uint32_t n = 0;
  for (const TailPiece& piece : pieces) n += piece.bytes;
  demo::File file;
  demo::openFile(file, name, 1, w);
  const uint32_t size = demo::fileSize(file, w);
  if (size < n) demo::fatalError(demo::kDiskReadError, w);
  demo::seekFile(file, size - n, w);
  // Pieces lie back to back in the file, so their order in the span must match the file's.
  for (const TailPiece& piece : pieces) demo::readFile(file, piece.buffer, piece.bytes, w);
  demo::closeFile(file, w);
}

void readFileTail(std::string_view name, uint32_t n, void* buffer, demo::Where w) {
  const TailPiece whole{buffer, n};
  readFileTail(name, std::span(&whole, 1), w);
}

void readPalFile(std::string_view name, Palette& palette, demo::Where w) {
  uint8_t bytes[768];
  readFileTail(name, sizeof bytes, bytes, w);
  for (int k = 0; k < 256; ++k) {
    // The file stores blue first, so the component order is reversed here; the shift maps 255 to
    // 63.
    palette[k][0] = bytes[3 * k + 2] >> 2;
    palette[k][1] = bytes[3 * k + 1] >> 2;
    palette[k][2] = bytes[3 * k] >> 2;
  }
}

void tileTexture(const uint8_t* texturePicture, uint8_t* texturePage) {
  for (int v = 0; v < kTextureHeight; ++v) {
    // 255 rows hold three full repeats and 63 rows of a fourth, so the picture's last row is
    // missing at the bottom.
    const uint8_t* row = texturePicture + (v % kTexturePictureHeight) * kTexturePictureWidth;
    uint8_t* out = texturePage + v * kTextureWidth;
    std::memcpy(out, row, kTexturePictureWidth);
    std::memcpy(out + kTexturePictureWidth, row, kTexturePictureWidth);
  }
}

void loadTexture(uint8_t* packedBuffer, uint8_t* pictureBuffer, uint8_t* texturePage,
                 uint8_t* pcxPalette, TextureColours colours, demo::Where w) {
  demo::File file;
  const uint32_t body = readPcxBody(file, kTextureFile, packedBuffer, w);
  if (pcxPalette) readPcxPalette(file, pcxPalette, w);
  demo::closeFile(file, w);
  std::memset(pictureBuffer, 0, kPcxBufferBytes);
  unpackPicture(packedBuffer, body, pictureBuffer, kPcxBufferBytes, kTexturePictureBytes);
  if (colours == TextureColours::TimesSixteen) {
    for (int p = 0; p < kTexturePictureBytes; ++p) {
      // The cast keeps only the low four bits, moved up: 13h becomes 30h.
      pictureBuffer[p] = static_cast<uint8_t>(pictureBuffer[p] << 4);
    }
  }
  tileTexture(pictureBuffer, texturePage);
}

}  // namespace screen
