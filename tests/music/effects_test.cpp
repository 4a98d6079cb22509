// Effect commands, tick by tick: the channel's period and volume and what reaches its voice.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "music_fixture.hpp"
#include "pc/pit_pic.hpp"

namespace music_test {
namespace {

struct Cell {
  int row, channel;
  uint16_t period;
  // Effect and parameter form the three hex digits in the case names: 0x4 with 0x8F is 48F. Values
  // may exceed what the replayer accepts: C50 asks for volume 80 and gets 64. Effect 9 counts in
  // steps of 256, so 904 starts at 20 + 1024 = 1044, without the 2 added for a plain note.
  uint8_t sample, effect = 0, parameter = 0;
};
struct TickExpect {
  // The channel's own period after the tick, which need not be what sounds: vibrato leaves it at
  // 428 while the voice gets frequency 189. Slides do change it, and stop at their limit: 388 less
  // 8 would be 380, but the target 381 holds.
  uint16_t period;
  uint8_t volume;
  const char* voiceWrites;  // voice 1, as CardWatch writes it
};
struct EffectCase {
  const char* name;
  std::vector<Cell> cells;
  // The list may stop in mid-row; later ticks are then not checked.
  std::vector<TickExpect> ticks;  // from the first tick on, speed 6
};
// What a failing case says it was given.
void PrintTo(const EffectCase& c, std::ostream* out) {
  *out << '"' << c.name << '"';
}

// Sample 1 starts at 20 on the card, so a note starts at 22; period 428 is frequency 194, the
// sample's volume 48 is card volume 63432.
const EffectCase kEffectCases[] = {
    {"arpeggio 047 plays k, k+4, k+7 and the next row restores k",
     {{0, 0, 428, 1, 0x0, 0x47}},
     {{428, 48, "pan=3 start@22/f194/v63432 f=194"},
      {428, 48, "f=245"},
      {428, 48, "f=291"},
      {428, 48, "f=194"},
      {428, 48, "f=245"},
      {428, 48, "f=291"},
      {428, 48, "f=194"}}},
    {"vibrato 48F moves the pitch, not the period",
     {{0, 0, 428, 1, 0x4, 0x8F}},
     {{428, 48, "pan=3 start@22/f194/v63432 f=194"},
      {428, 48, "f=189"},  // delta 45 * 15 / 64 = 10
      {428, 48, "f=187"},  // 15
      {428, 48, "f=189"},
      {428, 48, "f=194"},
      {428, 48, "f=198"}}},  // -45 * 15 / 64 = -10, truncated toward zero
    {"EC3 silences the voice from tick 4; the next note keeps the channel volume",
     {{0, 0, 428, 1, 0xE, 0xC3}, {1, 0, 428, 0}},
     {{428, 48, "pan=3 start@22/f194/v63432"},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, "vol=0"},
      {428, 48, "vol=0"},
      {428, 48, "vol=0"},
      {428, 48, "pan=3 start@22/f194/v63432"}}},
    {"ED2 starts the note on tick 3, once",
     {{0, 0, 428, 1, 0xE, 0xD2}},
     {{428, 48, ""},
      {428, 48, ""},
      {428, 48, "pan=3 start@22/f194/v63432"},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, ""}}},
    {"E93 restarts the sample at its address + 2 on ticks 3 and 6",
     {{0, 0, 428, 1, 0xE, 0x93}},
     {{428, 48, "pan=3 start@22/f194/v63432"},
      {428, 48, ""},
      {428, 48, "pos=22"},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, "pos=22"}}},
    {"tone portamento with the same sample slides without a restart",
     {{0, 0, 428, 1}, {1, 0, 381, 1, 0x3, 0x08}, {2, 0, 0, 0, 0x3, 0x00}},
     {{428, 48, "pan=3 start@22/f194/v63432"},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, "vol=63432"},  // row 1: the sample's volume again, no start
      {420, 48, "f=197"},
      {412, 48, "f=201"},
      {404, 48, "f=205"},
      {396, 48, "f=209"},
      {388, 48, "f=214"},
      {388, 48, ""},  // row 2: 300 goes on with the remembered speed from tick 2
      {381, 48, "f=218"},
      {381, 48, "f=218"}}},
    {"tone portamento with a new sample restarts at the old period",
     {{0, 0, 428, 1}, {1, 0, 381, 2, 0x3, 0x08}},
     {{428, 48, "pan=3 start@22/f194/v63432"},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, ""},
      {428, 48, ""},
      {428, 32, "pan=3 loop@2024/f194/v62388"},
      {420, 32, "f=197"}}},
    {"110 lowers the period from tick 2",
     {{0, 0, 428, 1, 0x1, 0x10}},
     {{428, 48, "pan=3 start@22/f194/v63432"},
      {412, 48, "f=201"},
      {396, 48, "f=209"},
      {380, 48, "f=218"},
      {364, 48, "f=228"},
      {348, 48, "f=238"}}},
    {"1FF stops at period 20",
     {{0, 0, 113, 1, 0x1, 0xFF}},
     {{113, 48, "pan=3 start@22/f735/v63432"}, {20, 48, "f=4156"}, {20, 48, "f=4156"}}},
    {"E13 lowers the period once, on the first tick",
     {{0, 0, 428, 1, 0xE, 0x13}},
     {{425, 48, "pan=3 start@22/f194/v63432 f=195"}, {425, 48, ""}}},
    {"A02 slides the volume down from tick 2",
     {{0, 0, 428, 1, 0xA, 0x02}},
     {{428, 48, "pan=3 start@22/f194/v63432"},
      {428, 46, "vol=63306"},
      {428, 44, "vol=63162"},
      {428, 42, "vol=63036"},
      {428, 40, "vol=62910"},
      {428, 38, "vol=62802"}}},
    {"C50 sets volume 64",
     {{0, 0, 428, 1, 0xC, 0x50}},
     {{428, 64, "pan=3 start@22/f194/v64440 vol=64440"}, {428, 64, ""}}},
    {"CFF sets volume 64",
     {{0, 0, 428, 1, 0xC, 0xFF}},
     {{428, 64, "pan=3 start@22/f194/v64440 vol=64440"}, {428, 64, ""}}},
    {"904 with a note starts the sample at 1024",
     {{0, 0, 428, 1, 0x9, 0x04}},
     {{428, 48, "pan=3 start@1044/f194/v63432"}, {428, 48, ""}}},
    {"an offset past a one-shot sample's end leaves it at its end",
     {{0, 0, 428, 1, 0x9, 0x08}},
     {{428, 48, "pan=3 start@2020/f194/v63432"}}},
    {"an offset past a repeating sample's end starts it at its repeat start",
     {{0, 0, 428, 2, 0x9, 0x08}},
     {{428, 32, "pan=3 loop@2278/f194/v62388"}}},
    {"a note of a sample without data stops the voice",
     {{0, 0, 428, 5}},
     {{428, 64, "pan=3 stop vol=0"}}},
};

class EffectCommands : public MusicTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EffectCommands, TickByTick) {
  const EffectCase& c = GetParam();
  ModuleBuilder b = twoSamples();
  for (const Cell& cell : c.cells)
    b.cell(0, cell.row, cell.channel, cell.period, cell.sample, cell.effect, cell.parameter);
  load(b.build());
  ASSERT_EQ(music::loaderState().loadState, music::kLoaded);
  for (size_t i = 0; i < c.ticks.size(); ++i) {
    SCOPED_TRACE("tick " + std::to_string(i + 1));
    std::string writes = tick();
    EXPECT_EQ(music::replayState().channels[0].period, c.ticks[i].period);
    EXPECT_EQ(music::replayState().channels[0].volume, c.ticks[i].volume);
    EXPECT_EQ(writes, c.ticks[i].voiceWrites);
  }
}

// Each case is named by its own description: "arpeggio 047 plays k, ..." runs as
// Cases/EffectCommands.TickByTick/arpeggio_047_plays_k_...
std::string caseName(const ::testing::TestParamInfo<EffectCase>& p) {
  std::string name;
  for (const char* c = p.param.name; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EffectCommands, ::testing::ValuesIn(kEffectCases), caseName);

// --- song position, speed and tempo ----------------------------------------------------

using SongCommands = MusicTest;

// Runs ticks until the given one (counted from 1) and gives position and row after it.
std::pair<int, int> after(MusicTest& t, int ticks) {
  for (int i = 0; i < ticks; ++i) music::replayTick();
  (void)t;
  return {music::replayState().songPosition, music::replayState().patternRow};
}

TEST_F(SongCommands, StartStateAndFirstRowOnTheFirstTick) {
  load(twoSamples().cell(0, 0, 3, 428, 1).build());
  EXPECT_EQ(music::replayState().speed, 6);
  EXPECT_EQ(music::replayState().tempo, 125);
  EXPECT_EQ((std::vector<int>{
                music::replayState().channels[0].pan, music::replayState().channels[1].pan,
                music::replayState().channels[2].pan, music::replayState().channels[3].pan}),
            (std::vector<int>{3, 11, 11, 3}));
  EXPECT_EQ(tick(4), "pan=3 start@22/f194/v63432");
  EXPECT_EQ(music::replayState().tick, 1);
}

TEST_F(SongCommands, HigherChannelDecidesBetweenJumpAndBreak) {
  // Pattern break on channel 1 after a jump on channel 0, and the other way round.
  ModuleBuilder b = twoSamples().order({0, 1, 2, 3});
  // The break parameter is read as two decimal digits: 0x12 means row 12, not 18. Its target is
  // the next position, 1, and it displaces the jump to 3 because channel 1 is handled later.
  b.cell(0, 0, 0, 0, 0, 0xB, 3).cell(0, 0, 1, 0, 0, 0xD, 0x12);
  b.cell(1, 0, 0, 0, 0, 0xD, 0x12).cell(1, 0, 2, 0, 0, 0xB, 3);
  load(b.build());
  EXPECT_EQ(after(*this, 2), std::make_pair(1, 12));  // taken over on the second tick
  // Position and row have changed already, but row 0 keeps its six ticks; tick 7 is the first to
  // play row 12.
  EXPECT_EQ(after(*this, 5), std::make_pair(1, 12));  // row 12 of position 1 plays
  EXPECT_EQ(after(*this, 6), std::make_pair(1, 13));
}

TEST_F(SongCommands, JumpOnTheHigherChannelWins) {
  ModuleBuilder b = twoSamples().order({0, 1, 2, 3});
  b.cell(0, 0, 0, 0, 0, 0xD, 0x12).cell(0, 0, 2, 0, 0, 0xB, 3);
  load(b.build());
  // The jump replaces the break entirely: position 3 from its row 0, with nothing left of row 12.
  EXPECT_EQ(after(*this, 6), std::make_pair(3, 0));
  EXPECT_EQ(after(*this, 1), std::make_pair(3, 0));
  EXPECT_EQ(after(*this, 6), std::make_pair(3, 1));
}

TEST_F(SongCommands, JumpBeyondThePatternCountIsIgnored) {
  // Position 2 exists in this order of six entries, but only patterns 0 and 1 are used, and the
  // jump is measured against the pattern count.
  ModuleBuilder b = twoSamples().order({0, 1, 0, 0, 0, 0}, 6);
  b.cell(0, 0, 0, 0, 0, 0xB, 2);  // patternCount is 2: ignored
  load(b.build());
  EXPECT_EQ(after(*this, 7), std::make_pair(0, 1));
}

TEST_F(SongCommands, PatternBreakD15AndD70) {
  for (auto [parameter, position, row] : {std::tuple{0x15, 4, 15}, std::tuple{0x70, 5, 0}}) {
    SCOPED_TRACE(parameter);
    resetMusic();
    ModuleBuilder b = twoSamples().order({0, 0, 0, 1, 0, 0, 0});
    b.cell(1, 0, 0, 0, 0, 0xD, static_cast<uint8_t>(parameter));
    load(b.build());
    music::replayState().nextPosition = 3;  // start the song at position 3
    EXPECT_EQ(after(*this, 1), std::make_pair(3, 0));
    after(*this, 5);
    EXPECT_EQ(after(*this, 1), std::make_pair(position, row));
  }
}

TEST_F(SongCommands, SongRepeatsFromPositionZeroAfterItsLastRow) {
  load(twoSamples().order({0, 0}).build());
  music::replayState().nextPosition = 1;
  music::replayState().nextRow = 63;
  EXPECT_EQ(after(*this, 1), std::make_pair(1, 63));
  EXPECT_EQ(after(*this, 6), std::make_pair(0, 0));
}

TEST_F(SongCommands, F00FreezesTheSongAndSoundingVoicesKeepSounding) {
  ModuleBuilder b = twoSamples();
  b.cell(0, 0, 0, 428, 1, 0xF, 0x00).cell(0, 0, 1, 428, 2, 0x4, 0x8F);
  b.cell(0, 1, 0, 381, 1);
  load(b.build());
  music::replayTick();
  EXPECT_EQ(music::replayState().speed, 0);
  for (int i = 0; i < 500; ++i) {
    watch.clear();
    music::replayTick();
    ASSERT_TRUE(watch.quiet()) << "tick " << i + 2;
  }
  EXPECT_EQ(music::replayState().songPosition, 0);
  EXPECT_EQ(music::replayState().patternRow, 0);
  EXPECT_EQ(music::replayState().tick, 1);
}

TEST_F(SongCommands, SpeedAndTempo) {
  struct Case {
    uint8_t channel0, channel3;
    int speed, tempo;
    uint16_t divisor;
  };
  for (Case c : {Case{0x08, 0x87, 8, 135, 22095}, Case{0x21, 0x00, 6, 50, 59659},
                 Case{0xFF, 0x00, 6, 255, 11697}}) {
    SCOPED_TRACE(c.channel0);
    resetMusic();
    ModuleBuilder b = twoSamples();
    b.cell(0, 0, 0, 0, 0, 0xF, c.channel0);
    if (c.channel3) b.cell(0, 0, 3, 0, 0, 0xF, c.channel3);
    load(b.build());
    music::replayTick();
    EXPECT_EQ(music::replayState().speed, c.speed);
    EXPECT_EQ(music::replayState().tempo, c.tempo);
    EXPECT_EQ(timer::timerState().timerDivisor, c.divisor);
    EXPECT_EQ(m.pit().loadedValue(), c.divisor);
    // The row lasts the new speed.
    after(*this, c.speed - 1);
    EXPECT_EQ(music::replayState().patternRow, 0);
    after(*this, 1);
    EXPECT_EQ(music::replayState().patternRow, 1);
  }
}

TEST_F(SongCommands, TraceLineEveryTick) {
  std::vector<std::string> lines;
  m.onTrace([&](std::string_view line) { lines.emplace_back(line); });
  load(twoSamples().cell(0, 0, 0, 428, 1, 0xC, 0x20).cell(0, 0, 2, 381, 2, 0x4, 0x8F).build());
  for (int i = 0; i < 7; ++i) music::replayTick();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "clock=0 pos=0 row=0 tick=1 speed=6 tempo=125 ch0=428,32,1,C20 ch1=428,0,0,--- "
            "ch2=381,32,2,48F ch3=428,0,0,---");
  EXPECT_EQ(lines[6].substr(0, 44), "clock=0 pos=0 row=1 tick=1 speed=6 tempo=125");
}

}  // namespace
}  // namespace music_test
