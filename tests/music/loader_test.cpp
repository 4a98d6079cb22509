// The module loader: layouts, what reaches memory and the card, and its recorded failures.
#include <gtest/gtest.h>

#include "music_fixture.hpp"
#include "pc/dos.hpp"
#include "pc/gus.hpp"

namespace music_test {
namespace {

using Loader = MusicTest;

// This is a reference to the emulated card's own memory, not a copy, so a test that keeps it sees
// whatever later loads write there.
const std::vector<uint8_t>& card(pc::Machine& m) {
  return m.gus()->memory();
}

TEST_F(Loader, CardMemoryLayoutFromAddress16) {
  load(twoSamples().build());
  ASSERT_EQ(music::loaderState().loadState, music::kLoaded);
  const auto& mem = card(m);
  // 16 and 17 for the empty record 0, 18 and 19 for sample 1, whose data start at 20.
  EXPECT_EQ(music::loaderState().sampleInfo[0].cardAddress, 18u);
  // Every record, empty or not, puts two zero bytes ahead of its data, and cardAddress is the
  // address after them. Record 0 takes 16 and 17, which gives 18; sample 1 takes 18 and 19, which
  // gives 20.
  EXPECT_EQ(music::loaderState().sampleInfo[1].cardAddress, 20u);
  for (uint32_t a = 0; a < 20; ++a) EXPECT_EQ(mem[a], 0) << a;
  for (uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(mem[20 + i], ModuleBuilder::dataByte(1, i)) << i;
  // Sample 2 repeats from 256 to 768: a copy of its repeat-start byte after its data and right
  // after its repeat end.
  const music::SampleInfo& loop = music::loaderState().sampleInfo[2];
  EXPECT_EQ(loop.cardAddress, 2022u);
  EXPECT_EQ(loop.repeatStart, 256);
  EXPECT_EQ(loop.repeatEnd, 768);
  // Sample 1 ends at 20 + 2000 = 2020, so the two zero bytes of sample 2 lie at 2020 and 2021 and
  // its data start at 2022.
  EXPECT_EQ(mem[2020], 0);
  EXPECT_EQ(mem[2021], 0);
  const uint8_t repeatByte = ModuleBuilder::dataByte(2, 256);
  // The 1024 data bytes fill 2022 to 3045; the extra copy comes after them at 3046.
  EXPECT_EQ(mem[2022 + 1024], repeatByte);
  // The repeat end itself, byte 768, keeps its own value, as the next line checks. The byte after
  // it, 769, is overwritten with the repeat-start byte although it lies inside the sample's data.
  EXPECT_EQ(mem[2022 + 768 + 1], repeatByte);
  EXPECT_EQ(mem[2022 + 768], ModuleBuilder::dataByte(2, 768));
  // Records 3..31 are empty: two zero bytes each.
  EXPECT_EQ(music::loaderState().sampleInfo[3].cardAddress, 2022u + 1024 + 1 + 2);
  // Sample 2 ends, with its extra byte, at 3047. The 29 empty records add 58 bytes, so the next
  // free address is 3105.
  EXPECT_EQ(music::loaderState().dramPointer, 2022u + 1024 + 1 + 29 * 2);
}

// The headers count in 16-bit words and sampleInfo in bytes, so each value here doubles before it
// is limited.
TEST_F(Loader, SampleHeadersAreKeptToWhatTheFormatMeans) {
  ModuleBuilder b;
  b.sample(1, {.lengthWords = 100, .repeatStartWords = 10, .repeatLengthWords = 1});   // no repeat
  b.sample(2, {.lengthWords = 100, .repeatStartWords = 80, .repeatLengthWords = 50});  // cut
  b.sample(3, {.lengthWords = 100, .repeatStartWords = 120, .repeatLengthWords = 4});  // past end
  b.sample(4, {.lengthWords = 100, .finetune = 0x1F, .volume = 99});
  b.sample(5, {.lengthWords = 40000});  // longer than 65,534 bytes
  b.sample(6, {.lengthWords = 3});
  load(b.build());
  ASSERT_EQ(music::loaderState().loadState, music::kLoaded);
  const auto& s = music::loaderState().sampleInfo;
  EXPECT_EQ((std::vector<int>{s[1].repeatStart, s[1].repeatEnd}), (std::vector<int>{0, 0}));
  // The repeat would run from byte 160 to 260; its end is cut to the sample's 200 bytes. Sample 3
  // would start at byte 240, past its end, and so loses its repeat altogether.
  EXPECT_EQ((std::vector<int>{s[2].repeatStart, s[2].repeatEnd}), (std::vector<int>{160, 200}));
  EXPECT_EQ((std::vector<int>{s[3].repeatStart, s[3].repeatEnd}), (std::vector<int>{0, 0}));
  // Only the low four bits of the finetune count, so 0x1F becomes 0x0F. The volume is limited to
  // 64.
  EXPECT_EQ(s[4].finetune, 0x0F);
  EXPECT_EQ(s[4].volume, 64);
  // The header asks for 80,000 bytes. The 14,466 that are not kept still have to be passed over in
  // the file, or sample 6 would begin in the middle of sample 5.
  EXPECT_EQ(s[5].length, 65534);
  // The rest of the long sample is skipped: the next sample's data are its own.
  EXPECT_EQ(s[6].length, 6);
  for (uint32_t i = 0; i < 6; ++i)
    EXPECT_EQ(card(m)[s[6].cardAddress + i], ModuleBuilder::dataByte(6, i));
  EXPECT_STREQ(s[1].name, "");
}

TEST_F(Loader, SampleThatWouldCrossABankStartsTheNextBank) {
  ModuleBuilder b;
  for (int s = 1; s <= 4; ++s) b.sample(s, {.lengthWords = 32767});
  load(b.build());
  ASSERT_EQ(music::loaderState().loadState, music::kLoaded);
  // Each sample takes 65,534 bytes and its two zero bytes, 65,536 in all, so the first three start
  // at 20, 65,556 and 131,092.
  EXPECT_EQ(music::loaderState().sampleInfo[3].cardAddress, 131092u);
  // Sample 4 would end at 262,162: it starts at 256 KiB, its zero bytes stay in the old bank.
  EXPECT_EQ(music::loaderState().sampleInfo[4].cardAddress, 0x40000u);
  EXPECT_EQ(music::loaderState().dramBank, 0x40000u);
  EXPECT_EQ(card(m)[0x40000], ModuleBuilder::dataByte(4, 0));
  // This is the last byte of sample 4, so the whole sample lies in the new bank.
  EXPECT_EQ(card(m)[0x40000 + 65533], ModuleBuilder::dataByte(4, 65533));
}

TEST_F(Loader, FifteenSampleLayoutWithoutAKnownTag) {
  ModuleBuilder b(/*shortLayout=*/true);
  b.sample(1, {.name = "first", .lengthWords = 8, .volume = 40});
  b.sample(15, {.name = "last", .lengthWords = 4, .volume = 20});
  b.order({1, 0, 1}, 3).cell(1, 5, 2, 428, 15, 0xC, 0x10);
  std::string bytes = b.build();
  // The short header is 20 + 15 * 30 + 2 + 128 = 600 bytes, so offset 1080 falls 480 bytes into
  // pattern 0, at row 30. No cell is set there, hence the zeros.
  ASSERT_EQ(bytes.substr(1080, 4), std::string(4, '\0'));  // not a tag
  load(bytes);
  ASSERT_EQ(music::loaderState().loadState, music::kLoaded);
  EXPECT_EQ(music::loaderState().sampleCount, 15);
  EXPECT_EQ(music::loaderState().channelCount, 4);
  EXPECT_EQ(music::loaderState().songLength, 3);
  EXPECT_EQ(music::loaderState().patternCount, 2);
  EXPECT_EQ(
      (std::vector<int>{music::loaderState().orderTable[0], music::loaderState().orderTable[1],
                        music::loaderState().orderTable[2]}),
      (std::vector<int>{1, 0, 1}));
  // A block holds its cells row by row, four to a row: row 5, channel 2 is cell 22.
  const music::PatternCell& c = music::loaderState().patternBlocks[1][5 * 4 + 2];
  EXPECT_EQ(c.period, 428);
  EXPECT_EQ(c.note, 13);
  EXPECT_EQ(c.sample, 15);
  EXPECT_EQ(c.effect, 0xC);
  EXPECT_EQ(c.parameter, 0x10);
  EXPECT_STREQ(music::loaderState().sampleInfo[15].name, "last");
  EXPECT_EQ(music::loaderState().sampleInfo[15].volume, 20);
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(card(m)[music::loaderState().sampleInfo[15].cardAddress + i],
              ModuleBuilder::dataByte(15, i));
}

// Here too offset 1080 is pattern data, so the spaces overwrite a cell of pattern 0 and the file
// keeps its length.
TEST_F(Loader, SpacesAtTheTagAreTheFifteenSampleLayoutToo) {
  ModuleBuilder b(true);
  std::string bytes = b.order({0}).build();
  bytes.replace(1080, 4, "    ");
  load(bytes);
  EXPECT_EQ(music::loaderState().loadState, music::kLoaded);
  EXPECT_EQ(music::loaderState().sampleCount, 15);
}

// A note index is the period's place in row 0 of the period table, counted from 1, with 0 for no
// match. Only exact periods match: 428 gives 13, while 430 gives 0.
TEST_F(Loader, NoteIndexOfThePeriods) {
  EXPECT_EQ(music::noteIndex(428), 13);
  EXPECT_EQ(music::noteIndex(56), 48);
  EXPECT_EQ(music::noteIndex(856), 1);
  EXPECT_EQ(music::noteIndex(430), 0);
  EXPECT_EQ(music::noteIndex(0), 0);
  load(twoSamples().cell(0, 0, 0, 430, 1).cell(0, 0, 1, 56, 1).build());
  // A period outside the table is kept in the cell as it is; only its note becomes 0.
  EXPECT_EQ(music::loaderState().patternBlocks[0][0].period, 430);
  EXPECT_EQ(music::loaderState().patternBlocks[0][0].note, 0);
  EXPECT_EQ(music::loaderState().patternBlocks[0][1].note, 48);
}

TEST_F(Loader, PeriodTableRows) {
  EXPECT_EQ(music::periodTable[0][0], 856);
  EXPECT_EQ(music::periodTable[0][47], 56);
  // Row 8 lies one note lower than row 0: its second entry is the 856 that row 0 begins with.
  EXPECT_EQ((std::vector<int>{music::periodTable[8][0], music::periodTable[8][1],
                              music::periodTable[8][2]}),
            (std::vector<int>{907, 856, 808}));
  // In every row the last twelve periods are half of those an octave below, rounded down.
  for (const auto& row : music::periodTable)
    for (int k = 36; k < 48; ++k) EXPECT_EQ(row[k], row[k - 12] / 2);
}

TEST_F(Loader, OrderEntriesBeyondTheSongLengthCountForThePatterns) {
  ModuleBuilder b = twoSamples().order({0, 1, 0}, 3).orderEntry(100, 9);
  load(b.build());
  ASSERT_EQ(music::loaderState().loadState, music::kLoaded);
  // The count is the highest entry of the whole order table plus one, here 9 + 1, although the
  // song plays only three entries.
  EXPECT_EQ(music::loaderState().patternCount, 10);
  // One block per pattern stays allocated; nothing else the loader took is still held.
  EXPECT_EQ(m.dos().liveBlocks(), 10);
  music::freePatterns();
  EXPECT_EQ(m.dos().liveBlocks(), 0);
  // Freeing the patterns also sets the card pointer back to 16, where a load begins.
  EXPECT_EQ(music::loaderState().dramPointer, 16u);
}

TEST_F(Loader, EightChannelsAreRefused) {
  load(twoSamples().tag("8CHN").build());
  EXPECT_EQ(music::loaderState().loadState, music::kTooManyChannels);
  EXPECT_EQ(music::loaderState().channelCount, 0);
  EXPECT_EQ(m.dos().liveBlocks(), 0);
  EXPECT_EQ(music::loaderState().sampleInfo[1].length, 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tick(), "");
  // tick() clears the watch before it runs, so this looks at the last of the twenty ticks only.
  EXPECT_TRUE(watch.quiet());
  music::freePatterns();  // nothing to give back
}

TEST_F(Loader, MissingOrShortFileOrBadOrderTableIsState2) {
  music::loadModule("absent.mod");
  EXPECT_EQ(music::loaderState().loadState, music::kNoModuleFile);

  // The loader's state is shared by all loads in a test. Without the reset, the state left by the
  // missing file could pass for the result of the short one.
  resetMusic();
  load(twoSamples().build().substr(0, 1000));
  EXPECT_EQ(music::loaderState().loadState, music::kNoModuleFile);
  EXPECT_EQ(music::loaderState().channelCount, 0);

  // Pattern numbers go up to 127: the first one past it makes the table bad.
  for (uint8_t pattern : {128, 200, 255}) {
    // The conversion to int makes the message show a number; a uint8_t would be printed as a
    // character.
    SCOPED_TRACE(testing::Message() << "order entry " << int{pattern});
    resetMusic();
    // load() ends with watch.clear(), so the check relies on this counter running on across it and
    // compares before with after.
    uint32_t writesBefore = watch.memoryWrites;
    load(twoSamples().orderEntry(7, pattern).build());
    EXPECT_EQ(music::loaderState().loadState, music::kNoModuleFile);
    EXPECT_EQ(music::loaderState().sampleInfo[1].length, 2000);  // the headers were read
    EXPECT_EQ(m.dos().liveBlocks(), 0);
    EXPECT_EQ(watch.memoryWrites - writesBefore, 32u);  // initPlayer's zeros, no sample
    for (int i = 0; i < 20; ++i) EXPECT_EQ(tick(), "");
  }
}

TEST_F(Loader, TheHighestPatternNumber127LoadsAllPatterns) {
  load(twoSamples().orderEntry(7, 127).build());
  EXPECT_EQ(music::loaderState().loadState, music::kLoaded);
  EXPECT_EQ(music::loaderState().patternCount, 128);
  EXPECT_EQ(music::loaderState().sampleInfo[1].cardAddress, 20u);  // the samples were loaded
}

class SmallHeap : public MusicTest {
 protected:
  // Two pattern blocks of 1,536 bytes leave 500 bytes, too few for the 1,024 of a third raw
  // pattern.
  SmallHeap() : MusicTest(2 * 1536 + 500) {}
};

TEST_F(SmallHeap, NoRoomForAPatternIsState3AndTheBlocksGoBackOnce) {
  load(twoSamples().order({0, 1, 2, 3}).cell(0, 0, 0, 428, 1).build());
  EXPECT_EQ(music::loaderState().loadState, music::kOutOfMemory);
  // The count stays at 4 though only two blocks exist, so freePatterns() must give back just those
  // two.
  EXPECT_EQ(music::loaderState().patternCount, 4);
  EXPECT_EQ(m.dos().liveBlocks(), 2);
  EXPECT_EQ(music::loaderState().sampleInfo[1].cardAddress, 0u);  // no sample was loaded
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tick(), "");
  music::freePatterns();
  EXPECT_EQ(m.dos().liveBlocks(), 0);
  EXPECT_EQ(m.dos().freeBytes(), m.dos().heapBytes());
}

class HeapBetweenRawAndBlock : public MusicTest {
 protected:
  // After two blocks 1,200 bytes are left: enough for the 1,024 of a raw pattern, not for its
  // block of 1,536.
  HeapBetweenRawAndBlock() : MusicTest(2 * 1536 + 1200) {}
};

TEST_F(HeapBetweenRawAndBlock, RoomForTheRawPatternButNotTheBlockEndsTheProgram) {
  std::string bytes = twoSamples().order({0, 1, 2, 3}).build();
  // The load runs inside m.run(), which turns the program's end into an exit code the test can
  // compare.
  int rc = m.run([&] { load(bytes); });
  EXPECT_EQ(rc, demo::kHeapOverflow);
}

TEST_F(Loader, TruncatedSampleDataEndsTheProgram) {
  std::string bytes = twoSamples().build();
  // The cut falls in the data of sample 2, the last in the file. Unlike a file cut short in its
  // header, this does not end in a load state but ends the program.
  bytes.resize(bytes.size() - 10);
  int rc = m.run([&] { load(bytes); });
  EXPECT_EQ(rc, demo::kDiskReadError);
}

}  // namespace
}  // namespace music_test
