#include "music/module_loader.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "music/gus_driver.hpp"
#include "platform/platform.hpp"

namespace music {

namespace {

void readSampleHeader(int s, const uint8_t* h) {
  LoaderState& loader = loaderState();
  SampleInfo& info = loader.sampleInfo[s];
  std::memcpy(info.name, h, kSampleNameBytes);
  info.name[kSampleNameBytes] = 0;
  // Lengths are stored in words. A sample longer than the 16-bit byte length holds is cut to
  // the longest that it does hold; the rest of its data is skipped when it is loaded.
  uint32_t length = uint32_t{readWord(h + kSampleLengthField)} * 2;
  loader.fileSampleBytes[s] = length;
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
  LoaderState& loader = loaderState();
  for (int i = 0; i < kRowsPerPattern * kBlockChannels; ++i) new (&block[i]) PatternCell{};
  for (int row = 0; row < kRowsPerPattern; ++row)
    for (int channel = 0; channel < loader.channelCount; ++channel)
      block[row * kBlockChannels + channel] =
          decodeCell(&loader.transferBuffer[(row * loader.channelCount + channel) * 4]);
}

// Reads count bytes of sample data and sends them to the card at dramPointer.
void uploadPiece(demo::File& file, uint32_t count) {
  LoaderState& loader = loaderState();
  demo::readFile(file, loader.transferBuffer.data(), count);
  uploadBlock(loader.transferBuffer.data(), count, loader.dramPointer);
  loader.dramPointer += count;
}

void loadSample(demo::File& file, int s) {
  LoaderState& loader = loaderState();
  SampleInfo& info = loader.sampleInfo[s];
  // Two zero bytes before every record, also an empty one.
  gusPoke(loader.dramPointer, 0);
  gusPoke(loader.dramPointer + 1, 0);
  loader.dramPointer += 2;
  // A sample that would cross the end of the current 256 KiB bank starts the next bank.
  uint32_t bankEnd = loader.dramBank + kCardBankBytes;
  if (loader.dramPointer + info.length > bankEnd && loader.dramPointer < bankEnd) {
    loader.dramBank += kCardBankBytes;
    loader.dramPointer = loader.dramBank;
  }
  info.cardAddress = loader.dramPointer;
  if (info.length >= 1) {
    for (uint32_t i = 0; i < info.length / kTransferBufferBytes; ++i)
      uploadPiece(file, kTransferBufferBytes);
    if (uint32_t rest = info.length % kTransferBufferBytes) uploadPiece(file, rest);
  }
  for (uint32_t skip =
           loader.fileSampleBytes[s] - std::min<uint32_t>(loader.fileSampleBytes[s], info.length);
       skip > 0;) {
    uint32_t piece = std::min(skip, kTransferBufferBytes);
    demo::readFile(file, loader.transferBuffer.data(), piece);
    skip -= piece;
  }
  // One copy of the repeat-start byte after the data and after the repeat end.
  if (info.repeatEnd > 2) {
    uint8_t b = gusPeek(info.cardAddress + info.repeatStart);
    gusPoke(loader.dramPointer, b);
    gusPoke(info.cardAddress + info.repeatEnd + 1, b);
    loader.dramPointer += 1;
  }
}

}  // namespace

void loadModule(std::string_view fileName) {
  LoaderState& loader = loaderState();
  loader.dramBank = 0;
  demo::File file;
  if (demo::tryOpenFile(file, fileName, 1) != 0 ||
      demo::tryReadFile(file, loader.transferBuffer.data(), kHeaderBytes) != 0) {
    loader.loadState = kNoModuleFile;
    return;
  }

  // Header.
  const uint8_t* header = loader.transferBuffer.data();
  loader.sampleCount = kMaxSamples;
  std::memcpy(loader.moduleTitle, header, kTitleBytes);
  loader.moduleTitle[kTitleBytes] = 0;
  ModuleTag tag = lookUpTag(std::span<const uint8_t, 4>(header + kTagOffset, 4));
  if (!tag.accepted) {
    loader.loadState = kTooManyChannels;
    return;
  }
  if (tag.samples == 15) {
    loader.sampleCount = 15;
    std::copy_n(header + kShortOrderTableOffset, kFileOrderEntries, loader.orderTable.begin());
    demo::seekFile(file, kShortPatternOffset);
    loader.songLength = header[kShortSongLengthOffset];
  } else {
    loader.songLength = header[kSongLengthOffset];
    std::copy_n(header + kOrderTableOffset, kFileOrderEntries, loader.orderTable.begin());
  }
  loader.channelCount = static_cast<uint8_t>(tag.channels);

  // Sample headers.
  for (SampleInfo& info : loader.sampleInfo) {
    uint32_t address = info.cardAddress;
    info = SampleInfo{};
    info.cardAddress = address;
  }
  loader.fileSampleBytes = {};
  for (int s = 1; s <= loader.sampleCount; ++s)
    readSampleHeader(s, header + kSampleHeaderOffset + kSampleHeaderBytes * (s - 1));

  // Patterns: every pattern that any of the 128 order entries names, also past the song's end.
  int highest = 0;
  for (int i = 0; i < kFileOrderEntries; ++i) {
    if (loader.orderTable[i] >= kMaxPatterns) {
      loader.loadState = kNoModuleFile;
      return;
    }
    highest = std::max<int>(highest, loader.orderTable[i]);
  }
  loader.patternCount = static_cast<uint16_t>(highest + 1);
  const uint32_t rawBytes = uint32_t{loader.channelCount} * 256;
  for (int p = 0; p < loader.patternCount; ++p) {
    if (demo::largestFreeBlock() < rawBytes) {
      loader.loadState = kOutOfMemory;
      break;
    }
    loader.patternBlocks[p] = demo::allocateAs<PatternCell>(kPatternBlockBytes);
    demo::readFile(file, loader.transferBuffer.data(), rawBytes);
    convertPattern(loader.patternBlocks[p]);
  }
  if (loader.loadState != kLoaded) return;

  // Samples, all 32 records.
  for (int s = 0; s < kSampleRecords; ++s) loadSample(file, s);
  demo::closeFile(file);
}

void freePatterns() {
  LoaderState& loader = loaderState();
  for (int p = loader.patternCount - 1; p >= 0; --p) {
    if (!loader.patternBlocks[p]) continue;  // never loaded
    demo::release(loader.patternBlocks[p], kPatternBlockBytes);
    loader.patternBlocks[p] = nullptr;
  }
  loader.sampleInfo = {};
  loader.dramPointer = kFirstSampleAddress;
  loader.dramBank = 0;
}

const PatternCell* patternRowCells(uint8_t position, uint8_t row) {
  LoaderState& loader = loaderState();
  uint8_t pattern = loader.orderTable[position];
  if (pattern >= loader.patternCount || pattern >= kMaxPatterns || row >= kRowsPerPattern)
    return nullptr;
  const PatternCell* block = loader.patternBlocks[pattern];
  return block ? block + row * kBlockChannels : nullptr;
}

}  // namespace music
