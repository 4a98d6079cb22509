// The module loader: reads a module file into the form the replay engine plays from (song
// order and lengths, pattern blocks of cells in main memory, one record per sample) and copies
// every sample's data into the card's memory.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "music/module_format.hpp"
#include "platform/state.hpp"

namespace music {

// What became of the last load.
enum LoadState : uint16_t {
  kLoaded = 0,
  kTooManyChannels = 1,
  kNoModuleFile = 2,  // no file, a file shorter than its header, or a bad order table
  kOutOfMemory = 3,   // not enough memory for a pattern block
};

inline constexpr int kSampleRecords = 32;  // record 0 is always empty
inline constexpr int kMaxPatterns = 128;
inline constexpr int kPatternBlockEntries = 129;
inline constexpr uint32_t kPatternBlockBytes = 1536;  // 64 rows of 4 cells of 6 bytes
inline constexpr int kBlockChannels = 4;
inline constexpr uint32_t kTransferBufferBytes = 4096;
inline constexpr uint32_t kCardBankBytes = 0x40000;  // 256 KiB
inline constexpr uint32_t kFirstSampleAddress = 16;  // card bytes 0..31 are zeroed
// The longest sample the 16-bit length holds in whole words.
inline constexpr uint32_t kMaxSampleBytes = 65534;

struct SampleInfo {
  char name[23];         // 22 characters and a zero byte
  uint32_t cardAddress;  // card-memory address of the first byte
  uint16_t length;       // bytes
  uint16_t repeatStart;  // bytes
  uint16_t repeatEnd;    // bytes, one past the repeated stretch; 0 = no repeat
  uint8_t finetune;      // 0..15
  uint8_t volume;        // 0..64
};

// Global state of the loader (zero when the program starts).
struct LoaderState {
  uint16_t loadState = 0;
  uint8_t sampleCount = 0;
  uint8_t channelCount = 0;
  uint8_t songLength = 0;
  uint16_t patternCount = 0;
  std::array<uint8_t, 256> orderTable{};
  std::array<PatternCell*, kPatternBlockEntries> patternBlocks{};  // null: not loaded
  std::array<SampleInfo, kSampleRecords> sampleInfo{};
  std::array<uint8_t, kTransferBufferBytes> transferBuffer{};
  uint32_t dramPointer = 0;
  uint32_t dramBank = 0;
  // The loader's own: the module's title, and the bytes of sample data each record has in the
  // file (more than a record's length only for a sample longer than the 16-bit length holds).
  char moduleTitle[kTitleBytes + 1]{};
  std::array<uint32_t, kSampleRecords> fileSampleBytes{};
};
inline LoaderState& loaderState() {
  return demo::state<LoaderState>();
}

void loadModule(std::string_view fileName);
// Gives every loaded pattern block back, clears the sample records and resets card memory use.
void freePatterns();

// The cells of a row of the pattern at a song position, or null when that pattern was not
// loaded (the replay plays nothing from a block that is not there).
const PatternCell* patternRowCells(uint8_t position, uint8_t row);

}  // namespace music
