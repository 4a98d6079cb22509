#include "screen/text.hpp"

#include <cstring>

#include "assets/assets.hpp"
#include "platform/platform.hpp"
#include "screen/pictures.hpp"
#include "screen/screen.hpp"

namespace screen {

void unpackFontSheet(uint8_t* fontSheet, uint8_t* scratchPacked, uint8_t* scratchUnpacked) {
  std::memcpy(scratchPacked, assets::packedSheet, assets::kPackedSheetBytes);
  // Every code is unpacked: the sheet, then the end marker.
  unpackPicture(scratchPacked, assets::kPackedSheetBytes, scratchUnpacked, kFontScratchBytes,
                0xFFFF);
  std::memcpy(fontSheet, scratchUnpacked, kSheetBytes);
}

void unpackFontSheet(uint8_t* fontSheet) {
  auto* packed = demo::allocateAs<uint8_t>(kFontScratchBytes);
  auto* unpacked = demo::allocateAs<uint8_t>(kFontScratchBytes);
  unpackFontSheet(fontSheet, packed, unpacked);
  demo::release(unpacked, kFontScratchBytes);
  demo::release(packed, kFontScratchBytes);
}

void setFontColours(int first) {
  for (int k = first; k <= 255; ++k) {
    const uint8_t* entry = assets::sheetPalette + 3 * k;
    setDacEntry(static_cast<uint16_t>(k), entry[0], entry[1], entry[2]);
  }
}

void drawText(int x, int y, std::string_view text, const uint8_t* fontSheet, uint8_t* page,
              TextForm form) {
  const bool oddRows = form == TextForm::OddRows;
  const int rows = oddRows ? kSheetHeight / 2 : kSheetHeight;
  for (size_t position = 0; position < text.size(); ++position) {
    int code = static_cast<uint8_t>(text[position]);
    if (code == ' ') continue;
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    const int g = code - 'A';
    if (g < 0 || g >= 26) continue;  // no glyph for it
    const uint8_t* cell = fontSheet + 16 * g;
    // Page address of the cell's top-left pixel; the page is one array, rows run on.
    const long origin = long{y + 1} * kWidth + x + 16 * static_cast<long>(position) + 1;
    for (int k = 0; k < rows; ++k) {
      const uint8_t* sheetRow = cell + (oddRows ? 2 * k + 1 : k) * kSheetWidth;
      const long rowStart = origin + long{k} * kWidth;
      if (rowStart >= 0 && rowStart + 16 <= kPageBytes) {
        // The whole row of the cell is on the page (the usual case): no test per byte.
        // All 16 bytes at once: the glyph's pixels where they are not 0, the page's elsewhere.
        using Row = uint8_t __attribute__((vector_size(16)));
        Row glyph, under;
        std::memcpy(&glyph, sheetRow, sizeof glyph);
        std::memcpy(&under, page + rowStart, sizeof under);
        const Row drawn = glyph != 0 ? glyph : under;
        std::memcpy(page + rowStart, &drawn, sizeof drawn);
        continue;
      }
      for (int j = 0; j < 16; ++j) {
        const uint8_t pixel = sheetRow[j];
        const long at = rowStart + j;
        if (pixel != 0 && at >= 0 && at < kPageBytes) page[at] = pixel;
      }
    }
  }
}

}  // namespace screen
