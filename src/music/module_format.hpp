// The module file format as the loader reads it: the 31-sample layout with its tag, the
// 15-sample layout without one, pattern cells, sample headers, and the built-in period table
// that the loader and the replay engine share.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace music {

// 31-sample layout (all multi-byte numbers big-endian).
inline constexpr uint32_t kTitleBytes = 20;
inline constexpr uint32_t kSampleHeaderOffset = 20;
inline constexpr uint32_t kSampleHeaderBytes = 30;
inline constexpr uint32_t kSongLengthOffset = 950;
inline constexpr uint32_t kOrderTableOffset = 952;
inline constexpr uint32_t kTagOffset = 1080;
inline constexpr uint32_t kHeaderBytes = 1084;  // the first read of a module file
// 15-sample layout.
inline constexpr uint32_t kShortSongLengthOffset = 470;
inline constexpr uint32_t kShortOrderTableOffset = 472;
inline constexpr uint32_t kShortPatternOffset = 600;

inline constexpr int kFileOrderEntries = 128;
inline constexpr int kRowsPerPattern = 64;
inline constexpr int kMaxSamples = 31;
inline constexpr int kNotes = 48;
inline constexpr int kFinetunes = 16;

// Sample header fields, offsets within its 30 bytes.
inline constexpr uint32_t kSampleNameBytes = 22;
inline constexpr uint32_t kSampleLengthField = 22;
inline constexpr uint32_t kSampleFinetuneField = 24;
inline constexpr uint32_t kSampleVolumeField = 25;
inline constexpr uint32_t kSampleRepeatStartField = 26;
inline constexpr uint32_t kSampleRepeatLengthField = 28;

// What the four bytes at the tag offset say about the file.
struct ModuleTag {
  int channels;  // 4 for the layouts the loader takes
  int samples;   // 31, or 15 for a file without a known tag
  bool accepted;
};
ModuleTag lookUpTag(std::span<const uint8_t, 4> tag);

// One cell of a pattern row, as the loader stores it for the replay engine.
struct PatternCell {
  uint16_t period;    // 0 = no note
  uint8_t note;       // 1..48: place of the period in the finetune-0 row; 0 = none or not there
  uint8_t sample;     // 0 = none
  uint8_t effect;     // 0..15
  uint8_t parameter;  // the effect's parameter byte
};
static_assert(sizeof(PatternCell) == 6);

// The four file bytes of a cell, converted (note index included).
PatternCell decodeCell(const uint8_t* bytes);

// 16 finetune rows (0..7 = 0..+7, 8..15 = -8..-1) of 48 periods; note k is entry k - 1.
// Notes 1..36 are the standard tracker periods, 37..48 are notes 25..36 halved.
extern const std::array<std::array<uint16_t, kNotes>, kFinetunes> periodTable;

// The number of the first entry of the finetune-0 row equal to the period, 0 if none is.
uint8_t noteIndex(uint16_t period);

// Big-endian 16-bit number in a file.
constexpr uint16_t readWord(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace music
