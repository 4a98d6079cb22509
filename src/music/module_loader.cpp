#include "music/module_loader.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "demo/platform.hpp"
#include "music/gus_driver.hpp"

namespace music {

uint16_t loadState;
uint8_t sampleCount;
uint8_t channelCount;
uint8_t songLength;
uint16_t patternCount;
std::array<uint8_t, 256> orderTable;
std::array<PatternCell*, kPatternBlockEntries> patternBlocks;
std::array<SampleInfo, kSampleRecords> sampleInfo;
std::array<uint8_t, kTransferBufferBytes> transferBuffer;
uint32_t dramPointer;
uint32_t dramBank;

namespace {

char moduleTitle[kTitleBytes + 1];
// Bytes of sample data each record has in the file; more than a record's length only for a
// sample longer than the 16-bit length holds.
std::array<uint32_t, kSampleRecords> fileSampleBytes;

void readSampleHeader(int s, const uint8_t* h) {
  SampleInfo& info = sampleInfo[s];
  std::memcpy(info.name, h, kSampleNameBytes);
  info.name[kSampleNameBytes] = 0;
  // Lengths are stored in words. A sample longer than the 16-bit byte length holds is cut to
  // the longest that it does hold; the rest of its data is skipped when it is loaded.
  uint32_t length = uint32_t{readWord(h + kSampleLengthField)} * 2;
  fileSampleBytes[s] = length;
  length = std::min(length, kMaxSampleBytes);
  // The finetune byte means 0..15; its low nibble is kept so it always names a period row.
  info.finetune = h[kSampleFinetuneField] & 0x0F;
  // Volumes above the loudest are taken as the loudest.
  info.volume = std::min<uint8_t>(h[kSampleVolumeField], 64);
  uint32_t repeatStart = uint32_t{readWord(h + kSampleRepeatStartField)} * 2;
  uint32_t repeatLength = uint32_t{readWord(h + kSampleRepeatLengthField)} * 2;
  if (repeatLength < 3) repeatStart = repeatLength = 0;
  // A repeat that reaches past the sample's end is cut at the end; one that starts at or past
  // the end repeats nothing of the sample, so the sample plays once.
  uint32_t repeatEnd = std::min(repeatStart + repeatLength, length);
  if (repeatStart >= length) repeatStart = repeatEnd = 0;
  info.length = static_cast<uint16_t>(length);
  info.repeatStart = static_cast<uint16_t>(repeatStart);
  info.repeatEnd = static_cast<uint16_t>(repeatEnd);
}

void convertPattern(PatternCell* block) {
  for (int i = 0; i < kRowsPerPattern * kBlockChannels; ++i) new (&block[i]) PatternCell{};
  for (int row = 0; row < kRowsPerPattern; ++row)
    for (int channel = 0; channel < channelCount; ++channel)
      block[row * kBlockChannels + channel] =
          decodeCell(&transferBuffer[(row * channelCount + channel) * 4]);
}

// Reads count bytes of sample data and sends them to the card at dramPointer.
void uploadPiece(demo::File& file, uint32_t count) {
  demo::readFile(file, transferBuffer.data(), count);
  uploadBlock(transferBuffer.data(), count, dramPointer);
  dramPointer += count;
}

void loadSample(demo::File& file, int s) {
  SampleInfo& info = sampleInfo[s];
  // Two zero bytes before every record, also an empty one.
  gusPoke(dramPointer, 0);
  gusPoke(dramPointer + 1, 0);
  dramPointer += 2;
  // A sample that would cross the end of the current 256 KiB bank starts the next bank.
  uint32_t bankEnd = dramBank + kCardBankBytes;
  if (dramPointer + info.length > bankEnd && dramPointer < bankEnd) {
    dramBank += kCardBankBytes;
    dramPointer = dramBank;
  }
  info.cardAddress = dramPointer;
  if (info.length >= 1) {
    for (uint32_t i = 0; i < info.length / kTransferBufferBytes; ++i)
      uploadPiece(file, kTransferBufferBytes);
    if (uint32_t rest = info.length % kTransferBufferBytes) uploadPiece(file, rest);
  }
  for (uint32_t skip = fileSampleBytes[s] - std::min<uint32_t>(fileSampleBytes[s], info.length);
       skip > 0;) {
    uint32_t piece = std::min(skip, kTransferBufferBytes);
    demo::readFile(file, transferBuffer.data(), piece);
    skip -= piece;
  }
  // One copy of the repeat-start byte after the data and after the repeat end.
  if (info.repeatEnd > 2) {
    uint8_t b = gusPeek(info.cardAddress + info.repeatStart);
    gusPoke(dramPointer, b);
    gusPoke(info.cardAddress + info.repeatEnd + 1, b);
    dramPointer += 1;
  }
}

}  // namespace

void loadModule(std::string_view fileName) {
  dramBank = 0;
  demo::File file;
  if (demo::tryOpenFile(file, fileName, 1) != 0 ||
      demo::tryReadFile(file, transferBuffer.data(), kHeaderBytes) != 0) {
    loadState = kNoModuleFile;
    return;
  }

  // Header.
  const uint8_t* header = transferBuffer.data();
  sampleCount = kMaxSamples;
  std::memcpy(moduleTitle, header, kTitleBytes);
  moduleTitle[kTitleBytes] = 0;
  ModuleTag tag = lookUpTag(std::span<const uint8_t, 4>(header + kTagOffset, 4));
  if (!tag.accepted) {
    loadState = kTooManyChannels;
    return;
  }
  if (tag.samples == 15) {
    sampleCount = 15;
    std::copy_n(header + kShortOrderTableOffset, kFileOrderEntries, orderTable.begin());
    demo::seekFile(file, kShortPatternOffset);
    songLength = header[kShortSongLengthOffset];
  } else {
    songLength = header[kSongLengthOffset];
    std::copy_n(header + kOrderTableOffset, kFileOrderEntries, orderTable.begin());
  }
  channelCount = static_cast<uint8_t>(tag.channels);

  // Sample headers.
  for (SampleInfo& info : sampleInfo) {
    uint32_t address = info.cardAddress;
    info = SampleInfo{};
    info.cardAddress = address;
  }
  fileSampleBytes = {};
  for (int s = 1; s <= sampleCount; ++s)
    readSampleHeader(s, header + kSampleHeaderOffset + kSampleHeaderBytes * (s - 1));

  // Patterns: every pattern that any of the 128 order entries names, also past the song's end.
  int highest = 0;
  for (int i = 0; i < kFileOrderEntries; ++i) {
    if (orderTable[i] >= kMaxPatterns) {
      loadState = kNoModuleFile;
      return;
    }
    highest = std::max<int>(highest, orderTable[i]);
  }
  patternCount = static_cast<uint16_t>(highest + 1);
  const uint32_t rawBytes = uint32_t{channelCount} * 256;
  for (int p = 0; p < patternCount; ++p) {
    if (demo::largestFreeBlock() < rawBytes) {
      loadState = kOutOfMemory;
      break;
    }
    patternBlocks[p] = demo::allocateAs<PatternCell>(kPatternBlockBytes);
    demo::readFile(file, transferBuffer.data(), rawBytes);
    convertPattern(patternBlocks[p]);
  }
  if (loadState != kLoaded) return;

  // Samples, all 32 records.
  for (int s = 0; s < kSampleRecords; ++s) loadSample(file, s);
  demo::closeFile(file);
}

void freePatterns() {
  for (int p = patternCount - 1; p >= 0; --p) {
    if (!patternBlocks[p]) continue;  // never loaded
    demo::release(patternBlocks[p], kPatternBlockBytes);
    patternBlocks[p] = nullptr;
  }
  sampleInfo = {};
  dramPointer = kFirstSampleAddress;
  dramBank = 0;
}

const PatternCell* patternRowCells(uint8_t position, uint8_t row) {
  uint8_t pattern = orderTable[position];
  if (pattern >= patternCount || pattern >= kMaxPatterns || row >= kRowsPerPattern) return nullptr;
  const PatternCell* block = patternBlocks[pattern];
  return block ? block + row * kBlockChannels : nullptr;
}

void resetLoaderState() {
  loadState = 0;
  sampleCount = 0;
  channelCount = 0;
  songLength = 0;
  patternCount = 0;
  orderTable = {};
  patternBlocks = {};
  sampleInfo = {};
  transferBuffer = {};
  dramPointer = 0;
  dramBank = 0;
  std::memset(moduleTitle, 0, sizeof moduleTitle);
  fileSampleBytes = {};
}

}  // namespace music
