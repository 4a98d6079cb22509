// The built-in tune: its layout, the commands it uses and its play time under the replay's
// tick and timer rules.
#include "tune.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "assets/assets.hpp"

namespace {

using assetgen::tune::Bytes;

// Reads a big-endian 16-bit number, so bytes 01 2C give 300. The module's sample lengths and loop
// points count two-byte words, which is why callers double the result.
int word(const Bytes& b, size_t at) {
  return b[at] * 256 + b[at + 1];
}

// One cell of a pattern, unpacked by cell() from its four bytes. A period of 0 means no new note,
// and effect and parameter both 0 mean no command.
struct CellBytes {
  int period, sample, effect, parameter;
};

// The module is built once for the whole suite and shared through a static pointer. The tests
// reach it through a const reference, so none can change it for the next.
class TuneModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { module_ = new Bytes(assetgen::tune::builtInModule()); }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  const Bytes& m() const { return *module_; }
  int songLength() const { return m()[950]; }
  int patternAt(int position) const { return m()[952 + position]; }
  // Takes the highest entry among all 128 order bytes, not just those within the song length, and
  // adds one because patterns count from 0.
  int patternCount() const { return *std::max_element(m().begin() + 952, m().begin() + 1080) + 1; }
  CellBytes cell(int pattern, int row, int channel) const {
    // A pattern is 64 rows of 4 channels of 4 bytes, 1024 in all, after a 1084-byte header.
    // Pattern 1, row 2, channel 3 is at 1084 + 1024 + 11 * 4 = 2152.
    size_t at = 1084 + static_cast<size_t>(pattern) * 1024 + (row * 4 + channel) * 4;
    const uint8_t* c = &m()[at];
    // The sample number is split: its high four bits share a byte with the top of the period, its
    // low four with the effect. Bytes 01 1D 7C 28 give period 285, sample 7, effect Ch, parameter
    // 40.
    return {(c[0] & 0x0F) * 256 + c[1], (c[0] & 0xF0) | (c[2] >> 4), c[2] & 0x0F, c[3]};
  }
  static Bytes* module_;
};
Bytes* TuneModule::module_ = nullptr;

TEST_F(TuneModule, IsTheCommittedBuiltInData) {
  ASSERT_EQ(m().size(), 19378u);
  // Both sizes must agree before the comparison below, which reads as many bytes from the built-in
  // array as the module has.
  ASSERT_EQ(static_cast<size_t>(assets::kModuleBytes), m().size());
  EXPECT_TRUE(std::equal(m().begin(), m().end(), assets::builtInModule))
      << "src/assets/module_data.cpp is out of date: run assetgen";
}

TEST_F(TuneModule, HasTheLayoutOfAFourChannelModuleWith31Samples) {
  EXPECT_EQ(std::string(m().begin() + 1080, m().begin() + 1084), "M.K.");
  EXPECT_EQ(songLength(), 26);
  EXPECT_EQ(patternCount(), 7);
  for (int position = 26; position < 128; ++position) EXPECT_EQ(patternAt(position), 0);

  int withSound = 0;
  // Sample data follows the seven patterns, from byte 8252, in the order of the sample headers.
  // The offset grows by each length and must end exactly at the end of the module.
  size_t sampleBytes = 0, at = 1084 + 7 * 1024;
  for (int s = 1; s <= 31; ++s) {
    // Sample headers are 30 bytes each from byte 20, so sample 2 starts at 50. Within one, the
    // length is at 22, finetune at 24, volume at 25, and the loop's start and length at 26 and 28.
    size_t h = 20 + 30 * (s - 1);
    size_t length = 2 * word(m(), h + 22);
    size_t repeatStart = 2 * word(m(), h + 26), repeatLength = 2 * word(m(), h + 28);
    EXPECT_LE(m()[h + 25], 64) << "sample " << s;
    EXPECT_EQ(m()[h + 24], 0) << "finetune of sample " << s;
    if (length == 0) {
      EXPECT_GE(s, 8) << "the seven sounds come first";
      continue;
    }
    ++withSound;
    sampleBytes += length;
    // A repeat length of one word, 2 bytes, means the sample does not loop, so it is left out of
    // the sum.
    EXPECT_LE(repeatStart + (repeatLength > 2 ? repeatLength : 0), length) << "sample " << s;
    EXPECT_EQ(m()[at], 0) << "sample " << s << " starts with two zero bytes";
    EXPECT_EQ(m()[at + 1], 0) << "sample " << s;
    if (repeatLength > 2) {
      // The jump from the end of the loop back to its start is no bigger than a step inside it.
      auto v = [&](size_t i) { return static_cast<int>(static_cast<int8_t>(m()[at + i])); };
      int largestStep = 0;
      // Starts one past the loop's first byte, so that a step into the loop from the attack before
      // it does not raise the limit. The bytes are read as signed: 00 to FF is a step of 1, not
      // 255.
      for (size_t i = repeatStart + 1; i < repeatStart + repeatLength; ++i) {
        largestStep = std::max(largestStep, std::abs(v(i) - v(i - 1)));
      }
      EXPECT_LE(std::abs(v(repeatStart) - v(repeatStart + repeatLength - 1)), largestStep)
          << "loop of sample " << s;
    }
    at += length;
  }
  EXPECT_EQ(withSound, 7);
  EXPECT_EQ(sampleBytes, 11126u);
  EXPECT_EQ(at, m().size());
}

TEST_F(TuneModule, NoSampleClips) {
  for (const auto& s : assetgen::tune::synthesiseSamples()) {
    int peak = 0;
    for (uint8_t b : s.data)
      peak = std::max(peak, std::abs(static_cast<int>(static_cast<int8_t>(b))));
    // The peak must lie from 91 to 126: loud enough to use the 8-bit range, yet short of either
    // end of it. A byte of -128 counts as 128 and fails too.
    EXPECT_GT(peak, 90) << s.name;
    EXPECT_LT(peak, 127) << s.name;
  }
}

TEST_F(TuneModule, UsesOnlyVolumeSlideToNoteAndSpeedCommands) {
  std::set<int> periods;
  for (int note = 1; note <= 36; ++note) periods.insert(assetgen::tune::notePeriod(note));
  std::map<int, int> uses;
  for (int p = 0; p < patternCount(); ++p) {
    for (int row = 0; row < 64; ++row) {
      for (int ch = 0; ch < 4; ++ch) {
        CellBytes c = cell(p, row, ch);
        // Effect 0 with a parameter is still counted as a command, so it would show up as a fourth
        // kind below.
        if (c.effect != 0 || c.parameter != 0) ++uses[c.effect];
        if (c.effect == 0xC) {
          EXPECT_LE(c.parameter, 64);
        }
        if (c.period) {
          EXPECT_TRUE(periods.count(c.period)) << "period " << c.period;
        }
        EXPECT_LE(c.sample, 7);
        if (c.effect == 3) {
          EXPECT_EQ(c.sample, 0) << "a slide keeps the sounding note";
        }
      }
    }
  }
  // This has to come before the lookups below, since indexing a map adds a missing key. Three
  // kinds in all, with each of the three named ones used, leaves room for no other.
  EXPECT_EQ(uses.size(), 3u);
  EXPECT_GT(uses[0xC], 0);
  EXPECT_GT(uses[0x3], 0);
  EXPECT_GT(uses[0xF], 0);
}

TEST_F(TuneModule, FirstRowSetsSpeed8AndTempo135AndTheLastPositionStopsOnRow18) {
  CellBytes c0 = cell(patternAt(0), 0, 0), c3 = cell(patternAt(0), 0, 3);
  EXPECT_EQ(c0.effect, 0xF);
  EXPECT_EQ(c0.parameter, 0x08);
  EXPECT_EQ(c3.effect, 0xF);
  // Both cells carry effect Fh; the parameter's size tells them apart. Up to 32 it sets the speed
  // in ticks per row, above that the tempo: 87h is 135.
  EXPECT_EQ(c3.parameter, 0x87);
  int last = patternAt(25);
  bool stop = false;
  for (int ch = 0; ch < 4; ++ch) {
    CellBytes c = cell(last, 18, ch);
    stop = stop || (c.effect == 0xF && c.parameter == 0);
  }
  EXPECT_TRUE(stop);
  // The closing pattern plays nowhere else, and no other pattern stops the song.
  for (int position = 0; position < 25; ++position) EXPECT_NE(patternAt(position), last);
}

// Plays the song's position and row logic tick by tick as the replay engine does, with the
// timer: the first interrupt comes at divisor 23863, a tempo command reloads the divisor.
struct Replay {
  double stopTime = -1;                 // seconds from installation to the tick that stops
  std::map<int, double> positionStart;  // first tick of row 0 of each position
  std::set<std::pair<int, int>> speedsByPosition;  // (position, speed of each row)
  std::set<int> tempos;
};

// Time advances by one timer interrupt per loop turn, and each interrupt is one tick. A row lasts
// as many ticks as the speed says, and its commands act on the first of them.
Replay play(const Bytes& m, const std::function<CellBytes(int, int, int)>& cellAt) {
  Replay r;
  const int length = m[950];
  int position = 0, row = 0, tick = 0, nextPosition = 0, nextRow = 0;
  int speed = 6, newSpeed = 6, divisor = 23863;
  double time = 0;
  // The bound ends the loop for a song that never stops; stopTime then stays at -1.
  for (int interrupt = 0; interrupt < 100000; ++interrupt) {
    // The interval is added before the row's commands are read, so a new divisor first counts for
    // the next interrupt.
    time += divisor / 1193182.0;
    if (position >= length) nextPosition = 0;
    position = nextPosition;
    row = nextRow;
    if (tick >= speed && speed > 0) {
      speed = newSpeed;
      tick = 0;
      if (++row > 63) {
        row = 0;
        if (++position >= length) position = nextPosition = 0;
      }
    }
    nextPosition = position;
    nextRow = row;
    if (speed == 0) continue;
    if (++tick == 1) {
      // Keeps the first visit only, so a song that wraps round does not overwrite its earlier
      // times.
      if (row == 0 && !r.positionStart.count(position)) r.positionStart[position] = time;
      for (int ch = 0; ch < 4; ++ch) {
        CellBytes c = cellAt(m[952 + position], row, ch);
        if (c.effect != 0xF) continue;
        if (c.parameter <= 32) {
          speed = newSpeed = c.parameter;
        } else {
          int tempo = std::max(c.parameter, 50);
          r.tempos.insert(tempo);
          // Integer division throughout: tempo 135 gives 135 * 4 / 10 = 54 interrupts a second and
          // a divisor of 22095.
          divisor = 1193182 / (tempo * 4 / 10);
        }
      }
      // Checked after all four channels, since a speed command in a later channel replaces an
      // earlier one, a stop included.
      if (speed == 0) {
        r.stopTime = time;
        break;
      }
      r.speedsByPosition.insert({position, speed});
    }
  }
  return r;
}

TEST_F(TuneModule, StopsAbout124Point6SecondsAfterTheMusicStarts) {
  Replay r = play(m(), [this](int p, int row, int ch) { return cell(p, row, ch); });
  // Position 0 takes 64 * 8 / 54 = 9.48 s, the next 24 take 64 * 4 / 54 = 4.74 s each, and 18 rows
  // of the last add 1.33 s.
  EXPECT_NEAR(r.stopTime, 124.6, 0.1);
  EXPECT_EQ(r.positionStart.size(), 26u);
  EXPECT_EQ(r.tempos, std::set<int>{135});
  for (auto [position, speed] : r.speedsByPosition) {
    EXPECT_EQ(speed, position == 0 ? 8 : 4) << "position " << position;
  }
  // Every scene change of the show falls on a position boundary, and the music changes there.
  for (double scene : {9.0, 19.0, 23.0, 57.0, 75.0, 95.0}) {
    auto near = std::find_if(r.positionStart.begin(), r.positionStart.end(),
                             [&](auto& ps) { return std::abs(ps.second - scene) < 0.9; });
    ASSERT_NE(near, r.positionStart.end()) << "no position starts near " << scene << " s";
    // The position found is never 0, which starts within the first tick, far from 9 s, so there is
    // one before it to compare with.
    EXPECT_NE(patternAt(near->first), patternAt(near->first - 1)) << "at " << scene << " s";
  }
}

TEST_F(TuneModule, PlaysAbout128SecondsInAPlayerThatIgnoresTheStop) {
  // Such players play all 26 positions, a tick lasting 2.5 / tempo seconds.
  double seconds = 0;
  int speed = 6, tempo = 125;
  for (int position = 0; position < songLength(); ++position) {
    for (int row = 0; row < 64; ++row) {
      for (int ch = 0; ch < 4; ++ch) {
        CellBytes c = cell(patternAt(position), row, ch);
        if (c.effect == 0xF && c.parameter > 32) tempo = c.parameter;
        // A parameter of 0 is passed over, so the last position plays its 46 remaining rows, about
        // 3.4 s more than in the replay.
        if (c.effect == 0xF && c.parameter > 0 && c.parameter <= 32) speed = c.parameter;
      }
      seconds += speed * 2.5 / tempo;
    }
  }
  EXPECT_NEAR(seconds, 128.0, 0.1);
}

TEST(TuneSong, MistakesInTheTextAreReportedWithTheirLine) {
  auto rows = [](const std::string& first) {
    std::string s =
        "order 0\npattern 0\n00 | " + first + " | ... .. ... | ... .. ... | ... .. ...\n";
    for (int r = 1; r < 64; ++r) {
      s += (r < 10 ? "0" : "") + std::to_string(r) +
           " | ... .. ... | ... .. ... | ... .. ... | ... .. ...  # sharp: G#2\n";
    }
    return s;
  };
  // The unspoilt text must parse, or the cases below would prove nothing. It also shows that the #
  // of a sharp note is not taken for the start of a comment.
  EXPECT_NO_THROW(assetgen::tune::parseSong(rows("G#2 07 C40")));
  struct Case {
    std::string text, message;
  };
  // The substr(8) drops the "order 0" line so that another order can replace it. The cut at 200
  // characters leaves rows 00 to 02 of the 64.
  const Case cases[] = {
      {rows("H-2 07 C40"), "line 3: bad note"},
      {rows("C-4 07 C40"), "line 3: bad note"},
      {rows("C-2 20 C40"), "line 3: bad sample"},
      {rows("C-2 07 A01"), "line 3: bad command"},
      {rows("C-2 07 C41"), "line 3: volume above C40"},
      {rows("C-2 07"), "line 3: a cell is"},
      {"order 1\n" + rows("C-2 07 C40").substr(8), "names patterns 0 .. 1 but 1 are written"},
      {rows("C-2 07 C40").substr(0, 200), "has only"},
      {"order 0\npattern 1\n", "line 2: patterns are numbered"},
  };
  for (const auto& c : cases) {
    try {
      assetgen::tune::parseSong(c.text);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const assetgen::tune::SongError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A well-known player opens the module and agrees on its shape and length.
TEST_F(TuneModule, OpenmptPlaysIt) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openmpt123";
  auto file =
      std::filesystem::temp_directory_path() / ("plim-tune-" + std::to_string(getpid()) + ".mod");
  {
    // The stream closes at the end of this block, so the file is complete before the player opens
    // it.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m().data()), static_cast<std::streamsize>(m().size()));
  }
  std::string command = "openmpt123 --info '" + file.string() + "' 2>&1";
  std::string report;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) report += buffer;
    EXPECT_EQ(pclose(pipe), 0) << report;
  }
  // Removed before the checks, because a failed ASSERT leaves the test at once.
  std::filesystem::remove(file);
  EXPECT_NE(report.find("ProTracker MOD (M.K.)"), std::string::npos) << report;
  EXPECT_NE(report.find("Orders.....: 26"), std::string::npos) << report;
  EXPECT_NE(report.find("Patterns...: 7"), std::string::npos) << report;
  auto at = report.find("Duration...: ");
  ASSERT_NE(at, std::string::npos) << report;
  int minutes = 0;
  double seconds = 0;
  // The label is 13 characters long, and minutes and seconds follow it: 2:08 makes 128 s, the
  // length with the stop ignored.
  ASSERT_EQ(std::sscanf(report.c_str() + at + 13, "%d:%lf", &minutes, &seconds), 2) << report;
  EXPECT_NEAR(minutes * 60 + seconds, 128.0, 0.3) << report;
}

}  // namespace
