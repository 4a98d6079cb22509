// The built-in tune: seven synthesised samples and a song written as tracker text, compiled
// into a four-channel module of 31 sample slots (tag "M.K.").
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace assetgen::tune {

using Bytes = std::vector<uint8_t>;

inline constexpr int kChannels = 4;
inline constexpr int kRows = 64;
inline constexpr int kSampleSlots = 31;
inline constexpr int kHeaderBytes = 1084;
inline constexpr int kPatternBytes = kRows * kChannels * 4;

// One sample slot: 8-bit signed sound data (first two bytes zero, as players skip them),
// default volume 0..64 and the repeated stretch in bytes (length 0: plays once).
struct Sample {
  std::string name;
  int volume = 0;
  Bytes data;
  int repeatStart = 0;
  int repeatLength = 0;
};

// The seven instruments, numbered 1..7 in the song: kick, snare, hat, bass, minor chord,
// major chord, lead.
std::vector<Sample> synthesiseSamples();

struct Cell {
  int period = 0;  // 0: no note
  int sample = 0;  // 0: none
  int effect = 0;
  int parameter = 0;
};

struct Song {
  std::string title;
  std::vector<int> order;
  std::vector<std::vector<Cell>> patterns;  // kRows * kChannels cells, row by row
};

// A mistake in the song text, with its line number.
struct SongError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the tracker text (format described at the top of song.txt).
Song parseSong(const std::string& text);

// The module file: header, order table, tag, patterns, then the sample data.
Bytes writeModule(const Song& song, const std::vector<Sample>& samples);

// The committed song text, read from the source tree.
std::string songText();

// songText() parsed and compiled with the synthesised samples.
Bytes builtInModule();

// ProTracker period of note index 1..36 (C-1 .. B-3) at finetune 0.
int notePeriod(int note);

}  // namespace assetgen::tune
