// Run-length packed pictures and the readers of picture, palette and table files.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.hpp"
#include "screen/screen.hpp"

namespace screen {

// 255 rows of 256 texels; texel (u, v) at v * 256 + u.
inline constexpr int kTextureWidth = 256;
inline constexpr int kTextureHeight = 255;
inline constexpr int kTextureBytes = kTextureWidth * kTextureHeight;  // 65,280
using TexturePage = uint8_t[kTextureBytes];

// The picture of "gask.pcx" that the texture repeats: 128 columns by 64 rows.
inline constexpr std::string_view kTextureFile = "gask.pcx";
inline constexpr int kTexturePictureWidth = 128;
inline constexpr int kTexturePictureHeight = 64;
inline constexpr uint16_t kTexturePictureBytes = kTexturePictureWidth * kTexturePictureHeight;

// A PCX file: a 128-byte header, the run-length body with its 0Ch end marker, 768 palette bytes.
inline constexpr uint32_t kPcxHeaderBytes = 128;
inline constexpr uint32_t kPcxPaletteBytes = 768;
inline constexpr uint32_t kPcxBufferBytes = 64000;  // the buffer that takes body and marker

// A run may pass the requested count by up to this many bytes.
inline constexpr uint32_t kUnpackOverrun = 62;

// Unpacks run-length codes from packed into output until a code brings the number of bytes
// written to count or more, or the packed bytes are used up. A run that crosses count is
// written whole; bytes that would land at or past outputCapacity are dropped. Returns the
// number of bytes the codes wrote, dropped ones included.
uint32_t unpackPicture(const uint8_t* packed, uint32_t packedLength, uint8_t* output,
                       uint32_t outputCapacity, uint16_t count);

// Opens the file, moves to byte 128 and reads (file size - 896) bytes, the body and its
// marker, into buffer (kPcxBufferBytes). A body longer than the buffer is read only as far
// as it fits. The file stays open, positioned at the palette. Returns the bytes read.
uint32_t readPcxBody(demo::File& file, std::string_view name, uint8_t* buffer,
                     demo::Where w = demo::Where::current());
// Reads the next 768 bytes of a file opened by readPcxBody (8-bit components, as stored).
void readPcxPalette(demo::File& file, uint8_t* palette, demo::Where w = demo::Where::current());

// Opens the file, moves to byte (file size - n), reads n bytes and closes the file.
// A file shorter than n ends the program.
void readFileTail(std::string_view name, uint32_t n, void* buffer,
                  demo::Where w = demo::Where::current());
// The same, with the tail read piece by piece into separate buffers (n is the sum of the
// pieces), e.g. the palette and then the sprite of "plight.sci".
struct TailPiece {
  void* buffer;
  uint32_t bytes;
};
void readFileTail(std::string_view name, std::span<const TailPiece> pieces,
                  demo::Where w = demo::Where::current());

// The last 768 bytes of the file as blue, green, red with 8-bit components, reduced to the
// DAC's 6 bits.
void readPalFile(std::string_view name, Palette& palette, demo::Where w = demo::Where::current());

// Fills every texel (u, v) with the picture's pixel (u mod 128, v mod 64).
void tileTexture(const uint8_t* texturePicture, uint8_t* texturePage);

enum class TextureColours {
  AsStored,
  TimesSixteen,  // greetings part: each pixel p becomes (16 * p) mod 256
};
// Loads "gask.pcx" into a texture: the body into packedBuffer (64,000 bytes), the PCX palette
// into pcxPalette when it is not null (768 bytes), closes the file, unpacks texturePicture
// into pictureBuffer (64,000 bytes, cleared first so a short body leaves zeros), applies the
// colours and tiles the picture into texturePage.
void loadTexture(uint8_t* packedBuffer, uint8_t* pictureBuffer, uint8_t* texturePage,
                 uint8_t* pcxPalette, TextureColours colours = TextureColours::AsStored,
                 demo::Where w = demo::Where::current());

}  // namespace screen
