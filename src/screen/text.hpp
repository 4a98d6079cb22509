// The built-in bitmap font: 26 letters of 16 x 32 pixels on one sheet, drawn into a page.
#pragma once
#include <cstdint>
#include <string_view>

namespace screen {

// 432 columns by 32 rows; letter g (a = 0) in columns 16g to 16g + 15.
inline constexpr int kSheetWidth = 432;
inline constexpr int kSheetHeight = 32;
inline constexpr int kSheetBytes = kSheetWidth * kSheetHeight;  // 13,824
using FontSheet = uint8_t[kSheetBytes];
// Each text part keeps its sheet at the start of a block of this size.
inline constexpr uint32_t kFontSheetBufferBytes = 20480;
// Scratch buffers of unpackFontSheet, 64,000 bytes each.
inline constexpr uint32_t kFontScratchBytes = 64000;

// Unpacks the built-in packed sheet through the two scratch buffers and places the sheet at
// the start of fontSheet.
void unpackFontSheet(uint8_t* fontSheet, uint8_t* scratchPacked, uint8_t* scratchUnpacked);
// The same, taking and giving back its own two scratch blocks.
void unpackFontSheet(uint8_t* fontSheet);

// Copies the font colours, entries first to 255 of the built-in sheet palette, to the DAC
// (253 for the text parts, 252 for the closing part).
void setFontColours(int first = 253);

enum class TextForm {
  FullHeight,  // all 32 sheet rows: page rows y + 1 to y + 32
  OddRows,     // the closing part's half-height letters: sheet row 2k - 1 to page row y + k
};

// Draws text with its origin at page column x, row y: character i (from 1) into columns
// x + 16(i - 1) + 1 onwards. Spaces and characters without a glyph draw nothing but take
// their 16 columns; sheet pixels of 0 are transparent. The page is one array of 64,000 bytes,
// so a column past 319 runs into the next row; pixels outside the array are dropped.
void drawText(int x, int y, std::string_view text, const uint8_t* fontSheet, uint8_t* page,
              TextForm form = TextForm::FullHeight);

}  // namespace screen
